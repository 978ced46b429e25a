#include "tests/install/install_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/new_process_environment.h"
#include "platform/winpath.h"
#include "tests/install/unpack_fixture.h"
#include "tests/support/ffmpeg_script.h"
#include "tests/support/zip_writer.h"

namespace {

using platform::RegistryRoot;

}  // namespace

std::string test_ffmpeg_script() {
  return ffmpeg_script(std::string(kFFmpegVersionLine) + "\nbuilt with gcc 14");
}

void write_test_archive(const std::filesystem::path& path) {
  auto members = ffmpeg_members();
  for (auto& member : members) {
    if (member.name.ends_with("/bin/ffmpeg.exe")) member.data = test_ffmpeg_script();
  }
  zipfix::write_zip(path, members, install::MIN_ARCHIVE_BYTES);
}

InstallRun::InstallRun() {
  env.windows.set_free_space(100 * 1073741824ull);
  env.windows.offer_broadcast();
}

void InstallRun::put_ffmpeg(const std::string& folder) {
  env.put(platform::winpath::join(folder, "ffmpeg.exe"), test_ffmpeg_script());
}

Trovane& InstallRun::start(Trovane::Settings settings) {
  // The tool, started now, finds programs in the PATH that Windows builds from the Environment
  // keys as the test wrote them.
  env.windows.set_process_path(
      platform::new_process_path(env.windows.account().variables(), env.windows.registry()));

  app = &env.start(files, std::move(settings));
  const bool analysed =
      env.window.run_until([this] { return !env.window.buttons_enabled_at_status.empty(); });
  EXPECT_TRUE(analysed) << "the first analysis did not run";
  return *app;
}

void InstallRun::click_install(bool answer) {
  const std::size_t from = env.window.log.size();
  statuses_before_click_ = env.window.buttons_enabled_at_status.size();
  env.window.answers.push_back(answer);
  env.window.commands.install();
  EXPECT_TRUE(env.run_until_idle()) << "the busy state did not end";
  lines.assign(env.window.log.begin() + static_cast<std::ptrdiff_t>(from), env.window.log.end());
  // Whatever the end, the busy state is over: buttons back, progress stopped, and nothing left
  // queued (the fresh analysis ran before the busy state ended).
  env.window.run_pending();
  EXPECT_TRUE(env.window.buttons_enabled);
  EXPECT_FALSE(env.window.progress_running);
  EXPECT_EQ(env.window.log.size(), from + lines.size()) << "lines after the busy state ended";
}

std::optional<std::string> InstallRun::user_path() {
  if (const auto value = env.user_path()) return value->text;
  return std::nullopt;
}

std::optional<std::string> InstallRun::machine_path() {
  const auto value =
      env.windows.value(RegistryRoot::local_machine, platform::kMachineEnvironmentKey, "Path");
  if (value) return value->text;
  return std::nullopt;
}

bool InstallRun::exists(const std::string& windows_path) {
  return std::filesystem::exists(env.windows.host_path(windows_path));
}

std::string InstallRun::read(const std::string& windows_path) {
  std::ifstream in(env.windows.host_path(windows_path), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool InstallRun::analysed_again() const {
  const auto& statuses = env.window.buttons_enabled_at_status;
  if (statuses.size() == statuses_before_click_) return false;
  // The fresh report is written while the buttons are still disabled.
  EXPECT_EQ(statuses.size(), statuses_before_click_ + 1);
  EXPECT_FALSE(statuses.back()) << "the status was set after the busy state ended";
  return true;
}

std::string InstallRun::work_folder() {
  return platform::winpath::join(files.temp_folder(), "trovane");
}

Lines opening_lines(const std::string& target_line, const std::string& free_gb) {
  return report::banner("FFmpeg Installation") +
         Lines{target_line,
               "",
               "[*] Checking network connectivity...",
               "[OK] Network connection available",
               "",
               "[*] Checking disk space...",
               "[OK] Sufficient disk space: " + free_gb + " GB available",
               ""};
}

Lines download_lines() {
  return {"[*] Downloading FFmpeg... (may take several minutes)",
          "    Progress: 5.0 MB / 10.0 MB (50%)", "    Progress: 10.0 MB / 10.0 MB (100%)",
          "[OK] Download complete"};
}

Lines checksum_matched_lines() {
  return {"", "[*] Verifying SHA-256 checksum...", "[OK] SHA-256 matches the published checksum"};
}

Lines probe_failed_lines(const std::string& error) {
  return {"[*] Checking network connectivity...", "[X] Network connection failed",
          "    Error: " + error, "", "[*] Please check your internet connection and try again."};
}

Lines configure_lines(const Lines& outcome) {
  return Lines{"", "[*] Configuring PATH environment variable..."} + outcome;
}

Lines closing_lines(const std::string& bin_path, const std::string& sha256, bool path_changed,
                    const Lines& cleanup) {
  Lines open_console;
  if (path_changed) {
    open_console = {"    Command Prompt already open: set \"PATH=" + bin_path + ";%PATH%\"",
                    "    PowerShell already open: $env:Path = '" + bin_path + ";' + $env:Path"};
  }
  return Lines{"[*] Notifying system of environment changes...", "[OK] System notified"} +
         report::banner("Installation Complete") +
         Lines{"[*] FFmpeg location: " + bin_path + "\\ffmpeg.exe", "[*] SHA-256: " + sha256, "",
               "[*] Note: Open a new Command Prompt or PowerShell", "    to use FFmpeg."} +
         open_console + Lines{"", "[*] Cleaning up temporary files..."} + cleanup;
}
