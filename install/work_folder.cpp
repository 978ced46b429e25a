#include "install/work_folder.h"

#include <exception>

#include "app/trovane.h"
#include "platform/winpath.h"

namespace install {
namespace {

constexpr const char* kWorkFolderName = "trovane";
constexpr const char* kCleaningUp = "[*] Cleaning up temporary files...";
constexpr const char* kCleanedUp = "[OK] Cleanup complete";

}  // namespace

std::string work_folder_path(platform::FileSystem& files) {
  return platform::winpath::join(files.temp_folder(), kWorkFolderName);
}

void recreate_work_folder(platform::FileSystem& files, const std::string& temp_dir) {
  if (files.exists(temp_dir)) files.remove_tree(temp_dir);
  files.create_directories(temp_dir);
}

void clean_up_work_folder(Trovane& app, const std::string& temp_dir) {
  app._log(kCleaningUp);
  try {
    app.system().files.remove_tree(temp_dir);
  } catch (const platform::Error& e) {
    const bool minor = e.kind() == platform::ErrorKind::not_found ||
                       e.kind() == platform::ErrorKind::access_denied;
    app._log(std::string(minor ? "[!] Cleanup warning: " : "[!] Cleanup failed: ") + e.what());
    return;
  } catch (const std::exception& e) {
    app._log(std::string("[!] Cleanup failed: ") + e.what());
    return;
  }
  app._log(kCleanedUp);
}

void discard_work_folder(Trovane& app, const std::string& temp_dir) {
  if (!app.system().files.exists(temp_dir)) return;
  app._log("");
  app._log(kCleaningUp);
  try {
    app.system().files.remove_tree(temp_dir);
  } catch (const std::exception&) {
    return;
  }
  app._log(kCleanedUp);
}

}  // namespace install
