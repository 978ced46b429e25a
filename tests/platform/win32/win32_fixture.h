// What the Win32 back end's tests share: a scratch folder of their own, the programs built
// beside them, and checks of a failure's kind and text.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>

#include "platform/error.h"

namespace win32_test {

// A new folder in the temporary folder, deleted with everything in it at the end of the test.
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // `name` inside the scratch folder.
  std::string at(const std::string& name) const;
  const std::string& scratch() const { return scratch_; }

 private:
  std::string scratch_;
};

// A program built beside the test program ("child_fixture.exe").
std::string beside_tests(const std::string& file_name);

std::wstring w(const std::string& utf8);

// Writes `content` to a new file.
void put_file(const std::string& path, const std::string& content);
std::string file_content(const std::string& path);

// Runs `call`, which must throw platform::Error of `kind` whose text is "<context>: " followed by
// the system's message for `code` (its text in this system's language).
void expect_error(const std::function<void()>& call, platform::ErrorKind kind,
                  const std::string& context, DWORD code);

}  // namespace win32_test
