/*
 * Sets up, claims and clears away the program's folder for temporary files. Its name is fixed, so
 * separate runs meet in the same place, and a file kept open inside it tells a running copy's
 * folder from one left behind. The claim has to come after recreate_work_folder, which deletes
 * everything in the folder, an older claim file included. remove_stale_work_folder tests that
 * claim before it deletes anything else.
 */
#include "install/work_folder.h"

#include <exception>

#include "app/trovane.h"
#include "platform/winpath.h"

namespace install {
namespace {

constexpr const char* kWorkFolderName = "trovane";
constexpr const char* kClaimName = "in-use";
constexpr const char* kCleaningUp = "[*] Cleaning up temporary files...";
constexpr const char* kCleanedUp = "[OK] Cleanup complete";

}  // namespace

std::string work_folder_path(platform::FileSystem& files) {
  return platform::winpath::join(files.temp_folder(), kWorkFolderName);
}

void recreate_work_folder(platform::FileSystem& files, const std::string& temp_dir) {
  // Leftovers go first, so that files of an earlier run cannot mix with the new ones.
  if (files.exists(temp_dir)) files.remove_tree(temp_dir);
  files.create_directories(temp_dir);
}

std::unique_ptr<platform::KeptOpen> claim_work_folder(platform::FileSystem& files,
                                                      const std::string& temp_dir) {
  return files.keep_open(platform::winpath::join(temp_dir, kClaimName));
}

void remove_stale_work_folder(Trovane& app) {
  auto& files = app.system().files;
  std::string folder;
  try {
    folder = work_folder_path(files);
    if (files.kind(folder) != platform::FileKind::directory) return;
    // The claim goes first: refused while a running copy holds it, before anything of that
    // copy's is touched.
    const std::string claim = platform::winpath::join(folder, kClaimName);
    // A folder without a claim file counts as left behind and is deleted without further test.
    if (files.kind(claim) != platform::FileKind::missing) {
      try {
        files.remove_file(claim);
      } catch (const platform::Error& e) {
        // Only a refused deletion is read as a running copy and ends quietly; other errors go to
        // the outer handler, which logs a warning.
        if (e.kind() == platform::ErrorKind::access_denied) return;  // in use
        throw;
      }
    }
    files.remove_tree(folder);
  } catch (const std::exception& e) {
    app._log(std::string("[WARNING] Could not remove the temporary files an earlier run left: ") +
             e.what());
    return;
  }
  app._log("[*] Removed the temporary files an earlier run left: " + folder);
}

void clean_up_work_folder(Trovane& app, const std::string& temp_dir) {
  app._log(kCleaningUp);
  try {
    app.system().files.remove_tree(temp_dir);
  } catch (const platform::Error& e) {
    // A folder already gone or an entry that cannot be deleted is logged as a warning, other
    // errors as a failure; neither is thrown on to the caller.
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
  // With no folder there is nothing to tell, so the log stays untouched.
  if (!app.system().files.exists(temp_dir)) return;
  app._log("");
  app._log(kCleaningUp);
  try {
    app.system().files.remove_tree(temp_dir);
  } catch (const std::exception&) {
    // Unlike clean_up_work_folder, this gives no reason for a failed deletion; the log merely
    // lacks the completion line.
    return;
  }
  app._log(kCleanedUp);
}

}  // namespace install
