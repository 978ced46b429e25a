#include "install/path/user_path_edit.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

const std::string kBin = "C:\\ffmpeg\\bin";  // 13 characters
const std::optional<std::string> kTools = "D:\\tools\\ffmpeg.exe";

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
      // The external copy's folder goes wherever it stands, in any case and with spaces.
      {"D:\\tools;A; d:\\TOOLS ;B", kTools, "A;B;" + kBin, false, true},
      {"D:\\tools", kTools, kBin, false, true},
      // Listed only in the machine PATH: nothing to drop, nothing written on its account.
      {"A", kTools, "A;" + kBin, false, false},
      {"A;" + kBin, kTools, std::nullopt, true, false},
      // Dropped while the bin folder is listed: written without the external folder only.
      {"D:\\tools;" + kBin + ";", kTools, kBin + ";", true, true},
  };
  for (const auto& c : cases) {
    const auto edit = install::plan_user_path_edit(c.user_path, kBin, c.external);
    EXPECT_EQ(edit.write, c.write) << c.user_path;
    EXPECT_EQ(edit.listed, c.listed) << c.user_path;
    EXPECT_EQ(edit.dropped_external, c.dropped) << c.user_path;
    EXPECT_FALSE(edit.too_long) << c.user_path;
  }
}

// Every entry that leads to the folder the copy was found in goes, as Windows reads folder
// names; every other entry stays, blank ones included.
TEST(UserPathEdit, DropsEveryEntryLeadingToTheExternalCopy) {
  struct Case {
    std::string user_path;
    std::string external;  // the file the analysis found
    std::string write;
    bool dropped = true;
  } cases[] = {
      {"C:\\tools\\ffmpeg\\bin\\;A", "C:\\tools\\ffmpeg\\bin\\ffmpeg.exe", "A;" + kBin},
      {"C:\\tools\\\\ffmpeg\\bin;A", "C:\\tools\\ffmpeg\\bin\\ffmpeg.exe", "A;" + kBin},
      {"C:/tools/ffmpeg/bin//;A", "C:\\tools\\ffmpeg\\bin\\ffmpeg.exe", "A;" + kBin},
      {"C:\\tools\\.\\x\\..\\ffmpeg\\bin;A", "C:\\tools\\ffmpeg\\bin\\ffmpeg.exe", "A;" + kBin},
      // Letter case folded beyond ASCII: Cyrillic, Greek, Latin with marks.
      {"C:\\\u041f\u0420\u041e\u0413\u0420\u0410\u041c\u041c\u042b\\ffmpeg\\bin;A",
       "C:\\\u041f\u0440\u043e\u0433\u0440\u0430\u043c\u043c\u044b\\ffmpeg\\bin\\ffmpeg.exe",
       "A;" + kBin},
      {"\t C:\\\u00c9T\u00c9\\\u03a3\u039f\u03a6\u0399\u0391 ;A",
       "C:\\\u00e9t\u00e9\\\u03c3\u03bf\u03c6\u03b9\u03b1\\ffmpeg.exe", "A;" + kBin},
      // A drive root, with and without its separator doubled; the bare drive is another place
      // (the current folder of that drive).
      {"C:\\;C:\\\\;C:;A", "C:\\ffmpeg.exe", "C:;A;" + kBin},
      // Found through the bare drive: only that entry goes; blank entries never do, nor the root.
      {";C:; ;C:\\", "C:ffmpeg.exe", "; ;C:\\;" + kBin},
      {"c:;D:;", "C:ffmpeg.exe", "D:;;" + kBin},
      // A network share and a relative folder.
      {"\\\\srv\\share\\ff\\;\\\\SRV\\Share\\ff;\\srv\\share\\ff", "\\\\srv\\share\\ff\\ffmpeg.exe",
       "\\srv\\share\\ff;" + kBin},
      {"tools\\bin;.\\tools\\bin\\;C:\\tools\\bin", "tools\\bin\\ffmpeg.exe",
       "C:\\tools\\bin;" + kBin},
      // Entries that do not lead there stay: another folder, a quoted one, a reference.
      {"C:\\tools\\ffmpeg;\"C:\\tools\\ffmpeg\\bin\";%FF%;C:\\tools\\ffmpeg\\bin2",
       "C:\\tools\\ffmpeg\\bin\\ffmpeg.exe",
       "C:\\tools\\ffmpeg;\"C:\\tools\\ffmpeg\\bin\";%FF%;C:\\tools\\ffmpeg\\bin2;" + kBin, false},
  };
  for (const auto& c : cases) {
    const auto edit = install::plan_user_path_edit(c.user_path, kBin, c.external);
    EXPECT_EQ(edit.write, c.write) << c.user_path;
    EXPECT_EQ(edit.dropped_external, c.dropped) << c.user_path;
  }
}
TEST(UserPathEdit, LimitCountsUtf16Units) {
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
      // Two bytes, one unit per character: the same limit in units, twice the bytes.
      {repeat("\xC3\xA9", 32753), std::nullopt, repeat("\xC3\xA9", 32753) + ";" + kBin, false,
       32753, 32767},
      {repeat("\xC3\xA9", 32754), std::nullopt, std::nullopt, true, 32754, 32768},
      // Four bytes and two units per character beyond U+FFFF: 16383 of them and ";" + 13 is
      // 32780 units though only 16398 characters.
      {repeat("\xF0\x9F\x8E\xAC", 16376) + "a", std::nullopt,
       repeat("\xF0\x9F\x8E\xAC", 16376) + "a;" + kBin, false, 32753, 32767},
      {repeat("\xF0\x9F\x8E\xAC", 16383), std::nullopt, std::nullopt, true, 32766, 32780},
      // An unpaired surrogate is one unit.
      {"\xED\xA0\x80" + repeat("a", 32752), std::nullopt,
       "\xED\xA0\x80" + repeat("a", 32752) + ";" + kBin, false, 32753, 32767},
      // Too long after the drop: the dropped entry still goes, the bin folder does not come. The
      // current length is that of the text as read.
      {"D:\\tools;" + repeat("a", 32754), kTools, repeat("a", 32754), true, 32763, 32768},
  };
  for (const auto& c : cases) {
    const auto edit = install::plan_user_path_edit(c.user_path, kBin, c.external);
    EXPECT_EQ(edit.write, c.write) << c.current_length;
    EXPECT_EQ(edit.too_long, c.too_long) << c.current_length;
    EXPECT_EQ(edit.current_length, c.current_length);
    EXPECT_EQ(edit.new_length, c.new_length) << c.current_length;
  }
}
