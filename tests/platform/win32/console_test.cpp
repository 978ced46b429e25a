/*
 * Points standard output at a pipe or at nothing, writes a line through Win32Console and checks
 * what arrives. The handle belongs to the whole process, so the fixture saves it before a test
 * body runs and restores it afterwards.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/win32/win32_console.h"

namespace {

// Standard output replaced for one test, put back after it.
class ConsoleTest : public ::testing::Test {
 protected:
  void TearDown() override { SetStdHandle(STD_OUTPUT_HANDLE, saved_); }
  HANDLE saved_ = GetStdHandle(STD_OUTPUT_HANDLE);
  platform::win32::Win32Console console;
};

TEST_F(ConsoleTest, WritesTheLineToAPipe) {
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  SetStdHandle(STD_OUTPUT_HANDLE, write_end);
  console.write_line("Warning: Could not broadcast environment change: é");
  // With no write end left open, a read from an empty pipe fails instead of waiting for ever.
  CloseHandle(write_end);
  char buffer[256];
  DWORD size = 0;
  ASSERT_TRUE(ReadFile(read_end, buffer, sizeof buffer, &size, nullptr));
  CloseHandle(read_end);
  // The line gains a single LF, not CR LF.
  EXPECT_EQ(std::string(buffer, size), "Warning: Could not broadcast environment change: é\n");
}

TEST_F(ConsoleTest, DropsTheLineWithoutStandardOutput) {
  SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
  EXPECT_NO_THROW(console.write_line("Warning: nobody reads this"));
}

}  // namespace
