#include "analysis/unfinished_update.h"

#include <exception>

#include "app/trovane.h"
#include "install/placement/placement_backup.h"

namespace analysis {

void report_unfinished_update(Trovane& app) {
  bool unfinished = false;
  try {
    unfinished = install::PlacementBackup::unfinished_left(
        app.system().files, std::string(Trovane::DEFAULT_INSTALL_DIR));
  } catch (const std::exception&) {
    // A folder that cannot be read: Install / Update reports it when it meets it.
  }
  if (!unfinished) return;
  app._log("");
  app._log(
      "[!] An earlier update did not finish: click 'Install / Update' to put the earlier files "
      "back");
}

}  // namespace analysis
