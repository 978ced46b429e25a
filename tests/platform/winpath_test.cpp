/*
 * Checks the path functions on plain strings, mainly through tables of inputs and expected
 * results, without creating any file. The first tests cover functions that cut or join a path and
 * keep its spelling; the later ones cover letter case, the normalised form used for comparison,
 * and whether a PATH entry leads to a given file. A drive without a separator, such as "C:", runs
 * through them as a special case, because it means the current folder of that drive and not its
 * root.
 */
#include "platform/winpath.h"

#include <gtest/gtest.h>

namespace wp = platform::winpath;

// A backslash is added unless the left side is empty, already ends in either separator or is a
// bare drive. "C:" with "ffmpeg.exe" must give "C:ffmpeg.exe", since a separator would move the
// file to the root of the drive. Quotes and %variables% are ordinary text.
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

// parent() removes the name and one separator, so a doubled separator leaves one behind:
// "C:\ffmpeg\bin\\ffmpeg.exe" gives "C:\ffmpeg\bin\". folder_of() drops that one too. Without any
// separator both are empty, even for "C:ffmpeg.exe".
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

// A network path counts as a drive only with both server and share present, and the result keeps
// the separators as written. A digit before the colon is no drive.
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
  // Only letter case is ignored here; differing separators or a trailing one still make two paths
  // unequal. comparable_path() is what levels those.
  EXPECT_FALSE(wp::equals_ignore_case("C:/ffmpeg/bin", "C:\\ffmpeg\\bin"));
  EXPECT_FALSE(wp::equals_ignore_case("C:\\ffmpeg\\bin\\", "C:\\ffmpeg\\bin"));
  EXPECT_EQ(wp::to_lower("C:\\FFmpeg"), "c:\\ffmpeg");
  EXPECT_EQ(wp::trim(" \t C:\\ffmpeg\\bin \r\n"), "C:\\ffmpeg\\bin");
  EXPECT_EQ(wp::trim("   "), "");
  EXPECT_TRUE(wp::is_bare_drive("Z:"));
  EXPECT_FALSE(wp::is_bare_drive("Z:\\"));
}

// Letter case as the Windows file systems fold it: every unit to its simple uppercase form.
TEST(WinPath, FoldsLetterCaseBeyondAscii) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"C:\\\u041f\u0440\u043e\u0433\u0440\u0430\u043c\u043c\u044b",
       "c:\\\u041f\u0420\u041e\u0413\u0420\u0410\u041c\u041c\u042b", true},  // Cyrillic
      {"\u00e9t\u00e9", "\u00c9T\u00c9", true},
      {"\u03c3\u03bf\u03c6\u03af\u03b1", "\u03a3\u039f\u03a6\u038a\u0391", true},  // Greek
      // Only a small letter folds into its capital, as in Windows' own table: not the final
      // sigma, the dotless i, the long s or a title-case letter.
      {"\u03c3", "\u03a3", true},
      {"\u03c2", "\u03a3", false},
      {"\u0131", "I", false},
      {"\u017f", "S", false},
      {"\u01c5", "\u01c4", false},
      {"\u01c6", "\u01c4", true},
      {"stra\u00dfe", "STRASSE", false},                // no mapping to two letters
      {"\xED\xA0\x80", "\xED\xA0\x80", true},           // an unpaired surrogate is itself
      {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", false},  // beyond the plane: not folded
      {"caf\xFF", "CAF\xFF", true},                     // not WTF-8: ASCII letters still fold
      {"e\u0301", "\u00c9", false},                     // no normalisation
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wp::equals_ignore_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
    // Held to the same flag as the line above, so that comparing folded texts and calling
    // equals_ignore_case() cannot come to disagree.
    EXPECT_EQ(wp::fold_case(c.a) == wp::fold_case(c.b), c.equal) << c.a << " / " << c.b;
  }
}

TEST(WinPath, ComparablePath) {
  struct Case {
    const char* path;
    const char* comparable;
  } cases[] = {
      {"C:\\tools\\ffmpeg\\bin", "C:\\TOOLS\\FFMPEG\\BIN"},
      {"c:/tools//ffmpeg\\\\bin\\\\", "C:\\TOOLS\\FFMPEG\\BIN"},
      {"C:\\tools\\.\\x\\..\\ffmpeg", "C:\\TOOLS\\FFMPEG"},
      {"C:\\..\\..\\x", "C:\\X"},  // never above the root
      {"C:\\", "C:\\"},
      {"C:\\\\", "C:\\"},
      {"C:", "C:"},
      {"C:x\\..\\..\\y", "C:..\\Y"},
      {"\\x\\\\y", "\\X\\Y"},
      {"\\\\srv\\share\\..\\..\\x", "\\\\SRV\\SHARE\\X"},  // the share stays
      {"//srv/share/x/", "\\\\SRV\\SHARE\\X"},
      {"a\\..\\..\\b\\.", "..\\B"},
      {"\\\\?\\C:\\a\\\\b\\", "\\\\?\\C:\\A\\\\B\\"},  // taken literally
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(wp::comparable_path(c.path), c.comparable) << c.path;
}

// The entry is trimmed and matched against the file's whole folder, not as a prefix, so "bin2"
// does not lead into "bin". A quoted entry does not match. "C:" and "C:\" stay distinct in both
// directions, and a blank entry leads nowhere, even to a file named without a folder.
TEST(WinPath, LeadsTo) {
  struct Case {
    const char* entry;
    const char* file;
    bool leads;
  } cases[] = {
      {" C:\\tools\\bin\\ ", "C:\\tools\\bin\\ffmpeg.exe", true},
      {"c:/TOOLS//bin", "C:\\tools\\bin\\ffmpeg.exe", true},
      {"C:\\tools\\bin2", "C:\\tools\\bin\\ffmpeg.exe", false},
      {"\"C:\\tools\\bin\"", "C:\\tools\\bin\\ffmpeg.exe", false},
      {"C:", "C:ffmpeg.exe", true},
      {"C:\\", "C:ffmpeg.exe", false},
      {"C:", "C:\\ffmpeg.exe", false},
      {"", "ffmpeg.exe", false},
      {"  ", "ffmpeg.exe", false},
  };
  for (const auto& c : cases) EXPECT_EQ(wp::leads_to(c.entry, c.file), c.leads) << c.entry;
}
