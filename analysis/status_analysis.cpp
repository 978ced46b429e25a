// The status analysis: where FFmpeg is, whether this tool manages it, and its version.
#include <exception>
#include <string>

#include "analysis/kept_aside.h"
#include "analysis/search_entries.h"
#include "analysis/unfinished_update.h"
#include "analysis/version_line.h"
#include "app/banner.h"
#include "app/trovane.h"
#include "platform/stored_text.h"
#include "platform/winpath.h"

namespace wp = platform::winpath;

namespace {

constexpr const char* kProgramFile = "ffmpeg.exe";

}  // namespace

void Trovane::_analyze_status() {
  log_banner(*this, "FFmpeg Status Analysis");

  ffmpeg_path.reset();
  ffmpeg_version.reset();
  path_configured = false;
  found_locations.clear();
  external_ffmpeg_path.reset();

  _log("[*] Checking PATH...");
  const auto path_result = _check_ffmpeg_in_path();
  // The copy that the report names, which a new console should run too.
  std::optional<std::string> reported = path_result;
  const std::string managed_bin = wp::join(DEFAULT_INSTALL_DIR, "bin");

  // Each probe runs the file that the report shows, by its full path: the bare name would
  // reach whatever copy the tool's own start-up environment finds, or none right after a
  // first install.
  if (path_result) {
    // Compared as text: a copy reached through "C:/ffmpeg/bin" counts as another copy.
    if (wp::equals_ignore_case(wp::folder_of(*path_result), managed_bin)) {
      ffmpeg_path = path_result;
      path_configured = true;
      _log("[OK] FFmpeg found in PATH");
      _log("    Location: " + *path_result);
      ffmpeg_version = _get_ffmpeg_version(*path_result);
      if (ffmpeg_version) _log("    " + *ffmpeg_version);
      root.set_status("Installed (Ready)", StatusColour::green);
      _log("");
      _log("[Assessment] FFmpeg is properly installed.");
      _log("  - You can continue using as is");
      _log("  - Or update to the latest version");
    } else {
      external_ffmpeg_path = path_result;
      _log("[*] FFmpeg found in PATH");
      _log("    Location: " + *path_result);
      ffmpeg_version = _get_ffmpeg_version(*path_result);
      if (ffmpeg_version) _log("    " + *ffmpeg_version);
      _log("");
      _log("[!] This installation is NOT at C:\\ffmpeg");
      _log("[!] This tool only manages C:\\ffmpeg installations");
      root.set_status("External Installation", StatusColour::orange);
      _log("");
      _log("[Assessment] FFmpeg installed, but not managed by this tool.");
      _log("  - Click 'Install / Update' to install at C:\\ffmpeg");
    }
  } else {
    _log("[X] FFmpeg not found in PATH");
    _log("");
    _log("[*] Checking default installation directory...");
    const auto default_location = _check_default_install_location();
    const std::string bin_line = "    " + std::string(DEFAULT_INSTALL_DIR) + "\\bin ... ";
    _log(bin_line + (default_location ? "Found" : "Not found"));
    _log("");
    if (default_location) {
      found_locations = {*default_location};
      reported = wp::join(*default_location, kProgramFile);
      root.set_status("Found (PATH not configured)", StatusColour::orange);
      ffmpeg_version = _get_ffmpeg_version(reported);
      if (ffmpeg_version) {
        _log("[*] Version: " + *ffmpeg_version);
        _log("");
      }
      _log("[Assessment] FFmpeg found at C:\\ffmpeg but PATH is not configured.");
      _log("  - Click 'Install / Update' to configure PATH");
    } else {
      root.set_status("Not Installed", StatusColour::red);
      _log("[Assessment] FFmpeg not found.");
      _log("  - Click 'Install / Update' to install");
    }
  }

  _report_new_console(reported);
  analysis::report_unfinished_update(*this);
  analysis::report_kept_aside(*this);

  _log("");
  _log("Analysis complete.");
}

std::vector<std::string> Trovane::_get_path_from_registry() {
  struct Source {
    platform::RegistryRoot root;
    const char* key;
  };
  static constexpr Source kSources[] = {
      {platform::RegistryRoot::current_user, platform::kUserEnvironmentKey},
      {platform::RegistryRoot::local_machine, platform::kMachineEnvironmentKey},
  };
  std::vector<std::string> entries;
  for (const auto& source : kSources) {
    try {
      const auto value = system_.registry.read(source.root, source.key, "Path");
      // Windows reads the value only up to a NUL that it may hold.
      const auto source_entries =
          analysis::search_entries(platform::split_at_nul(platform::text_of(value, "Path")).used);
      entries.insert(entries.end(), source_entries.begin(), source_entries.end());
    } catch (const std::exception&) {
      // A source that cannot be read (missing, refused, not text) simply adds no folders.
    }
  }
  return entries;
}

std::optional<std::string> Trovane::_check_ffmpeg_in_path() {
  for (const auto& entry : _get_path_from_registry()) {
    auto candidate = wp::join(entry, kProgramFile);
    if (system_.files.exists(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> Trovane::_check_default_install_location() {
  auto bin = wp::join(DEFAULT_INSTALL_DIR, "bin");
  if (system_.files.exists(wp::join(bin, kProgramFile))) return bin;
  return std::nullopt;
}

std::optional<std::string> Trovane::_get_ffmpeg_version(
    const std::optional<std::string>& ffmpeg_path) {
  try {
    const auto result = _run_command({ffmpeg_path.value_or("ffmpeg"), "-version"});
    if (result.exit_code != 0 || result.out.empty()) return std::nullopt;
    return analysis::find_version_line(result.out);
  } catch (const std::exception& e) {
    _warn(std::string("Could not get FFmpeg version: ") + e.what());
    return std::nullopt;
  }
}

platform::ProcessResult Trovane::_run_command(const std::vector<std::string>& cmd) {
  try {
    return system_.processes.run(cmd, settings_.command_timeout);
  } catch (const std::exception& e) {
    return {-1, "", e.what()};
  }
}
