// The folder step all or nothing: C:\ffmpeg is moved aside in one rename and only then deleted.
// A refusal changes nothing; what a deletion refused part-way or cut off leaves is no
// installation and goes at the next start, before the first report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/faulty_files.h"
#include "tests/uninstall/uninstall_machine.h"

namespace {

using namespace uninstall_test;

const std::string kMoved = "C:\\ffmpeg.trovane-removing";
const std::string kKept = "C:\\ffmpeg\\Kept by Trovane 2026-12-16 17-52-31";
const Lines kLeftWarning{"[WARNING] Could not remove " + kMoved +
                             ": delete C:\\ffmpeg.trovane-removing\\bin\\ffmpeg.exe: The process "
                             "cannot access the file because it is being used by another process.",
                         "    It will be removed the next time Trovane runs."};
const Lines kLeftRemoved{"[*] Removed what an earlier uninstall left: " + kMoved};

struct Killed {};  // not a std::exception: nothing catches it on its way out, as with a kill

// A machine with the means to look at the drive and to start the tool again.
struct Drive : Machine {
  // Every file and folder under `windows_path`, with the content of each file.
  std::map<std::string, std::string> tree(const std::string& windows_path) {
    std::map<std::string, std::string> out;
    const fs::path root = env.windows.host_path(windows_path);
    if (!fs::exists(root)) return out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string name = fs::relative(entry.path(), root).generic_string();
      std::ostringstream content;
      if (entry.is_regular_file()) content << std::ifstream(entry.path()).rdbuf();
      out[name] = entry.is_directory() ? "<dir>" : content.str();
    }
    return out;
  }

  // The tool started again on the same machine: the lines of its start, up to its first report.
  Lines restart() {
    env.start();
    const std::size_t from = env.window.log.size();
    env.window.run_pending();
    return Lines(env.window.log.begin() + static_cast<std::ptrdiff_t>(from), env.window.log.end());
  }

  // Nothing beside C:\ffmpeg is named as the uninstall names what it moves aside.
  void expect_no_leftover() {
    for (const auto& entry : env.windows.files().list("C:\\")) {
      EXPECT_EQ(entry.name.find(".trovane-removing"), std::string::npos) << entry.name;
    }
  }
};

class AllOrNothing : public ::testing::Test, public Drive {};

// A file held by a program that Windows cannot name (a scanner that keeps it): the rename is
// refused after the wait, and every file of C:\ffmpeg is still there.
TEST_F(AllOrNothing, AHeldFileThatWindowsCannotNameChangesNothing) {
  put_ffmpeg();
  env.set_user_path("C:\\ffmpeg\\bin");
  env.windows.hold_open("C:\\ffmpeg\\bin\\avcodec-62.dll");
  const auto before = tree("C:\\ffmpeg");
  click_uninstall({true});

  EXPECT_EQ(run_log(), uninstall_log({"[*] Waiting for C:\\ffmpeg to be released...",
                                      "[X] Permission denied. Please run as administrator."},
                                     kPathRemoved, kSummaryPath) +
                           report::analysis(report::found_not_configured(kVersion)))
      << env.window.log_text(log_from);
  EXPECT_EQ(tree("C:\\ffmpeg"), before);
  expect_no_leftover();
}

// The user asked for the whole folder to go: read-only files and folders go with the rest.
TEST_F(AllOrNothing, ReadOnlyFilesAndFoldersAreDeletedToo) {
  put_ffmpeg();
  env.set_user_path("C:\\ffmpeg\\bin");
  env.windows.set_read_only("C:\\ffmpeg\\bin\\ffmpeg.exe");
  env.windows.set_read_only("C:\\ffmpeg\\LICENSE.txt");
  env.windows.set_read_only("C:\\ffmpeg\\doc");
  click_uninstall({true});

  EXPECT_EQ(run_log(), uninstall_log(kFolderDeleted, kPathRemoved, kSummaryFolder + kSummaryPath) +
                           report::analysis(report::not_installed()))
      << env.window.log_text(log_from);
  EXPECT_FALSE(exists("C:\\ffmpeg"));
  expect_no_leftover();
}

// A file held after the rename (a scanner opening it as it shares deletion): C:\ffmpeg is gone
// for every console, what is left of the moved folder goes at the next start that can delete it.
TEST_F(AllOrNothing, ADeletionRefusedPartWayIsFinishedAtTheNextStart) {
  put_ffmpeg();
  env.set_user_path("C:\\ffmpeg\\bin");
  FaultyFiles files(env.windows.files());
  files.before = [&](const std::string& op, const std::string& path) {
    if (op == "remove_tree" && path == kMoved) env.windows.hold_open(kMoved + "\\bin\\ffmpeg.exe");
  };
  click_uninstall(files, {true});

  EXPECT_EQ(
      run_log(),
      uninstall_log(kFolderDeleted +
                        Lines{"[*] Waiting for C:\\ffmpeg.trovane-removing to be released..."} +
                        kLeftWarning,
                    kPathRemoved, kSummaryFolder + kSummaryPath) +
          report::analysis(report::not_installed()))
      << env.window.log_text(log_from);
  EXPECT_FALSE(exists("C:\\ffmpeg"));
  EXPECT_TRUE(exists(kMoved + "\\bin\\ffmpeg.exe"));

  // Still held at the next start: said again, and the report follows.
  EXPECT_EQ(restart(), kLeftWarning + report::analysis(report::not_installed()));
  EXPECT_TRUE(exists(kMoved + "\\bin\\ffmpeg.exe"));

  // An Uninstall meanwhile moves the new C:\ffmpeg beside it under a name of its own.
  put_ffmpeg();
  click_uninstall({true});
  EXPECT_EQ(run_log(), uninstall_log(kFolderDeleted, kPathEmpty, kSummaryFolder) +
                           report::analysis(report::not_installed()))
      << env.window.log_text(log_from);
  EXPECT_FALSE(exists(kMoved + "-2"));
  EXPECT_TRUE(exists(kMoved + "\\bin\\ffmpeg.exe"));

  // Let go: removed before the first report, with its line.
  env.windows.hold_open(kMoved + "\\bin\\ffmpeg.exe", false);
  EXPECT_EQ(restart(), kLeftRemoved + report::analysis(report::not_installed()));
  expect_no_leftover();
  EXPECT_EQ(restart(), report::analysis(report::not_installed())) << "nothing is left to say";
}

// A kill or a power cut before each change the uninstall makes to the drive (a deletion cut in
// its middle included): the next start finds either the installation whole or none, never a
// part of one; then an Uninstall removes everything.
TEST(UninstallCut, ACutAtEveryStepNeverLeavesAPartialInstallation) {
  for (const bool power_cut : {false, true}) {
    bool finished = false;
    int step = 1;
    for (; !finished; ++step) {
      SCOPED_TRACE("step " + std::to_string(step) + (power_cut ? ", power cut" : ", kill"));
      Drive run;
      run.put_ffmpeg();
      run.env.windows.set_read_only("C:\\ffmpeg\\bin\\avcodec-62.dll");
      run.env.set_user_path("C:\\ffmpeg\\bin");
      const auto before = run.tree("C:\\ffmpeg");

      // Killed before the `step`th change; a deletion is cut after it deleted a file.
      FaultyFiles files(run.env.windows.files());
      int changes = 0;
      bool cut = false;
      files.before = [&](const std::string& op, const std::string& path) {
        if (op != "move" && op != "clear_read_only" && op != "remove_tree") return;
        if (++changes != step) return;
        if (op == "remove_tree") fs::remove(run.env.windows.host_path(path + "\\bin\\ffmpeg.exe"));
        cut = true;
        throw Killed{};
      };
      run.click_uninstall(files, {true});
      finished = !cut;
      if (power_cut) run.env.windows.power_cut();

      const bool left = run.exists(kMoved);
      const Lines start = run.restart();
      if (run.exists("C:\\ffmpeg")) {
        EXPECT_EQ(run.tree("C:\\ffmpeg"), before);
        EXPECT_EQ(start,
                  report::analysis(report::installed("C:\\ffmpeg\\bin\\ffmpeg.exe", kVersion)))
            << run.env.window.log_text(0);
      } else {
        EXPECT_EQ(start,
                  (left ? kLeftRemoved : Lines{}) + report::analysis(report::not_installed()))
            << run.env.window.log_text(0);
      }
      run.expect_no_leftover();

      // Then an Uninstall removes whatever is still there.
      run.click_uninstall({true});
      EXPECT_FALSE(run.exists("C:\\ffmpeg"));
      run.expect_no_leftover();
      EXPECT_EQ(stored(run.env.user_path()), "REG_EXPAND_SZ ");
    }
    // The rename, two attributes cleared, the deletion, then a run without a cut.
    EXPECT_EQ(step, 6);
  }
}

// The user's files that an earlier update kept aside are named in the question and, once, in
// the report.
TEST_F(AllOrNothing, KeptFoldersAreNamedInTheQuestionAndTheReport) {
  put_ffmpeg();
  env.put(kKept + "\\bin\\ffmpeg.exe", "the user's own build");
  env.put("C:\\ffmpeg\\Kept by Trovane notes.txt", "not a kept folder");
  env.set_user_path("C:\\ffmpeg\\bin");
  env.start();
  env.window.run_pending();
  EXPECT_EQ(
      env.window.log,
      report::analysis(report::installed("C:\\ffmpeg\\bin\\ffmpeg.exe", kVersion) +
                       Lines{"", "[*] Files of yours kept aside by an earlier update: " + kKept}))
      << env.window.log_text(0);

  env.window.answers = {false};
  env.window.commands.uninstall();
  ASSERT_EQ(env.window.questions.size(), 1u);
  EXPECT_EQ(env.window.questions[0].text,
            "The following will be removed:\n  - C:\\ffmpeg folder (if exists)\n  - FFmpeg path "
            "from user PATH\n\nIt also holds files of yours that an earlier update kept aside: " +
                kKept + "; they will be deleted too.\n\nDo you want to proceed?");
  EXPECT_EQ(tree(kKept), (std::map<std::string, std::string>{
                             {"bin", "<dir>"}, {"bin/ffmpeg.exe", "the user's own build"}}));
}

}  // namespace
