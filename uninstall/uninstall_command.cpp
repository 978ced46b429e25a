// The "Uninstall" button: is there anything to remove, and does the user want it gone?
#include <exception>
#include <string>
#include <vector>

#include "app/trovane.h"
#include "install/placement/placement_backup.h"
#include "platform/stored_text.h"
#include "platform/winpath.h"

namespace {

// The user's files that an earlier update moved aside inside C:\ffmpeg go with the folder: the
// question says so, naming their folders.
std::string kept_aside_note(platform::FileSystem& files) {
  std::vector<std::string> kept;
  try {
    kept = install::kept_folders(files, std::string(Trovane::DEFAULT_INSTALL_DIR));
  } catch (const std::exception&) {
  }
  if (kept.empty()) return {};
  std::string names;
  for (const auto& folder : kept) names += (names.empty() ? "" : ", ") + folder;
  return "It also holds files of yours that an earlier update kept aside: " + names +
         "; they will be deleted too.\n\n";
}

}  // namespace

void Trovane::_on_uninstall_click() {
  if (is_processing) return;

  // Both tests run, so the PATH is read even when the folder is there.
  const bool has_folder = system_.files.exists(std::string(DEFAULT_INSTALL_DIR));
  const bool has_path = _check_ffmpeg_path_in_registry();
  if (!has_folder && !has_path && found_locations.empty()) {
    root.show_info("Info", "FFmpeg is not installed.\nNo uninstallation needed.");
    return;
  }

  if (!root.ask_yes_no("Confirm Uninstall",
                       "The following will be removed:\n"
                       "  - C:\\ffmpeg folder (if exists)\n"
                       "  - FFmpeg path from user PATH\n\n" +
                           kept_aside_note(system_.files) + "Do you want to proceed?")) {
    return;
  }
  _start_processing(&Trovane::_uninstall_ffmpeg);
}

bool Trovane::_check_ffmpeg_path_in_registry() {
  try {
    const auto value = system_.registry.read(platform::RegistryRoot::current_user,
                                             platform::kUserEnvironmentKey, "PATH");
    // Any mention counts, as stored: another FFmpeg's folder or a %VAR% name holding the word.
    const std::string text = platform::text_of(value, "PATH");
    return platform::winpath::to_lower(platform::split_at_nul(text).used).find("ffmpeg") !=
           std::string::npos;
  } catch (const platform::Error& e) {
    // A new account may have no PATH value, or no Environment key at all: nothing to report.
    if (e.kind() == platform::ErrorKind::not_found ||
        e.kind() == platform::ErrorKind::access_denied) {
      return false;
    }
    _warn(std::string("Could not check PATH registry: ") + e.what());
  } catch (const std::exception& e) {
    _warn(std::string("Could not check PATH registry: ") + e.what());
  }
  return false;
}
