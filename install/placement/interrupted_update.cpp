/*
 * Settles the backups that earlier placements left for a target folder, before a new run changes
 * it. A backup marked done is deleted; any other is undone, so that the files it holds return to
 * the target. Failures to search or to delete are logged as warnings and the run goes on. A failed
 * restore gives false, which stops the caller's run.
 */
#include "install/placement/interrupted_update.h"

#include <exception>
#include <vector>

#include "app/trovane.h"
#include "install/placement/placement_backup.h"
#include "platform/winpath.h"

namespace install {

bool restore_interrupted_update(Trovane& app, const std::string& target_dir) {
  platform::FileSystem& files = app.system().files;
  std::vector<PlacementBackup> left;
  try {
    left = PlacementBackup::find_left(files, target_dir);
  } catch (const std::exception& e) {
    // The placement meets the same folder soon and reports what is wrong with it.
    app._log(std::string("[WARNING] Could not look for the backup of an earlier update: ") +
             e.what());
    app._log("");
    return true;
  }
  for (PlacementBackup& backup : left) {
    if (backup.done()) {
      try {
        // Not undone: that would put the replaced files back over a completed update. A failed
        // deletion therefore leaves the installation usable.
        backup.discard();
        app._log("[!] Deleted the backup left by an earlier update: " + backup.folder());
      } catch (const std::exception& e) {
        app._log(std::string("[WARNING] Could not delete the backup left by an earlier update: ") +
                 e.what());
      }
      app._log("");
      continue;
    }
    app._log("[!] An earlier update did not finish; restoring the files it replaced from " +
             backup.folder());
    try {
      const Undone undone = backup.undo([&app](const std::string& line) { app._log(line); });
      for (const auto& name : undone.restored) {
        app._log("    Restored: " + platform::winpath::join(target_dir, name));
      }
      for (const auto& name : undone.removed) {
        app._log("    Removed unfinished: " + platform::winpath::join(target_dir, name));
      }
    } catch (const std::exception& e) {
      app._log(std::string("[X] Could not restore the earlier installation: ") + e.what());
      // The first failed restore ends the loop, leaving later backups untouched, and keeps new
      // files from being placed over a half-restored folder.
      return false;
    }
    app._log("[OK] Earlier installation restored");
    app._log("");
  }
  return true;
}

}  // namespace install
