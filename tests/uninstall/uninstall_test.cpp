// Uninstall on the emulated Windows, from the button to the fresh analysis: the whole log, the
// user PATH, the files and the status line after each scenario.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/uninstall/uninstall_machine.h"

namespace {

using namespace uninstall_test;
namespace fs = std::filesystem;
using platform::RegistryRoot;
using platform::RegistryType;

// Each TEST_F starts on a fresh emulated machine, since the fixture is itself a Machine and its
// members are used unqualified. A test that runs several scenarios builds its own Machine for
// each, so that no files, PATH or log carry over.
class Uninstall : public ::testing::Test, public Machine {};

using Questions = std::vector<std::pair<std::string, bool>>;
// The bool beside a title is not the user's answer: the test of a folder without bin expects
// kAskedBoth after a No as well as after a Yes.
const Questions kAskedToUninstall{{"Confirm Uninstall", true}};
const Questions kAskedBoth{{"Confirm Uninstall", true}, {"Confirm Deletion", false}};

TEST_F(Uninstall, RemovesTheFolderAndThePathEntry) {
  put_ffmpeg();
  // The entry stands between two others, so the expected "C:\Windows;C:\Tools" shows that both
  // neighbours stay and that no empty entry is left in the gap.
  env.set_user_path("C:\\Windows;C:\\ffmpeg\\bin;C:\\Tools");
  click_uninstall({true});

  EXPECT_EQ(run_log(), uninstall_log(kFolderDeleted, kPathRemoved, kSummaryFolder + kSummaryPath) +
                           report::analysis(report::not_installed()))
      << env.window.log_text(log_from);
  EXPECT_EQ(questions(), kAskedToUninstall);
  EXPECT_EQ(stored(env.user_path()), "REG_EXPAND_SZ C:\\Windows;C:\\Tools");
  EXPECT_FALSE(exists("C:\\ffmpeg"));
  expect_status("Not Installed", StatusColour::red);

  // One write of the PATH must give exactly one broadcast. The text "Environment" is what tells
  // running Windows programs that the environment variables changed.
  const auto broadcasts = env.windows.broadcasts();
  ASSERT_EQ(broadcasts.size(), 1u);
  EXPECT_EQ(broadcasts[0].hwnd, 0xFFFFu);
  EXPECT_EQ(broadcasts[0].message, 0x001Au);
  EXPECT_EQ(broadcasts[0].wparam, 0u);
  EXPECT_EQ(broadcasts[0].lparam_text, "Environment");
  EXPECT_EQ(broadcasts[0].flags, 2u);
  EXPECT_EQ(broadcasts[0].timeout_ms, 5000u);
  EXPECT_EQ(env.console.lines(), std::vector<std::string>{});
}

// The two steps are independent: a missing folder is only a log line, and the PATH entry still
// goes.
TEST_F(Uninstall, NoFolderButThePathEntry) {
  env.set_user_path("C:\\ffmpeg\\bin");
  click_uninstall({true});

  EXPECT_EQ(run_log(), uninstall_log(kNoFolder, kPathRemoved, kSummaryPath) +
                           report::analysis(report::not_installed()))
      << env.window.log_text(log_from);
  // Taking out the last entry writes an empty text and keeps the value; a deleted value would read
  // "(none)" here.
  EXPECT_EQ(stored(env.user_path()), "REG_EXPAND_SZ ");
  expect_status("Not Installed", StatusColour::red);
}

TEST_F(Uninstall, AFolderWithoutBinIsDeletedOnlyWhenTheUserSaysYes) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    // A new machine for each answer, because the Yes run deletes the folder that the No run must
    // still find.
    Machine run;
    run.env.put("C:\\ffmpeg\\My Videos\\holiday.mp4");
    run.env.set_user_path("C:\\Windows");
    // The answers are used in the order of the questions: the first confirms the uninstall, the
    // second the deletion of a folder that holds no bin\ffmpeg.exe.
    run.click_uninstall({true, yes});

    // A No to the second question cancels only the folder step. The PATH step still runs and logs
    // its own outcome, and the analysis still follows.
    const Lines step1 =
        yes ? kStructureWarning + kFolderDeleted
            : kStructureWarning + Lines{"[X] Folder deletion cancelled by user", ""};
    EXPECT_EQ(run.run_log(), uninstall_log(step1, kNotInPath, yes ? kSummaryFolder : Lines{}) +
                                 report::analysis(report::not_installed()))
        << run.env.window.log_text(run.log_from);
    EXPECT_EQ(run.questions(), kAskedBoth);
    EXPECT_EQ(run.exists("C:\\ffmpeg\\My Videos\\holiday.mp4"), !yes);
    EXPECT_EQ(run.exists("C:\\ffmpeg"), !yes);
    EXPECT_EQ(stored(run.env.user_path()), "REG_EXPAND_SZ C:\\Windows");
    run.expect_status("Not Installed", StatusColour::red);
  }
}

TEST_F(Uninstall, RemovesEveryExactEntryAndKeepsTheRestAsStored) {
  // This splits into five entries: "C:\a", "C:\ffmpeg\bin", an empty one, "C:\b" and "
  // C:\ffmpeg\bin". The second and the fifth go, the fifth because entries are trimmed before the
  // comparison; the empty one stays, which gives "C:\a;;C:\b".
  env.set_user_path("C:\\a;C:\\ffmpeg\\bin;;C:\\b; C:\\ffmpeg\\bin", RegistryType::sz);
  click_uninstall({true});

  EXPECT_EQ(run_log(), uninstall_log(kNoFolder, kPathRemoved, kSummaryPath) +
                           report::analysis(report::not_installed()))
      << env.window.log_text(log_from);
  // The value was stored as REG_SZ, but a rewritten PATH comes out as REG_EXPAND_SZ. Where nothing
  // is removed nothing is written, and the old type stays.
  EXPECT_EQ(stored(env.user_path()), "REG_EXPAND_SZ C:\\a;;C:\\b");
}

// Windows reads the user PATH up to a NUL in its data: the removal works on that text and writes
// what follows the NUL back unchanged after it.
TEST(UninstallPath, AValueEndsAtItsFirstNul) {
  // The texts are built with explicit lengths, since a std::string made from a plain literal would
  // end at the first NUL. In the first case that is 4 + 1 + 13 characters, the NUL and 13 more, 32
  // in all; a changed literal needs its length counted again.
  const struct {
    const char* name;
    std::string user_path;
    bool folder;
    Lines step1, step2, summary;
    std::string stored;
  } cases[] = {
      {"the entry before the NUL goes, the one after it stays",
       std::string("C:\\a;C:\\ffmpeg\\bin\0C:\\ffmpeg\\bin", 32), false, kNoFolder, kPathRemoved,
       kSummaryPath, "REG_EXPAND_SZ " + std::string("C:\\a\0C:\\ffmpeg\\bin", 18)},
      {"an entry after the NUL is not on the PATH", std::string("C:\\a\0C:\\ffmpeg\\bin", 18), true,
       kFolderDeleted, kNotInPath, kSummaryFolder,
       "REG_EXPAND_SZ " + std::string("C:\\a\0C:\\ffmpeg\\bin", 18)},
      {"a NUL first leaves an empty PATH", std::string("\0C:\\ffmpeg\\bin", 14), true,
       kFolderDeleted, kPathEmpty, kSummaryFolder,
       "REG_EXPAND_SZ " + std::string("\0C:\\ffmpeg\\bin", 14)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Machine machine;
    // The button's PATH test also reads only up to the NUL, so in the second and third cases it
    // finds no mention of ffmpeg. The folder is what gives the click something to remove.
    if (c.folder) machine.put_ffmpeg();
    machine.env.set_user_path(c.user_path);
    machine.click_uninstall({true});
    EXPECT_EQ(machine.run_log(), uninstall_log(c.step1, c.step2, c.summary) +
                                     report::analysis(report::not_installed()))
        << machine.env.window.log_text(machine.log_from);
    EXPECT_EQ(stored(machine.env.user_path()), c.stored);
  }
}

// Two rules meet here: the button lower-cases the PATH and so finds "ffmpeg" in it, but the
// removal compares letter case exactly. The run therefore starts and then removes nothing; the
// type still being REG_SZ shows that the value was not rewritten.
TEST_F(Uninstall, LeavesAnEntryInOtherLetterCase) {
  env.set_user_path("c:\\ffmpeg\\bin", RegistryType::sz);
  click_uninstall({true});

  EXPECT_EQ(run_log(),
            uninstall_log(kNoFolder, kNotInPath, {}) + report::analysis(report::not_installed()))
      << env.window.log_text(log_from);
  EXPECT_EQ(stored(env.user_path()), "REG_SZ c:\\ffmpeg\\bin");
  expect_status("Not Installed", StatusColour::red);
}

// A missing PATH value under an existing key counts as an empty PATH, not as a failure. The
// button's test meets the same missing value and treats it as no mention, without a warning.
TEST_F(Uninstall, NoPathValue) {
  put_ffmpeg();
  env.windows.delete_value(RegistryRoot::current_user, platform::kUserEnvironmentKey, "PATH");
  click_uninstall({true});

  EXPECT_EQ(run_log(), uninstall_log(kFolderDeleted, kPathEmpty, kSummaryFolder) +
                           report::analysis(report::not_installed()))
      << env.window.log_text(log_from);
  EXPECT_EQ(stored(env.user_path()), "(none)");
  EXPECT_EQ(env.console.lines(), std::vector<std::string>{}) << "the PATH test stays silent";
}

// Without the whole key the PATH step fails with the Windows message instead of reporting an empty
// PATH. The folder is deleted all the same, because a failed step does not undo or stop the other.
TEST_F(Uninstall, NoEnvironmentKey) {
  put_ffmpeg();
  env.windows.delete_key(RegistryRoot::current_user, platform::kUserEnvironmentKey);
  click_uninstall({true});

  EXPECT_EQ(run_log(),
            uninstall_log(kFolderDeleted,
                          {"[X] Failed to modify PATH: The system cannot find the file specified."},
                          kSummaryFolder) +
                report::analysis(report::not_installed()))
      << env.window.log_text(log_from);
  EXPECT_EQ(stored(env.user_path()), "(none)");
  EXPECT_FALSE(exists("C:\\ffmpeg"));
  EXPECT_EQ(env.console.lines(), std::vector<std::string>{}) << "the PATH test stays silent";
}

// Refused access is silent in the button's test, which takes it as no mention, but is reported by
// the PATH step. The folder alone makes the click ask and start.
TEST_F(Uninstall, RefusedAccessToTheEnvironmentKey) {
  put_ffmpeg();
  env.set_user_path("C:\\ffmpeg\\bin");
  env.windows.deny_read(RegistryRoot::current_user, platform::kUserEnvironmentKey);
  click_uninstall({true});

  EXPECT_EQ(run_log(),
            uninstall_log(kFolderDeleted, {"[X] Failed to modify PATH: Access is denied."},
                          kSummaryFolder) +
                report::analysis(report::not_installed()))
      << env.window.log_text(log_from);
  EXPECT_EQ(stored(env.user_path()), "REG_EXPAND_SZ C:\\ffmpeg\\bin");
  EXPECT_EQ(env.console.lines(), std::vector<std::string>{}) << "the PATH test stays silent";
}

// Info appears only when there is no folder, no mention of ffmpeg in the PATH and no location
// found by the analysis. The click then returns before any question.
TEST_F(Uninstall, NothingToDoShowsInfoAndStartsNothing) {
  env.set_user_path("C:\\Windows;C:\\Tools");
  click_and_expect_nothing_started();
  EXPECT_EQ(env.window.infos,
            (std::vector<std::pair<std::string, std::string>>{
                {"Info", "FFmpeg is not installed.\nNo uninstallation needed."}}));
  EXPECT_TRUE(env.window.questions.empty());
  EXPECT_EQ(stored(env.user_path()), "REG_EXPAND_SZ C:\\Windows;C:\\Tools");
}

TEST_F(Uninstall, AnyMentionOfFfmpegAsksAndNoChangesNothing) {
  // Another FFmpeg's folder is no entry of this tool's, but it counts for the question.
  env.set_user_path("D:\\Tools\\FFmpeg-6\\bin", RegistryType::sz);
  click_and_expect_nothing_started();  // answered No
  EXPECT_EQ(questions(), kAskedToUninstall);
  EXPECT_TRUE(env.window.infos.empty());
  EXPECT_EQ(stored(env.user_path()), "REG_SZ D:\\Tools\\FFmpeg-6\\bin");
}

TEST_F(Uninstall, AFileAtTheFolderPlaceIsNotDeleted) {
  env.put("C:\\ffmpeg", "not a folder");
  click_uninstall({true, true});

  EXPECT_EQ(run_log(),
            uninstall_log(
                kStructureWarning +
                    Lines{"[X] Failed to delete: delete C:\\ffmpeg: it is a file, not a folder"},
                kPathEmpty, {}) +
                report::analysis(report::not_installed()))
      << env.window.log_text(log_from);
  EXPECT_EQ(questions(), kAskedBoth);
  EXPECT_TRUE(exists("C:\\ffmpeg"));
}

// A running ffmpeg.exe that Windows names: the user is told to close it, and nothing is deleted.
TEST_F(Uninstall, AProgramHoldingTheFilesIsNamedAndNothingIsDeleted) {
  Machine run;
  run.put_ffmpeg();
  run.env.set_user_path("C:\\ffmpeg\\bin");
  run.env.windows.hold_open("C:\\ffmpeg\\bin\\ffmpeg.exe", true, {"FFmpeg", 5120});
  // Listed before the click, so that the count afterwards shows whether any file in bin went.
  const auto before = run.env.windows.files().list("C:\\ffmpeg\\bin");
  run.click_uninstall({true});
  // The PATH entry goes although the files stay, so the analysis that follows finds an
  // installation that is not configured.
  EXPECT_EQ(run.run_log(), uninstall_log({"[X] FFmpeg files are in use by: FFmpeg (process 5120)",
                                          "    Close it and click 'Uninstall' again."},
                                         kPathRemoved, kSummaryPath) +
                               report::analysis(report::found_not_configured(kVersion)))
      << run.env.window.log_text(run.log_from);
  EXPECT_EQ(run.env.windows.files().list("C:\\ffmpeg\\bin").size(), before.size());
}

TEST_F(Uninstall, ALinkInsideIsRemovedAsALink) {
  put_ffmpeg();
  const fs::path outside = env.dir.path() / "outside";
  fs::create_directories(outside / "keep");
  std::ofstream(outside / "keep" / "precious.txt") << "mine";
  // The link lies in the folder to be deleted and leads out of it. A deletion that followed it
  // would take precious.txt along.
  fs::create_directory_symlink(outside, env.windows.host_path("C:\\ffmpeg\\bin\\shared"));
  env.set_user_path("C:\\ffmpeg\\bin");
  click_uninstall({true});

  EXPECT_EQ(run_log(), uninstall_log(kFolderDeleted, kPathRemoved, kSummaryFolder + kSummaryPath) +
                           report::analysis(report::not_installed()))
      << env.window.log_text(log_from);
  EXPECT_FALSE(exists("C:\\ffmpeg"));
  EXPECT_TRUE(fs::exists(outside / "keep" / "precious.txt"));
}

TEST_F(Uninstall, TheFolderItselfALinkIsNotFollowed) {
  const fs::path outside = env.dir.path() / "outside";
  fs::create_directories(outside / "bin");
  std::ofstream(outside / "bin" / "ffmpeg.exe") << ffmpeg_script(kVersion);
  // Through this link C:\ffmpeg\bin\ffmpeg.exe can be reached, so the folder passes the structure
  // check. The target keeps its program, which is why the last analysis still reports a version.
  fs::create_directory_symlink(outside, env.windows.host_path("C:\\ffmpeg"));
  env.set_user_path("C:\\ffmpeg\\bin");
  click_uninstall({true});

  // The link looks like an installation, so nothing is asked; it still is no folder to delete.
  EXPECT_EQ(run_log(), uninstall_log({"[X] Failed to delete: delete C:\\ffmpeg: it is a symbolic "
                                      "link or junction, not a folder"},
                                     kPathRemoved, kSummaryPath) +
                           report::analysis(report::found_not_configured(kVersion)))
      << env.window.log_text(log_from);
  EXPECT_EQ(questions(), kAskedToUninstall);
  EXPECT_TRUE(fs::is_symlink(env.windows.host_path("C:\\ffmpeg")));
  EXPECT_TRUE(fs::exists(outside / "bin" / "ffmpeg.exe"));
}

TEST_F(Uninstall, APathValueThatIsNotText) {
  put_ffmpeg();
  env.set_user_path("", RegistryType::dword);
  click_uninstall({true});

  // The button's test stays silent only for a missing value or key and for refused access. A value
  // of the wrong type is another error and gives a warning on the console, and the PATH step then
  // logs the same reason.
  EXPECT_EQ(env.console.lines(),
            std::vector<std::string>{"Warning: Could not check PATH registry: the registry value "
                                     "PATH is not text (REG_DWORD)"});
  EXPECT_EQ(
      run_log(),
      uninstall_log(kFolderDeleted,
                    {"[X] Failed to modify PATH: the registry value PATH is not text (REG_DWORD)"},
                    kSummaryFolder) +
          report::analysis(report::not_installed()))
      << env.window.log_text(log_from);
  EXPECT_EQ(stored(env.user_path()), "REG_DWORD ");
}

TEST_F(Uninstall, AFailureOutsideTheStepsEndsTheRunQuietly) {
  put_ffmpeg();
  env.set_user_path("C:\\ffmpeg\\bin");
  // The window's requests fail once this line is logged, which is after both steps have done their
  // work.
  env.window.fail_requests_after = "[OK] System notified";
  click_uninstall({true});

  // The log stops where the failure struck; no analysis follows, the busy state still ends.
  const Lines full = uninstall_log(kFolderDeleted, kPathRemoved, kSummaryFolder + kSummaryPath);
  // The expected log is the full one cut just behind "[OK] System notified"; the + 1 keeps that
  // line itself.
  EXPECT_EQ(run_log(),
            Lines(full.begin(), std::find(full.begin(), full.end(), "[OK] System notified") + 1))
      << env.window.log_text(log_from);
  EXPECT_EQ(env.window.buttons_enabled_at_status.size(), 1u) << "only the first analysis";
  // Nothing is rolled back: the folder and the PATH entry were already gone when the failure
  // struck.
  EXPECT_FALSE(exists("C:\\ffmpeg"));
  EXPECT_EQ(stored(env.user_path()), "REG_EXPAND_SZ ");
}

}  // namespace
