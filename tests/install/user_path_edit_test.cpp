#include "install/user_path_edit.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

const std::string kBin = "C:\\ffmpeg\\bin";  // 13 characters

std::string repeat(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

}  // namespace

TEST(UserPathEdit, AppendsOrFindsTheBinFolder) {
  struct Case {
    std::string user_path;
    std::optional<std::string> external;
    std::optional<std::string> write;
    bool listed;
    bool dropped;
  } cases[] = {
      // A missing or empty value becomes the bin folder alone.
      {"", std::nullopt, kBin, false, false},
      // Nothing is trimmed or dropped on the way: the empty last entry stays.
      {"A;B;", std::nullopt, "A;B;;" + kBin, false, false},
      {";%SystemRoot%\\system32; B ", std::nullopt, ";%SystemRoot%\\system32; B ;" + kBin, false,
       false},
      // White space around the entry and letter case do not count; a final separator does.
      {"A; C:\\ffmpeg\\bin ", std::nullopt, std::nullopt, true, false},
      {"c:\\FFMPEG\\bin;B", std::nullopt, std::nullopt, true, false},
      {"C:\\ffmpeg\\bin\\", std::nullopt, "C:\\ffmpeg\\bin\\;" + kBin, false, false},
      {"C:/ffmpeg/bin", std::nullopt, "C:/ffmpeg/bin;" + kBin, false, false},
      // The external folder goes wherever it stands, in any case and with spaces around it.
      {"D:\\tools;A; d:\\TOOLS ;B", "D:\\tools", "A;B;" + kBin, false, true},
      {"D:\\tools", "D:\\tools", kBin, false, true},
      // Listed only in the machine PATH: nothing to drop, nothing written on its account.
      {"A", "D:\\tools", "A;" + kBin, false, false},
      {"A;" + kBin, "D:\\tools", std::nullopt, true, false},
      // Dropped while the bin folder is listed: written without the external folder only.
      {"D:\\tools;" + kBin + ";", "D:\\tools", kBin + ";", true, true},
      // Compared as text: a final separator keeps an entry.
      {"D:\\tools\\;A", "D:\\tools", "D:\\tools\\;A;" + kBin, false, false},
  };
  for (const auto& c : cases) {
    const auto edit = install::plan_user_path_edit(c.user_path, kBin, c.external);
    EXPECT_EQ(edit.write, c.write) << c.user_path;
    EXPECT_EQ(edit.listed, c.listed) << c.user_path;
    EXPECT_EQ(edit.dropped_external, c.dropped) << c.user_path;
    EXPECT_FALSE(edit.too_long) << c.user_path;
  }
}

TEST(UserPathEdit, LimitCountsCharactersNotBytes) {
  struct Case {
    std::string user_path;
    std::optional<std::string> external;
    std::optional<std::string> write;
    bool too_long;
    std::size_t current_length;
    std::size_t new_length;
  } cases[] = {
      // 32753 + ";" + 13 = 32767: still written.
      {repeat("a", 32753), std::nullopt, repeat("a", 32753) + ";" + kBin, false, 32753, 32767},
      {repeat("a", 32754), std::nullopt, std::nullopt, true, 32754, 32768},
      // Two bytes per character: the same limit in characters, twice the bytes.
      {repeat("\xC3\xA9", 32753), std::nullopt, repeat("\xC3\xA9", 32753) + ";" + kBin, false,
       32753, 32767},
      {repeat("\xC3\xA9", 32754), std::nullopt, std::nullopt, true, 32754, 32768},
      // Too long after the drop: the dropped entry still goes, the bin folder does not come. The
      // current length is that of the text as read.
      {"D:\\tools;" + repeat("a", 32754), "D:\\tools", repeat("a", 32754), true, 32763, 32768},
  };
  for (const auto& c : cases) {
    const auto edit = install::plan_user_path_edit(c.user_path, kBin, c.external);
    EXPECT_EQ(edit.write, c.write) << c.current_length;
    EXPECT_EQ(edit.too_long, c.too_long) << c.current_length;
    EXPECT_EQ(edit.current_length, c.current_length);
    EXPECT_EQ(edit.new_length, c.new_length) << c.current_length;
  }
}

TEST(UserPathEdit, CharacterCount) {
  EXPECT_EQ(install::character_count(""), 0u);
  EXPECT_EQ(install::character_count("C:\\ffmpeg"), 9u);
  EXPECT_EQ(install::character_count("C:\\Users\\J\xC3\xBCrgen"), 15u);     // ü: 2 bytes
  EXPECT_EQ(install::character_count("\xE2\x80\xA2\xF0\x9F\x8E\xAC"), 2u);  // 3 and 4 bytes
}
