#include "platform/winpath.h"

#include <gtest/gtest.h>

namespace wp = platform::winpath;

TEST(WinPath, Join) {
  struct Case {
    const char* left;
    const char* right;
    const char* joined;
  } cases[] = {
      {"C:\\ffmpeg", "bin", "C:\\ffmpeg\\bin"},
      {"C:\\ffmpeg\\bin\\", "ffmpeg.exe", "C:\\ffmpeg\\bin\\ffmpeg.exe"},
      {"C:/ffmpeg/bin/", "ffmpeg.exe", "C:/ffmpeg/bin/ffmpeg.exe"},
      {"C:", "ffmpeg.exe", "C:ffmpeg.exe"},
      {"c:", "x", "c:x"},
      {"C:\\", "x", "C:\\x"},
      {"%SystemRoot%", "x", "%SystemRoot%\\x"},
      {"\"C:\\a b\"", "x", "\"C:\\a b\"\\x"},
      {"rel", "x", "rel\\x"},
      {"", "x", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(wp::join(c.left, c.right), c.joined) << c.left;
}

TEST(WinPath, ParentAndFolder) {
  struct Case {
    const char* path;
    const char* parent;
    const char* folder;
  } cases[] = {
      {"C:\\ffmpeg\\bin\\ffmpeg.exe", "C:\\ffmpeg\\bin", "C:\\ffmpeg\\bin"},
      {"C:\\ffmpeg\\bin\\\\ffmpeg.exe", "C:\\ffmpeg\\bin\\", "C:\\ffmpeg\\bin"},
      {"C:/ffmpeg/bin/ffmpeg.exe", "C:/ffmpeg/bin", "C:/ffmpeg/bin"},
      {"C:\\ffmpeg\\bin/ffmpeg.exe", "C:\\ffmpeg\\bin", "C:\\ffmpeg\\bin"},
      {"C:ffmpeg.exe", "", ""},
      {"ffmpeg.exe", "", ""},
      {"C:\\ffmpeg.exe", "C:", "C:"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wp::parent(c.path), c.parent) << c.path;
    EXPECT_EQ(wp::folder_of(c.path), c.folder) << c.path;
  }
}

TEST(WinPath, Drive) {
  struct Case {
    const char* path;
    const char* drive;
  } cases[] = {
      {"C:\\ffmpeg", "C:"},
      {"c:ffmpeg", "c:"},
      {"\\\\server\\share\\ffmpeg", "\\\\server\\share"},
      {"//server/share", "//server/share"},
      {"\\\\server", ""},
      {"\\\\\\x", ""},
      {"\\ffmpeg", ""},
      {"ffmpeg", ""},
      {"", ""},
      {"1:\\x", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(wp::drive(c.path), c.drive) << c.path;
}

TEST(WinPath, CaseAndTrim) {
  EXPECT_TRUE(wp::equals_ignore_case("c:\\FFMPEG\\bin", "C:\\ffmpeg\\BIN"));
  EXPECT_FALSE(wp::equals_ignore_case("C:/ffmpeg/bin", "C:\\ffmpeg\\bin"));
  EXPECT_FALSE(wp::equals_ignore_case("C:\\ffmpeg\\bin\\", "C:\\ffmpeg\\bin"));
  EXPECT_EQ(wp::to_lower("C:\\FFmpeg"), "c:\\ffmpeg");
  EXPECT_EQ(wp::trim(" \t C:\\ffmpeg\\bin \r\n"), "C:\\ffmpeg\\bin");
  EXPECT_EQ(wp::trim("   "), "");
  EXPECT_TRUE(wp::is_bare_drive("Z:"));
  EXPECT_FALSE(wp::is_bare_drive("Z:\\"));
}
