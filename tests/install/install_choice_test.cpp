#include "install/install_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kNone;
const std::vector<std::string> kManagedBin{"C:\\ffmpeg\\bin"};

}  // namespace

TEST(InstallQuestion, ChosenByTheFirstStatusThatHolds) {
  const auto external = install::install_question("D:\\tools\\ffmpeg.exe", true, true, kManagedBin);
  EXPECT_EQ(external.title, "External Installation Found");
  EXPECT_EQ(external.text,
            "FFmpeg is already installed at:\n  D:\\tools\n\nDo you want to:\n"
            "  \xE2\x80\xA2 Install latest version at C:\\ffmpeg\n"
            "  \xE2\x80\xA2 Remove D:\\tools from PATH\n"
            "  \xE2\x80\xA2 Use C:\\ffmpeg instead\n\n"
            "Yes: Replace with C:\\ffmpeg\nNo: Keep current installation");

  struct Case {
    bool path_configured;
    bool not_working;
    const std::vector<std::string>& found;
    const char* text;
  } cases[] = {
      {true, true, kNone,
       "FFmpeg is installed but does not start.\nDo you want to repair it by installing the "
       "latest version?"},
      {true, false, kManagedBin,
       "FFmpeg is already installed.\nDo you want to update to the latest version?"},
      {false, false, kManagedBin,
       "FFmpeg was found but PATH is not configured.\nConfigure PATH and optionally update?"},
      {false, false, kNone, "FFmpeg will be installed to C:\\ffmpeg.\nProceed with installation?"},
  };
  for (const auto& c : cases) {
    const auto question =
        install::install_question(std::nullopt, c.path_configured, c.not_working, c.found);
    EXPECT_EQ(question.title, "Confirm");
    EXPECT_EQ(question.text, c.text);
  }
}

TEST(InstallQuestion, NamesTheFolderOfTheExternalCopy) {
  // A PATH entry written with a final separator gives a file path with a doubled one.
  const auto question =
      install::install_question("E:\\Media Tools\\\\ffmpeg.exe", false, false, kNone);
  EXPECT_NE(question.text.find("installed at:\n  E:\\Media Tools\n"), std::string::npos);
  EXPECT_NE(question.text.find("Remove E:\\Media Tools from PATH"), std::string::npos);
}

TEST(InstallQuestion, NotesTheOtherProgramsOfASharedFolder) {
  const std::string plain =
      install::install_question("C:\\Links\\ffmpeg.exe", false, false, kNone, 0).text;
  EXPECT_EQ(plain.find("Note:"), std::string::npos);
  EXPECT_EQ(install::install_question("C:\\Links\\ffmpeg.exe", false, false, kNone, 12).text,
            plain +
                "\n\nNote: C:\\Links also holds 12 other programs; they will no longer be found "
                "through the PATH.");
  // Only a question about an external copy has a folder to remove.
  EXPECT_EQ(
      install::install_question(std::nullopt, true, false, kManagedBin, 12).text.find("Note:"),
      std::string::npos);
}

TEST(CountOtherPrograms, FilesWithAPathextExtensionOtherThanFFmpegsOwn) {
  using platform::DirEntry;
  using platform::FileKind;
  const std::vector<std::string> pathext{".COM", ".EXE", ".BAT", ".CMD"};
  const struct {
    DirEntry entry;
    bool counted;
  } cases[] = {
      {{"yt-dlp.exe", FileKind::file}, true},
      {{"Tool.CMD", FileKind::file}, true},
      {{"shim.exe", FileKind::link}, true},  // WinGet's links are links
      {{"ffmpeg.bat", FileKind::file}, false},
      {{"FFPROBE.EXE", FileKind::file}, false},
      {{"ffplay.com", FileKind::file}, false},
      {{"ffmpeg.exe.exe", FileKind::file}, true},  // its name is "ffmpeg.exe"
      {{"folder.exe", FileKind::directory}, false},
      {{"avcodec-61.dll", FileKind::file}, false},
      {{"script.ps1", FileKind::file}, false},
      {{"noextension", FileKind::file}, false},
  };
  std::vector<DirEntry> all;
  std::size_t expected = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry.name);
    EXPECT_EQ(install::count_other_programs({c.entry}, pathext), c.counted ? 1u : 0u);
    all.push_back(c.entry);
    expected += c.counted;
  }
  EXPECT_EQ(install::count_other_programs(all, pathext), expected);
  EXPECT_EQ(install::count_other_programs(all, {}), 0u);
}

TEST(InstallTarget, TakenFromTheStatusFields) {
  struct Case {
    bool path_configured;
    std::optional<std::string> ffmpeg_path;
    const std::vector<std::string>& found;
    const char* dir;
    const char* line;
  } cases[] = {
      {true, "C:\\ffmpeg\\bin\\ffmpeg.exe", kNone, "C:\\ffmpeg", "[*] Update target: C:\\ffmpeg"},
      // Letter case as the PATH entry writes it; a final separator in the entry changes nothing.
      {true, "c:\\FFMPEG\\bin\\ffmpeg.exe", kNone, "c:\\FFMPEG", "[*] Update target: c:\\FFMPEG"},
      {true, "C:\\ffmpeg\\bin\\\\ffmpeg.exe", kNone, "C:\\ffmpeg", "[*] Update target: C:\\ffmpeg"},
      {false, std::nullopt, kManagedBin, "C:\\ffmpeg", "[*] Found FFmpeg at: C:\\ffmpeg"},
      {false, std::nullopt, kNone, "C:\\ffmpeg", "[*] Installation target: C:\\ffmpeg"},
      // Without the path itself the flag alone decides nothing.
      {true, std::nullopt, kNone, "C:\\ffmpeg", "[*] Installation target: C:\\ffmpeg"},
  };
  for (const auto& c : cases) {
    const auto target =
        install::install_target(c.path_configured, c.ffmpeg_path, c.found, "C:\\ffmpeg");
    EXPECT_EQ(target.dir, c.dir) << c.line;
    EXPECT_EQ(target.line, c.line);
  }
}
