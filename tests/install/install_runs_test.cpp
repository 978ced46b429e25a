// Install / Update runs that go all the way: the archive comes from the HTTPS test server on
// 127.0.0.1, its ffmpeg.exe is a script that the fresh analysis really runs, and each case checks
// the whole log, the user PATH, the files and the status line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "install/download/republish.h"
#include "platform/error.h"
#include "tests/install/install_run.h"
#include "tests/install/unpack_fixture.h"
#include "tests/support/ffmpeg_script.h"
#include "tests/support/https_server.h"
#include "tests/support/published_checksums.h"

namespace {

using platform::ErrorKind;

const std::string kBin = "C:\\ffmpeg\\bin";
const std::string kProgram = "C:\\ffmpeg\\bin\\ffmpeg.exe";
const Version kVersion = kFFmpegVersionLine;
const Lines kRemoval = {"[*] Removing external FFmpeg from PATH: C:\\tools\\ffmpeg",
                        "[OK] External path removed"};

struct Case {
  const char* name;
  std::function<void(InstallRun&)> setup;
  std::string question_title;
  Lines opening;     // from the banner to the empty line before the download
  Lines configured;  // after "[*] Configuring PATH environment variable..."
  std::string bin_path;
  Lines cleanup;   // "{work}" stands for the work folder
  Lines analysis;  // the fresh report
  std::optional<std::string> user_path;
  std::string status;
  std::string question_text = "";  // checked when given
};

class InstallRuns : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<HttpsServer>();
    const auto root = server_->serve_root();
    write_test_archive(root / "ffmpeg.zip");
    write_checksum_list(root, {"ffmpeg.zip"});
    sha256_ = file_sha256(root / "ffmpeg.zip");
  }
  static void TearDownTestSuite() { server_.reset(); }

  static Trovane::Settings settings() {
    Trovane::Settings settings = EmulatedApp::test_settings();
    settings.download_url = server_->url("/files/ffmpeg.zip");
    settings.checksum_url = server_->url("/files/checksums.sha256");
    settings.ca_bundle = server_->ca_file();
    return settings;
  }

  static void check(const Case& c) {
    SCOPED_TRACE(c.name);
    InstallRun run;
    run.env.set_user_path("D:\\bin");
    if (c.setup) c.setup(run);
    const std::string machine_path = *run.machine_path();
    const std::optional<std::string> user_path_before = run.user_path();
    run.start(settings());
    run.click_install();

    Lines cleanup = c.cleanup;
    for (auto& line : cleanup) {
      if (const auto at = line.find("{work}"); at != std::string::npos) {
        line.replace(at, 6, run.work_folder());
      }
    }
    ASSERT_EQ(run.env.window.questions.size(), 1u);
    EXPECT_EQ(run.env.window.questions[0].title, c.question_title);
    if (!c.question_text.empty()) {
      EXPECT_EQ(run.env.window.questions[0].text, c.question_text);
    }
    EXPECT_EQ(run.lines,
              (c.opening + download_lines() + checksum_matched_lines() + completed_lines() +
               configure_lines(c.configured) +
               closing_lines(c.bin_path, sha256_, c.user_path != user_path_before, cleanup) +
               report::analysis(c.analysis)))
        << run.env.window.log_text();

    EXPECT_EQ(run.user_path(), c.user_path);
    EXPECT_EQ(*run.machine_path(), machine_path);
    EXPECT_EQ(run.read(kProgram), test_ffmpeg_script());
    EXPECT_EQ(run.read("C:\\ffmpeg\\LICENSE.txt"), "GPL v3");
    EXPECT_EQ(run.exists(run.work_folder()), c.cleanup != Lines{"[OK] Cleanup complete"});
    EXPECT_EQ(run.env.windows.broadcasts().size(), 1u);
    EXPECT_TRUE(run.analysed_again());
    EXPECT_EQ(run.env.window.status_text, c.status);
    const auto attempts = run.env.network.attempts();
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].host, "localhost");
    EXPECT_EQ(attempts[0].port, 443);
  }

  static std::unique_ptr<HttpsServer> server_;
  static std::string sha256_;  // of the served archive
};

std::unique_ptr<HttpsServer> InstallRuns::server_;
std::string InstallRuns::sha256_;

const Lines kNewTarget = opening_lines("[*] Installation target: C:\\ffmpeg");

TEST_F(InstallRuns, NewMachinesAndUpdates) {
  const Case cases[] = {
      {"new machine, exactly 0.5 GB free",
       [](InstallRun& run) { run.env.windows.set_free_space(1073741824 / 2); },
       "Confirm",
       opening_lines("[*] Installation target: C:\\ffmpeg", "0.5"),
       {"[OK] PATH configured"},
       kBin,
       {"[OK] Cleanup complete"},
       // The tool's own PATH is the one it started with, yet the report shows the new copy's
       // version: the probe runs the file it names.
       report::installed(kProgram, kVersion),
       "D:\\bin;" + kBin,
       "Installed (Ready)"},
      {"update of the copy on the PATH, written in other letters",
       [](InstallRun& run) {
         run.env.set_user_path("D:\\bin;c:\\FFMPEG\\bin");
         run.put_ffmpeg(kBin);
         run.env.put("C:\\ffmpeg\\bin\\old.dll", "kept");
       },
       "Confirm",
       opening_lines("[*] Update target: c:\\FFMPEG"),
       {"[OK] PATH already configured"},
       "c:\\FFMPEG\\bin",
       {"[OK] Cleanup complete"},
       report::installed("c:\\FFMPEG\\bin\\ffmpeg.exe", kVersion),
       "D:\\bin;c:\\FFMPEG\\bin",
       "Installed (Ready)"},
      {"managed copy not on the PATH",
       [](InstallRun& run) { run.put_ffmpeg(kBin); },
       "Confirm",
       opening_lines("[*] Found FFmpeg at: C:\\ffmpeg"),
       {"[OK] PATH configured"},
       kBin,
       {"[OK] Cleanup complete"},
       report::installed(kProgram, kVersion),
       "D:\\bin;" + kBin,
       "Installed (Ready)"},
      {"bin folder only in the machine PATH",
       [](InstallRun& run) {
         run.env.set_machine_path("C:\\Windows\\system32;" + kBin);
         run.put_ffmpeg(kBin);
       },
       "Confirm",
       opening_lines("[*] Update target: C:\\ffmpeg"),
       {"[OK] PATH configured"},
       kBin,
       {"[OK] Cleanup complete"},
       report::installed(kProgram, kVersion),
       "D:\\bin;" + kBin,
       "Installed (Ready)"},
      // Its folder leaves the user PATH, listed twice or not; the copy itself stays.
      {"external installation replaced",
       [](InstallRun& run) {
         run.env.set_user_path("C:\\tools\\ffmpeg;D:\\bin; c:\\TOOLS\\ffmpeg ");
         run.put_ffmpeg("C:\\tools\\ffmpeg");
       },
       "External Installation Found",
       kNewTarget,
       kRemoval + Lines{"[OK] PATH configured"},
       kBin,
       {"[OK] Cleanup complete"},
       report::installed(kProgram, kVersion),
       "D:\\bin;" + kBin,
       "Installed (Ready)"},
      // A DLL gone from the bin folder (antivirus quarantine, half an uninstall): the question
      // offers the repair, and the new files start.
      {"a managed copy that does not start is repaired",
       [](InstallRun& run) {
         run.env.set_user_path("D:\\bin;" + kBin);
         run.env.put(kProgram, ffmpeg_script_importing("avcodec-62.dll", "ffmpeg version 8.0"));
       },
       "Confirm",
       opening_lines("[*] Update target: C:\\ffmpeg"),
       {"[OK] PATH already configured"},
       kBin,
       {"[OK] Cleanup complete"},
       report::installed(kProgram, kVersion),
       "D:\\bin;" + kBin,
       "Installed (Ready)",
       "FFmpeg is installed but does not start.\nDo you want to repair it by installing the latest "
       "version?"},
      // The machine PATH is not the tool's to change: the step says that a new console still
      // runs the machine's copy first, and the fresh report shows it with its version and the
      // way out.
      {"a copy on the machine PATH shadows the new one",
       [](InstallRun& run) {
         run.env.set_machine_path("C:\\Windows\\system32;C:\\Tools");
         run.put_ffmpeg("C:\\Tools");
       },
       "External Installation Found",
       kNewTarget,
       Lines{"[*] Removing external FFmpeg from PATH: C:\\Tools", "[OK] External path removed",
             "    C:\\Tools is on the machine PATH, which the tool does not change: a new Command "
             "Prompt still runs C:\\Tools\\ffmpeg.exe first.",
             "[OK] PATH configured"},
       kBin,
       {"[OK] Cleanup complete"},
       report::another_copy_first(
           kProgram, kVersion,
           report::shadowed("C:\\Tools\\ffmpeg.exe", "the machine PATH comes before the user PATH",
                            kVersion),
           report::remove_from_machine_path("C:\\Tools")),
       "D:\\bin;" + kBin,
       "Installed (Another copy runs first)"},
  };
  for (const auto& c : cases) check(c);
}

TEST_F(InstallRuns, StepsThatOnlyWarn) {
  const Lines not_configured = report::found_not_configured(kVersion);
  const std::string long_path = "D:\\bin;" + std::string(32754 - 7, 'a');  // + bin: 32768
  const Case cases[] = {
      {"network and free space that cannot be checked",
       [](InstallRun& run) {
         run.env.network.outcome = [](const std::string&) {
           throw std::runtime_error("the probe broke");
         };
         run.env.windows.fail_free_space(
             platform::Error(ErrorKind::other, "The device is not ready."));
       },
       "Confirm",
       report::banner("FFmpeg Installation") +
           Lines{"[*] Installation target: C:\\ffmpeg", "", "[*] Checking network connectivity...",
                 "[WARNING] Could not verify network connection: the probe broke",
                 "[*] Continuing anyway...", "", "[*] Checking disk space...",
                 "[WARNING] Could not check disk space: The device is not ready.",
                 "[*] Continuing anyway...", ""},
       {"[OK] PATH configured"},
       kBin,
       {"[OK] Cleanup complete"},
       report::installed(kProgram, kVersion),
       "D:\\bin;" + kBin,
       "Installed (Ready)"},
      {"PATH too long",
       [&](InstallRun& run) { run.env.set_user_path(long_path); },
       "Confirm",
       kNewTarget,
       {"[X] Cannot add to PATH: Environment variable too long",
        "    Current PATH length: 32754 characters", "    New PATH would be: 32768 characters",
        "    Windows limit: 32767 characters", "[WARNING] FFmpeg installed but not added to PATH",
        "    You will need to add it manually or clean up your PATH"},
       kBin,
       {"[OK] Cleanup complete"},
       not_configured,
       long_path,
       "Found (PATH not configured)"},
      {"PATH write refused",
       [](InstallRun& run) {
         run.env.windows.deny_write(platform::RegistryRoot::current_user,
                                    platform::kUserEnvironmentKey);
       },
       "Confirm",
       kNewTarget,
       {"[WARNING] PATH configuration failed: Access is denied."},
       kBin,
       {"[OK] Cleanup complete"},
       not_configured,
       "D:\\bin",
       "Found (PATH not configured)"},
      {"cleanup refused: a file held open",
       [](InstallRun& run) {
         run.files.before = [&run](const std::string& operation, const std::string& path) {
           if (operation == "remove_tree" && path == run.work_folder()) {
             run.env.windows.hold_open(run.work_folder() + "\\ffmpeg.zip");
           }
         };
       },
       "Confirm",
       kNewTarget,
       {"[OK] PATH configured"},
       kBin,
       {"[!] Cleanup warning: delete {work}\\ffmpeg.zip: The process cannot access the file "
        "because it is being used by another process."},
       report::installed(kProgram, kVersion),
       "D:\\bin;" + kBin,
       "Installed (Ready)"},
      {"cleanup failing otherwise",
       [](InstallRun& run) {
         run.files.before = fail_on("remove_tree", run.work_folder(), ErrorKind::other,
                                    "The device is not ready.");
       },
       "Confirm",
       kNewTarget,
       {"[OK] PATH configured"},
       kBin,
       {"[!] Cleanup failed: The device is not ready."},
       report::installed(kProgram, kVersion),
       "D:\\bin;" + kBin,
       "Installed (Ready)"},
  };
  for (const auto& c : cases) check(c);
}

// A work folder left by an earlier run is gone before the new archive is written, and a link in
// it was removed as a link.
TEST_F(InstallRuns, LeftoverWorkFolderDeletedBeforeTheDownload) {
  InstallRun run;
  const std::string leftover = run.work_folder() + "\\ffmpeg-old\\bin\\ffmpeg.exe";
  run.env.put(run.work_folder() + "\\ffmpeg.zip", "half an archive");
  run.env.put(leftover, "old");
  // A link inside goes as a link: what it points to stays.
  run.env.put("C:\\precious\\keep.txt", "mine");
  std::filesystem::create_directory_symlink(
      run.env.windows.host_path("C:\\precious"),
      run.env.windows.host_path(run.work_folder() + "\\link"));
  std::optional<bool> leftover_at_download;
  run.files.before = [&](const std::string& operation, const std::string& path) {
    if (operation == "create_file" && path == run.work_folder() + "\\ffmpeg.zip") {
      leftover_at_download = run.exists(leftover);
    }
  };
  run.start(settings());
  run.click_install();
  EXPECT_EQ(leftover_at_download, false) << run.env.window.log_text();
  EXPECT_EQ(run.lines,
            (kNewTarget + download_lines() + checksum_matched_lines() + completed_lines() +
             configure_lines({"[OK] PATH configured"}) + closing_lines(kBin, sha256_, true) +
             report::analysis(report::installed(kProgram, kVersion))))
      << run.env.window.log_text();
  EXPECT_FALSE(run.exists(run.work_folder()));
  EXPECT_EQ(run.read("C:\\precious\\keep.txt"), "mine");
}

// A download that is not the published file stops the run before anything is placed: the copy
// in use, the PATH and the environment stay as they were.
TEST_F(InstallRuns, ChecksumMismatchInstallsNothing) {
  const std::string digest = sha256_hex("another build");
  std::ofstream(server_->serve_root() / "wrong.sha256") << digest << "  ffmpeg.zip\n";
  InstallRun run;
  const std::string old_build = ffmpeg_script("ffmpeg version n7.1-old");
  run.env.set_user_path("D:\\bin;" + kBin);
  run.env.put(kProgram, old_build);
  run.env.put("C:\\ffmpeg\\bin\\avcodec-61.dll", "old library");
  Trovane::Settings settings = InstallRuns::settings();
  settings.checksum_url = server_->url("/files/wrong.sha256");
  run.start(settings);
  run.click_install();

  // The list fetched again after one wait is the same, and so is the archive: reported then.
  const Lines mismatch = {"", "[*] Verifying SHA-256 checksum...",
                          install::republish_line(run.app->settings().republish_wait),
                          "[X] SHA-256 mismatch: the download is not the published file",
                          "    Expected: " + digest, "    Received: " + sha256_};
  EXPECT_EQ(run.lines, opening_lines("[*] Update target: C:\\ffmpeg") + download_lines() + mismatch)
      << run.env.window.log_text();
  EXPECT_EQ(run.read(kProgram), old_build);
  EXPECT_EQ(run.read("C:\\ffmpeg\\bin\\avcodec-61.dll"), "old library");
  EXPECT_FALSE(run.exists("C:\\ffmpeg\\LICENSE.txt"));
  EXPECT_EQ(run.user_path(), "D:\\bin;" + kBin);
  EXPECT_TRUE(run.env.windows.broadcasts().empty());
  EXPECT_FALSE(run.analysed_again());
  // The archive is gone; the work folder stays for the next install to clear.
  EXPECT_TRUE(run.exists(run.work_folder()));
  EXPECT_FALSE(run.exists(run.work_folder() + "\\ffmpeg.zip"));
}

// Without a list the install goes on and completes, its report still giving the digest.
TEST_F(InstallRuns, NoPublishedChecksumStillInstalls) {
  InstallRun run;
  run.env.set_user_path("D:\\bin");
  Trovane::Settings settings = InstallRuns::settings();
  settings.checksum_url = server_->url("/files/no-such-list.sha256");
  run.start(settings);
  run.click_install();
  // The list is asked for again through the publisher's republish window first.
  const Lines retries(3, install::republish_line(run.app->settings().republish_wait));
  EXPECT_EQ(run.lines, (kNewTarget + retries + download_lines() +
                        Lines{"", "[*] Verifying SHA-256 checksum...",
                              "[WARNING] No published checksum: HTTP Error 404: Not Found"} +
                        completed_lines() + configure_lines({"[OK] PATH configured"}) +
                        closing_lines(kBin, sha256_, true) +
                        report::analysis(report::installed(kProgram, kVersion))))
      << run.env.window.log_text();
  EXPECT_EQ(run.read(kProgram), test_ffmpeg_script());
  EXPECT_EQ(run.user_path(), "D:\\bin;" + kBin);
}

}  // namespace

namespace {

// An update killed after it had set the old bin folder aside: the next Install / Update puts it
// back before anything else, says so, and then installs as usual.
TEST_F(InstallRuns, ABackupLeftByAKilledUpdateIsRestoredFirst) {
  InstallRun run;
  run.env.put("C:\\ffmpeg\\.trovane-backup\\old\\bin\\ffmpeg.exe", "the earlier ffmpeg");
  run.env.put("C:\\ffmpeg\\LICENSE.txt", "half of a new licence");
  run.env.put("C:\\ffmpeg\\.trovane-backup\\undo.txt",
              "Trovane placement backup\nreplaced bin\nadded LICENSE.txt\nend\nplaced " +
                  run.env.windows.files().identity("C:\\ffmpeg\\LICENSE.txt") + " LICENSE.txt\n");
  std::optional<std::string> bin_at_download;
  run.files.before = [&](const std::string& operation, const std::string& path) {
    if (operation == "create_file" && path == run.work_folder() + "\\ffmpeg.zip") {
      bin_at_download = run.read(kProgram);
    }
  };
  run.start(settings());
  run.click_install();

  Lines opening = kNewTarget;
  const Lines restored = {
      "[!] An earlier update did not finish; restoring the files it replaced from "
      "C:\\ffmpeg\\.trovane-backup",
      "    Restored: C:\\ffmpeg\\bin", "    Removed unfinished: C:\\ffmpeg\\LICENSE.txt",
      "[OK] Earlier installation restored", ""};
  opening.insert(opening.begin() + static_cast<std::ptrdiff_t>(report::banner("").size()) + 2,
                 restored.begin(), restored.end());
  EXPECT_EQ(run.lines,
            (opening + download_lines() + checksum_matched_lines() + completed_lines() +
             configure_lines({"[OK] PATH configured"}) + closing_lines(kBin, sha256_, true) +
             report::analysis(report::installed(kProgram, kVersion))))
      << run.env.window.log_text();
  EXPECT_EQ(bin_at_download, "the earlier ffmpeg");
  EXPECT_FALSE(run.exists("C:\\ffmpeg\\.trovane-backup"));
}

}  // namespace
