// Windows path text as the Win32 file calls take it.
#pragma once

#include <string>

namespace platform::win32 {

// The UTF-16 form of `path`; an absolute path too long for the classic limit gets the "\\?\"
// form, so that deep folders of an extracted archive stay reachable.
std::wstring file_path(const std::string& path);

}  // namespace platform::win32
