#include "analysis/kept_aside.h"

#include <exception>
#include <string>
#include <vector>

#include "app/trovane.h"
#include "install/placement/placement_backup.h"

namespace analysis {

void report_kept_aside(Trovane& app) {
  std::vector<std::string> kept;
  try {
    kept = install::kept_folders(app.system().files, std::string(Trovane::DEFAULT_INSTALL_DIR));
  } catch (const std::exception&) {
    return;  // a folder that cannot be read: Install / Update reports it when it meets it
  }
  if (kept.empty()) return;
  app._log("");
  for (const auto& folder : kept) {
    app._log("[*] Files of yours kept aside by an earlier update: " + folder);
  }
}

}  // namespace analysis
