// What a new Command Prompt is given and what it runs: the environment that Windows builds from
// the account and the two Environment keys (its Path rules in
// tests/platform/new_process_environment_test.cpp), and cmd's search.
#include "analysis/new_console.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using analysis::ConsoleFolder;
using analysis::EnvironmentValue;
using analysis::PathSource;

// The account's own Path entry is bait: its folder appears in no expected list below, so a console
// PATH built from it instead of from the two keys fails these tests.
const platform::Variables kAccount{{"SystemRoot", "C:\\Windows"},
                                   {"USERPROFILE", "C:\\Users\\ann"},
                                   {"LOCALAPPDATA", "C:\\Users\\ann\\AppData\\Local"},
                                   {"Path", "C:\\from-the-tool-itself"}};

// Keeps the expanded folder of each entry in search order and leaves out its stored text and
// source, so one comparison covers both the content and the order of the list.
std::vector<std::string> folders(const analysis::NewConsole& console) {
  std::vector<std::string> out;
  for (const auto& f : console.path) out.push_back(f.folder);
  return out;
}

}  // namespace

// ChocolateyInstall stands after Path in the machine list and is still expanded inside it, so
// expansion must not depend on the order of the values. The user's PATH, spelled in capitals, is
// appended to the machine's rather than replacing it. %NOPE% is defined nowhere and stays as
// written, while the empty entry between the two semicolons disappears.
TEST(NewConsole, MachinePathThenUserPathExpanded) {
  const auto console = analysis::new_console(
      kAccount,
      {{"Path", "%SystemRoot%\\system32;%ChocolateyInstall%\\bin", true},
       {"ChocolateyInstall", "C:\\ProgramData\\chocolatey", false}},
      {{"PATH", " \"C:\\My Tools\" ;%LOCALAPPDATA%\\Microsoft\\WinGet\\Links;;%NOPE%\\x", true}});
  EXPECT_EQ(console.start_folder, "C:\\Users\\ann");
  const std::vector<std::string> expected{
      "C:\\Windows\\system32", "C:\\ProgramData\\chocolatey\\bin", "C:\\My Tools",
      "C:\\Users\\ann\\AppData\\Local\\Microsoft\\WinGet\\Links", "%NOPE%\\x"};
  EXPECT_EQ(folders(console), expected);
  // Stops the test when the count is wrong, because the indexed reads below would otherwise run
  // past the end of the list.
  ASSERT_EQ(console.path.size(), 5u);
  // The text before expansion is kept beside the folder because find_program quotes it in its
  // reason, as in "found through %SystemRoot%".
  EXPECT_EQ(console.path[1].stored, "%ChocolateyInstall%\\bin");
  EXPECT_EQ(console.path[1].source, PathSource::machine);
  // The stored text has lost the blanks around the entry but keeps its quotation marks; the
  // folder, which is used to build file paths, has lost both.
  EXPECT_EQ(console.path[2].stored, "\"C:\\My Tools\"");
  EXPECT_EQ(console.path[3].source, PathSource::user);
  // Neither key holds a PATHEXT here, so this is the list used by default. Its order matters,
  // since an earlier extension wins within a folder.
  EXPECT_EQ(console.extensions,
            (std::vector<std::string>{".COM", ".EXE", ".BAT", ".CMD", ".VBS", ".VBE", ".JS", ".JSE",
                                      ".WSF", ".WSH", ".MSC"}));
}

// Path and PATHEXT combine differently: the user's Path is added after the machine's, but the
// user's PATHEXT takes the machine's place. So .COM from the machine is gone in the second case,
// and " .BAT ;; .EXE" gives just .BAT and .EXE.
TEST(NewConsole, HowEachValueCounts) {
  const struct {
    const char* name;
    // Values with a NUL inside are built with an explicit length, since a plain literal would end
    // at the NUL and test nothing. "C:\m", the NUL and "C:\hidden" make 4 + 1 + 9 = 14 characters.
    std::vector<EnvironmentValue> machine;
    std::vector<EnvironmentValue> user;
    std::vector<std::string> path;
    std::vector<std::string> extensions;
  } cases[] = {
      {"each value counts up to its first NUL",
       {{"Path", std::string("C:\\m\0C:\\hidden", 14), true},
        {"PATHEXT", std::string(".EXE\0.BAT", 9), false}},
       {{"Path", std::string("\0C:\\u", 5), true}},
       {"C:\\m"},
       {".EXE"}},
      {"the user's PATHEXT replaces the machine's; blanks are dropped",
       {{"PATHEXT", ".COM;.EXE", false}},
       {{"PATHEXT", " .BAT ;; .EXE", false}},
       {},
       {".BAT", ".EXE"}},
      {"the tool's own Path plays no part; no keys give no folders", {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto console = analysis::new_console(kAccount, c.machine, c.user);
    EXPECT_EQ(folders(console), c.path);
    // An empty list means that the case makes no claim about extensions, not that none are
    // expected: without a PATHEXT value the default list applies.
    if (!c.extensions.empty()) {
      EXPECT_EQ(console.extensions, c.extensions);
    }
  }
}

// A path that lacks a drive or a root borrows the missing part from the folder. "\Tools" takes its
// drive alone, and "C:Tools" continues from the folder because the drive is the same. "D:Tools"
// names another drive, for which the folder says nothing, so it starts at that drive's root.
TEST(AbsolutePath, AsAProcessInTheProfileFolderResolvesIt) {
  const struct {
    const char* path;
    const char* absolute;
  } cases[] = {
      {"C:\\Tools", "C:\\Tools"},
      {"Tools", "C:\\Users\\ann\\Tools"},
      {"\\Tools", "C:\\Tools"},
      {"C:Tools", "C:\\Users\\ann\\Tools"},
      {"c:", "C:\\Users\\ann"},
      {"D:Tools", "D:\\Tools"},
      {"\\\\server\\share", "\\\\server\\share"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(analysis::absolute_path(c.path, "C:\\Users\\ann"), c.absolute) << c.path;
  }
}

// The search tries the start folder and then each PATH folder in order, with all extensions in one
// folder before the next folder. So C:\Wrappers\ffmpeg.bat beats C:\ffmpeg\bin\ffmpeg.exe although
// .EXE comes before .BAT.
TEST(FindProgram, TheFirstFileAndWhyItComesFirst) {
  analysis::NewConsole console;
  console.start_folder = "C:\\Users\\ann";
  // Each entry gives the expanded folder, the stored text and the source. The tool's own folder is
  // last, so that a copy in any other folder can come before it.
  console.path = {{"C:\\Windows", "%SystemRoot%", PathSource::machine},
                  {"C:\\Choco\\bin", "C:\\Choco\\bin", PathSource::machine},
                  {"C:\\Users\\ann\\shims", "%USERPROFILE%\\shims", PathSource::user},
                  {"C:\\Wrappers", "C:\\Wrappers", PathSource::user},
                  {"C:\\ffmpeg\\bin", "C:\\ffmpeg\\bin", PathSource::user}};
  // The extensions are in capitals, but the file sets below hold lower-case names and are compared
  // exactly, so the search has to ask for "ffmpeg.exe" and not "ffmpeg.EXE".
  console.extensions = {".COM", ".EXE", ".BAT"};
  const auto user = std::optional(PathSource::user);
  const auto machine = std::optional(PathSource::machine);
  // Stands for two things in the table: as the searched source, that the tool's own search found
  // no copy; as the source of a hit, that it came from the start folder and not from a PATH.
  const std::optional<PathSource> none;
  const struct {
    const char* name;
    std::set<std::string> files;
    std::optional<PathSource> searched;  // where the tool's own search found its copy
    const char* path;                    // "" when nothing is found
    // The searched source changes the wording, not the file found. With the user source,
    // C:\Choco\bin is explained by the machine PATH coming first; with the machine source, by its
    // entry. An entry stored with a variable is quoted even when the sources differ, as the
    // C:\Windows case shows.
    const char* reason;
    std::optional<PathSource> source;
  } cases[] = {
      {"nothing", {}, none, "", "", none},
      {"our own copy",
       {"C:\\ffmpeg\\bin\\ffmpeg.exe"},
       user,
       "C:\\ffmpeg\\bin\\ffmpeg.exe",
       "found through C:\\ffmpeg\\bin",
       user},
      {"the start folder first",
       {"C:\\Users\\ann\\ffmpeg.bat", "C:\\Windows\\ffmpeg.exe"},
       machine,
       "C:\\Users\\ann\\ffmpeg.bat",
       "a new Command Prompt starts in C:\\Users\\ann",
       none},
      {"a machine folder before the user's copy",
       {"C:\\Choco\\bin\\ffmpeg.exe", "C:\\ffmpeg\\bin\\ffmpeg.exe"},
       user,
       "C:\\Choco\\bin\\ffmpeg.exe",
       "the machine PATH comes before the user PATH",
       machine},
      {"a machine folder before another on the machine PATH",
       {"C:\\Choco\\bin\\ffmpeg.exe"},
       machine,
       "C:\\Choco\\bin\\ffmpeg.exe",
       "found through C:\\Choco\\bin",
       machine},
      {"a machine folder when the search found nothing",
       {"C:\\Choco\\bin\\ffmpeg.bat"},
       none,
       "C:\\Choco\\bin\\ffmpeg.bat",
       "found through C:\\Choco\\bin",
       machine},
      {"an expanded machine entry",
       {"C:\\Windows\\ffmpeg.exe"},
       user,
       "C:\\Windows\\ffmpeg.exe",
       "found through %SystemRoot%",
       machine},
      {"an expanded user entry",
       {"C:\\Users\\ann\\shims\\ffmpeg.exe"},
       user,
       "C:\\Users\\ann\\shims\\ffmpeg.exe",
       "found through %USERPROFILE%\\shims",
       user},
      {"a .bat in an earlier folder",
       {"C:\\Wrappers\\ffmpeg.bat", "C:\\ffmpeg\\bin\\ffmpeg.exe"},
       user,
       "C:\\Wrappers\\ffmpeg.bat",
       "found through C:\\Wrappers",
       user},
      {"an earlier extension beside ffmpeg.exe",
       {"C:\\ffmpeg\\bin\\ffmpeg.com", "C:\\ffmpeg\\bin\\ffmpeg.exe"},
       user,
       "C:\\ffmpeg\\bin\\ffmpeg.com",
       "ffmpeg.com comes before ffmpeg.exe in PATHEXT",
       user},
      {"a later extension beside ffmpeg.exe loses",
       {"C:\\ffmpeg\\bin\\ffmpeg.bat", "C:\\ffmpeg\\bin\\ffmpeg.exe"},
       user,
       "C:\\ffmpeg\\bin\\ffmpeg.exe",
       "found through C:\\ffmpeg\\bin",
       user},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The callback replaces the disk with the case's set of files, so the order of the search
    // alone decides the hit.
    const auto hit = analysis::find_program(
        console, "ffmpeg", [&](const std::string& path) { return c.files.count(path) > 0; },
        c.searched);
    if (std::string(c.path).empty()) {
      EXPECT_FALSE(hit.has_value());
      continue;
    }
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->path, c.path);
    EXPECT_EQ(hit->reason, c.reason);
    EXPECT_EQ(hit->source, c.source);
  }
}

// Both files exist, but .EXE is not in PATHEXT, so ffmpeg.bat cannot be said to come before
// ffmpeg.exe there. The reason has to fall back to the folder's entry.
TEST(FindProgram, PathextWithoutExeNeverBlamesIt) {
  analysis::NewConsole console;
  console.path = {{"C:\\bin", "C:\\bin", PathSource::user}};
  console.extensions = {".BAT"};
  const auto hit = analysis::find_program(
      console, "ffmpeg",
      [](const std::string& path) {
        return path == "C:\\bin\\ffmpeg.bat" || path == "C:\\bin\\ffmpeg.exe";
      },
      PathSource::user);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->path, "C:\\bin\\ffmpeg.bat");
  EXPECT_EQ(hit->reason, "found through C:\\bin");
}

TEST(OtherCopyRemedies, TheFolderOffItsPathOrTheCopyDeleted) {
  const std::string managed = "C:\\ffmpeg\\bin";
  const struct {
    const char* name;
    // The reason is left empty in each case because the advice follows from the path and the
    // source alone. Without a source there is no PATH to take the folder from, which leaves
    // deleting the copy.
    analysis::ConsoleHit other;
    std::vector<std::string> lines;
  } cases[] = {
      {"machine PATH",
       {"C:\\MachineTools\\ffmpeg.exe", "", PathSource::machine},
       {"  - Remove C:\\MachineTools from the machine PATH (needs administrator rights)",
        "  - Or delete that copy"}},
      {"user PATH",
       {"C:\\Users\\ann\\shims\\ffmpeg.bat", "", PathSource::user},
       {"  - Remove C:\\Users\\ann\\shims from the user PATH", "  - Or delete that copy"}},
      // Taking the folder off the PATH would take our own copy with it.
      {"beside the reported copy",
       {"c:\\FFMPEG\\bin\\ffmpeg.com", "", PathSource::user},
       {"  - Delete that copy"}},
      {"the start folder",
       {"C:\\Users\\ann\\ffmpeg.exe", "", std::nullopt},
       {"  - Delete that copy"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The managed folder is compared without regard to letter case: c:\FFMPEG\bin counts as
    // C:\ffmpeg\bin, so the advice to remove it from the PATH is withheld.
    EXPECT_EQ(analysis::other_copy_remedies(c.other, managed), c.lines);
  }
}
