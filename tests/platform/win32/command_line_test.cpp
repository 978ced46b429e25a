/*
 * Builds command lines from argument lists and has the system split them again, so that quoting is
 * judged by what a program would receive. A second test fixes the exact text where no quoting is
 * needed.
 */
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/win32/command_line.h"

namespace {

// What the system's own parsing gives back from a command line.
std::vector<std::wstring> parsed(const std::wstring& line) {
  int count = 0;
  // The array and its strings are one block, so they are copied before the single LocalFree.
  wchar_t** arguments = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> result(arguments, arguments + count);
  LocalFree(arguments);
  return result;
}

// A plain path comes first because the system reads the program name by simpler rules, without
// backslash escapes. "trailing space\" needs quotation marks, so its last backslash must not
// escape the closing one.
TEST(CommandLineTest, EveryArgumentComesBackAsGiven) {
  const std::vector<std::wstring> arguments = {L"C:\\ffmpeg\\bin\\ffmpeg.exe",
                                               L"-version",
                                               L"",
                                               L"two words",
                                               L"tab\there",
                                               L"quote\"inside",
                                               L"\"",
                                               L"trailing\\",
                                               L"trailing space\\",
                                               L"a\\\\b\\\"c",
                                               L"\\\\server\\share\\",
                                               L"日本語"};
  EXPECT_EQ(parsed(platform::win32::command_line(arguments)), arguments);
}

TEST(CommandLineTest, PlainArgumentsStayUnquoted) {
  EXPECT_EQ(platform::win32::command_line({L"ffmpeg", L"-version", L"C:\\a\\b\\"}),
            L"ffmpeg -version C:\\a\\b\\");
}

}  // namespace
