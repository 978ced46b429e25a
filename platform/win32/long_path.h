// Windows path text as the Win32 file calls take it.
#pragma once

#include <string>

namespace platform::win32 {

// The UTF-16 "\\?\" form of `path` ("\\?\C:\x", "\\?\UNC\server\share\x"), which the system takes
// literally: no name in it is ever read as a device ("C:\work\NUL" is a file named NUL), and it
// reaches past the classic length limit. The normalisation that the system skips for that form
// is done here as it would have done it: relative paths are completed from the current folder,
// "/" becomes "\", "." and empty components go, ".." removes the one before (never the drive or
// share), trailing dots and spaces of the last component go, and a folder on the way loses only one
// final dot (a folder "tst " or "..." stays). A path already in a "\\?\" or "\\.\" form stays as it is.
std::wstring file_path(const std::string& path);

}  // namespace platform::win32
