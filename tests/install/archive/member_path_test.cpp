#include "install/archive/member_path.h"

#include <gtest/gtest.h>

namespace {

using install::member_path;

constexpr const char* kWork = "C:\\Users\\me\\AppData\\Local\\Temp\\trovane";

std::string in_work(const std::string& rest) {
  return rest.empty() ? kWork : std::string(kWork) + "\\" + rest;
}

TEST(MemberPath, EveryNameLandsInsideTheWorkFolder) {
  struct Case {
    const char* stored;
    const char* lands_at;  // relative to the work folder
  } cases[] = {
      {"ffmpeg-8.1/bin/ffmpeg.exe", "ffmpeg-8.1\\bin\\ffmpeg.exe"},
      {"ffmpeg-8.1\\bin\\ffmpeg.exe", "ffmpeg-8.1\\bin\\ffmpeg.exe"},
      {"a/b\\c", "a\\b\\c"},
      // Climbing out is dropped, wherever it appears.
      {"../../x.txt", "x.txt"},
      {"a/../../b/./c", "a\\b\\c"},
      {"..\\..\\x.txt", "x.txt"},
      // Drives, shares and leading separators make nothing absolute.
      {"C:/Windows/x.dll", "Windows\\x.dll"},
      {"C:\\Windows\\x.dll", "Windows\\x.dll"},
      {"c:x.dll", "x.dll"},
      {"\\\\server\\share\\x", "x"},
      {"//server/share/dir/x", "dir\\x"},
      {"\\\\?\\C:\\x", "x"},
      {"/etc/x", "etc\\x"},
      {"///x", "x"},
      {"\\x", "x"},
      // A second drive is no drive: its colon is replaced.
      {"C:/D:/x", "D_\\x"},
      // Characters that Windows refuses.
      {"a?b.txt", "a_b.txt"},
      {"a<b>c|d*e\"f.txt", "a_b_c_d_e_f.txt"},
      {"file.txt:stream", "file.txt_stream"},
      {"dir:x/y", "dir_x\\y"},
      // Trailing dots and spaces go; components left empty are dropped.
      {"dir. /x ", "dir\\x"},
      {"a/.../b", "a\\b"},
      {"a/. ./b", "a\\b"},
      {"a/ /b", "a\\b"},
      {"..a/b..c", "..a\\b..c"},
      {" lead", " lead"},
      // Nothing left: the work folder itself.
      {"", ""},
      {"../", ""},
      {"C:", ""},
      {"C:\\", ""},
      {"\\\\server\\share", ""},
      {"./. /.. ", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(member_path(kWork, c.stored), in_work(c.lands_at)) << c.stored;
  }
}

TEST(MemberPath, JoinsOnAWorkFolderEndingWithASeparator) {
  EXPECT_EQ(member_path("C:\\tmp\\", "a/b"), "C:\\tmp\\a\\b");
}

TEST(MemberPath, FolderMembersEndWithEitherSeparator) {
  EXPECT_TRUE(install::is_folder_member("ffmpeg/"));
  EXPECT_TRUE(install::is_folder_member("ffmpeg\\"));
  EXPECT_TRUE(install::is_folder_member("/"));
  EXPECT_FALSE(install::is_folder_member("ffmpeg"));
  EXPECT_FALSE(install::is_folder_member("ffmpeg/."));
  EXPECT_FALSE(install::is_folder_member(""));
}

TEST(MemberPath, DeviceNamesAndControlCharactersAreRefused) {
  struct Case {
    std::string stored;
    const char* refusal;  // "" when the name is accepted
  } cases[] = {
      {"NUL", "member \"NUL\" is a reserved device name"},
      {"top/aux.txt", "member \"top/aux.txt\" is a reserved device name"},
      {"top/Com1", "member \"top/Com1\" is a reserved device name"},
      {"top/nul .txt", "member \"top/nul .txt\" is a reserved device name"},
      {"top/CON.tar.gz", "member \"top/CON.tar.gz\" is a reserved device name"},
      {"top/LPT9.log", "member \"top/LPT9.log\" is a reserved device name"},
      {"top/prn. .", "member \"top/prn. .\" is a reserved device name"},
      {"com\xC2\xB3", "member \"com\xC2\xB3\" is a reserved device name"},
      {"nul/x.txt", "member \"nul/x.txt\" is a reserved device name"},
      {std::string("a\0b", 3), "member \"a\\x00b\" holds a control character"},
      {"a\tb", "member \"a\\x09b\" holds a control character"},
      {"a\x1F", "member \"a\\x1F\" holds a control character"},
      {"a\x7F", "member \"a\\x7F\" holds a control character"},
      {"a\xC2\x80z\xC2\x9F", "member \"a\\xC2\\x80z\\xC2\\x9F\" holds a control character"},
      // Names that only look like devices.
      {"top/COM10", ""},
      {"top/COM0", ""},
      {"top/nul_", ""},
      {"top/NUL:x", ""},  // the colon becomes "_": "NUL_x"
      {"top/CONsole.txt", ""},
      {"top/.nul", ""},
      {"top/x.nul", ""},
      {"top/lpt\xC2\xB4", ""},
      {"caf\xC3\xA9 \xC2\xA0.txt", ""},  // U+00A0 is no control character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(install::member_name_refusal(c.stored), c.refusal)
        << install::printable_name(c.stored);
  }
}

}  // namespace
