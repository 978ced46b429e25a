// The command line of a child process, quoted so that the C runtime's argument parsing (and
// CommandLineToArgvW) gives back exactly the arguments given.
#pragma once

#include <string>
#include <vector>

namespace platform::win32 {

std::wstring quote_argument(const std::wstring& argument);
std::wstring command_line(const std::vector<std::wstring>& arguments);

}  // namespace platform::win32
