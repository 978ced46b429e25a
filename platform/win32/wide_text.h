// Text at the Win32 calls: UTF-8 inside the tool, UTF-16 at the call, and the ANSI code page of
// console programs' output.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

// Throws Error(other) for text that is not UTF-8.
std::wstring wide(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// Bytes in the ANSI code page (what console programs write to a pipe) as UTF-8. Throws
// Error(other) for bytes that the code page does not define.
std::string from_ansi(std::string_view bytes);

}  // namespace platform::win32
