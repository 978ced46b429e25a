// At start, before the first analysis: what an uninstall moved aside and could not delete (a file
// still held, a kill or a power cut between its two steps) is deleted now.
#include <exception>
#include <string>

#include "app/trovane.h"
#include "uninstall/folder_removal.h"

void Trovane::_remove_uninstall_leftovers() {
  std::vector<std::string> leftovers;
  try {
    leftovers = uninstall::removal_leftovers(system_.files, std::string(DEFAULT_INSTALL_DIR));
  } catch (const std::exception&) {
    return;  // the drive's root cannot be listed: nothing of ours can be found there either
  }
  for (const std::string& leftover : leftovers) {
    // No waiting here: the window is not up yet. A file still held goes next time.
    if (uninstall::remove_moved_folder(system_.files, leftover, std::chrono::milliseconds(0),
                                       [this](const std::string& line) { _log(line); })) {
      _log("[*] Removed what an earlier uninstall left: " + leftover);
    }
  }
}
