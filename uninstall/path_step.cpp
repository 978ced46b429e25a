#include "uninstall/path_step.h"

#include <exception>

#include "platform/stored_text.h"
#include "platform/user_path.h"
#include "uninstall/path_removal.h"

namespace uninstall {

bool remove_from_user_path(platform::Registry& registry, const std::string& bin_path,
                           const std::function<void(const std::string&)>& log) {
  try {
    // Without the key there is nothing to edit; a value that cannot be read counts as empty.
    const std::string stored = platform::read_user_path(registry);
    // Windows reads the value only up to a NUL in it; what follows stays as it is.
    const platform::StoredText current = platform::split_at_nul(stored);
    if (current.used.empty()) {
      log("[X] PATH variable is empty");
      return false;
    }
    const auto removal = remove_path_entry(current.used, bin_path);
    if (removal.removed == 0) {
      log("[X] Not found in PATH: " + bin_path);
      return false;
    }
    platform::write_user_path(registry, platform::with_tail(removal.text, current));
    log("[OK] Removed: " + bin_path);
    return true;
  } catch (const std::exception& e) {
    log(std::string("[X] Failed to modify PATH: ") + e.what());
    return false;
  }
}

bool user_path_lists(platform::Registry& registry, const std::string& bin_path) {
  try {
    const std::string stored = platform::read_user_path(registry);
    const platform::StoredText current = platform::split_at_nul(stored);
    return remove_path_entry(current.used, bin_path).removed > 0;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace uninstall
