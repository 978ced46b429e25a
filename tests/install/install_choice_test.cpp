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
  const auto external = install::install_question("D:\\tools\\ffmpeg.exe", true, kManagedBin);
  EXPECT_EQ(external.title, "External Installation Found");
  EXPECT_EQ(external.text,
            "FFmpeg is already installed at:\n  D:\\tools\n\nDo you want to:\n"
            "  \xE2\x80\xA2 Install latest version at C:\\ffmpeg\n"
            "  \xE2\x80\xA2 Remove D:\\tools from PATH\n"
            "  \xE2\x80\xA2 Use C:\\ffmpeg instead\n\n"
            "Yes: Replace with C:\\ffmpeg\nNo: Keep current installation");

  struct Case {
    bool path_configured;
    const std::vector<std::string>& found;
    const char* text;
  } cases[] = {
      {true, kManagedBin,
       "FFmpeg is already installed.\nDo you want to update to the latest version?"},
      {false, kManagedBin,
       "FFmpeg was found but PATH is not configured.\nConfigure PATH and optionally update?"},
      {false, kNone, "FFmpeg will be installed to C:\\ffmpeg.\nProceed with installation?"},
  };
  for (const auto& c : cases) {
    const auto question = install::install_question(std::nullopt, c.path_configured, c.found);
    EXPECT_EQ(question.title, "Confirm");
    EXPECT_EQ(question.text, c.text);
  }
}

TEST(InstallQuestion, NamesTheFolderOfTheExternalCopy) {
  // A PATH entry written with a final separator gives a file path with a doubled one.
  const auto question = install::install_question("E:\\Media Tools\\\\ffmpeg.exe", false, kNone);
  EXPECT_NE(question.text.find("installed at:\n  E:\\Media Tools\n"), std::string::npos);
  EXPECT_NE(question.text.find("Remove E:\\Media Tools from PATH"), std::string::npos);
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
