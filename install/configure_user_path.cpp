// Putting the bin folder on the user PATH, after dropping the folder of an FFmpeg that the user
// chose to replace.
#include <exception>
#include <string>

#include "app/trovane.h"
#include "install/user_path_edit.h"
#include "platform/user_path.h"
#include "platform/winpath.h"

namespace {

void log_too_long(Trovane& app, const install::UserPathEdit& edit) {
  app._log("[X] Cannot add to PATH: Environment variable too long");
  app._log("    Current PATH length: " + std::to_string(edit.current_length) + " characters");
  app._log("    New PATH would be: " + std::to_string(edit.new_length) + " characters");
  app._log("    Windows limit: " + std::to_string(install::kMaxPathLength) + " characters");
  app._log("[WARNING] FFmpeg installed but not added to PATH");
  app._log("    You will need to add it manually or clean up your PATH");
}

}  // namespace

void Trovane::_configure_user_path(const std::string& bin_path) {
  _log("[*] Configuring PATH environment variable...");
  try {
    const std::string user_path = platform::read_user_path(system().registry);

    std::optional<std::string> external_dir;
    if (external_ffmpeg_path) external_dir = platform::winpath::parent(*external_ffmpeg_path);
    const install::UserPathEdit edit =
        install::plan_user_path_edit(user_path, bin_path, external_dir);
    if (external_dir) {
      _log("[*] Removing external FFmpeg from PATH: " + *external_dir);
      _log("[OK] External path removed");
    }

    // An overlong text is no failure of the run: the install stands, only the entry is missing.
    if (edit.too_long) log_too_long(*this, edit);
    if (edit.write) platform::write_user_path(system().registry, *edit.write);
    if (!edit.too_long) _log(edit.listed ? "[OK] PATH already configured" : "[OK] PATH configured");
  } catch (const std::exception& e) {
    _log(std::string("[WARNING] PATH configuration failed: ") + e.what());
  } catch (...) {
    _log("[WARNING] PATH configuration failed: unknown error");
  }
}
