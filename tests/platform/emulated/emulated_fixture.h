// A fresh emulated Windows in a temporary folder, with helpers that set up files on its drive
// and an "outside" folder next to it that nothing may touch.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/emulated/emulated_windows.h"
#include "tests/support/temp_dir.h"

class EmulatedTest : public ::testing::Test {
 protected:
  EmulatedTest() : windows(dir.path() / "windows") {
    std::filesystem::create_directories(outside());
  }

  platform::FileSystem& files() { return windows.files(); }

  // Writes a file on drive C: (parents created) and gives its host path.
  std::filesystem::path put(const std::string& windows_path, const std::string& content = "x") {
    const auto host = windows.host_path(windows_path);
    std::filesystem::create_directories(host.parent_path());
    write(host, content);
    return host;
  }

  static void write(const std::filesystem::path& host, const std::string& content) {
    std::ofstream(host, std::ios::binary) << content;
  }

  static std::string read(const std::filesystem::path& host) {
    std::ifstream in(host, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // A folder beside the emulated Windows, with a file in it, for links that lead out.
  std::filesystem::path outside() const { return dir.path() / "outside"; }

  TempDir dir;
  platform::emulated::EmulatedWindows windows;
};

// Expects `call` to throw platform::Error of `kind` with exactly `message`.
template <typename Call>
void expect_error(Call call, platform::ErrorKind kind, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "no error; expected: " << message;
  } catch (const platform::Error& e) {
    EXPECT_EQ(e.kind(), kind) << e.what();
    EXPECT_EQ(std::string(e.what()), message);
  }
}
