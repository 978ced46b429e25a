#include "install/path/user_path_step.h"

#include <algorithm>
#include <exception>

#include "install/path/user_path_edit.h"
#include "platform/path_list.h"
#include "platform/registry.h"
#include "platform/stored_text.h"
#include "platform/user_path.h"
#include "platform/winpath.h"

namespace install {
namespace {

void log_too_long(const std::function<void(const std::string&)>& log, const UserPathEdit& edit) {
  log("[X] Cannot add to PATH: Environment variable too long");
  log("    Current PATH length: " + std::to_string(edit.current_length) + " characters");
  log("    New PATH would be: " + std::to_string(edit.new_length) + " characters");
  log("    Windows limit: " + std::to_string(kMaxPathLength) + " characters");
  log("[WARNING] FFmpeg installed but not added to PATH");
  log("    You will need to add it manually or clean up your PATH");
}

// Whether an entry of the machine PATH, as stored, leads to `file`. A value that cannot be read
// leads nowhere: the step then says nothing about it.
bool on_machine_path(platform::Registry& registry, const std::string& file) {
  try {
    const auto value = registry.read(platform::RegistryRoot::local_machine,
                                     platform::kMachineEnvironmentKey, "Path");
    const auto entries =
        platform::path_list::split(platform::split_at_nul(platform::text_of(value, "Path")).used);
    return std::any_of(entries.begin(), entries.end(), [&](const std::string& entry) {
      return platform::winpath::leads_to(entry, file);
    });
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool configure_user_path(platform::Registry& registry, const std::string& bin_path,
                         const std::optional<std::string>& external_ffmpeg_path,
                         const std::function<void(const std::string&)>& log) {
  log("[*] Configuring PATH environment variable...");
  bool changed = false;
  try {
    const std::string stored = platform::read_user_path(registry);
    // Windows reads the value only up to a NUL in it: the edit works there, and what follows the
    // NUL is written back unchanged after it.
    const platform::StoredText user_path = platform::split_at_nul(stored);
    const UserPathEdit edit = plan_user_path_edit(user_path.used, bin_path, external_ffmpeg_path);
    if (external_ffmpeg_path) {
      const std::string external_dir = platform::winpath::parent(*external_ffmpeg_path);
      log("[*] Removing external FFmpeg from PATH: " + external_dir);
      log("[OK] External path removed");
      // Only the user PATH is edited; a new console's PATH starts with the machine's.
      if (on_machine_path(registry, *external_ffmpeg_path)) {
        log("    " + external_dir +
            " is on the machine PATH, which the tool does not change: a new Command Prompt "
            "still runs " +
            *external_ffmpeg_path + " first.");
      }
    }

    // An overlong text is no failure of the run: the install stands, only the entry is missing.
    if (edit.too_long) log_too_long(log, edit);
    if (edit.write) {
      platform::write_user_path(registry, platform::with_tail(*edit.write, user_path));
      changed = true;
    }
    if (!edit.too_long) log(edit.listed ? "[OK] PATH already configured" : "[OK] PATH configured");
  } catch (const std::exception& e) {
    log(std::string("[WARNING] PATH configuration failed: ") + e.what());
  } catch (...) {
    log("[WARNING] PATH configuration failed: unknown error");
  }
  return changed;
}

}  // namespace install
