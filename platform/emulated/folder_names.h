// Finding a name in a host folder regardless of letter case, fast enough for a PATH search over
// hundreds of folders: a folder's names are indexed once and the index is used for as long as
// the folder is unchanged.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::emulated {

class FolderNames {
 public:
  // A folder changed less than `settle` ago may change again within the same tick of the file
  // system's clock without its ctime moving, so it is searched afresh until it has settled.
  explicit FolderNames(std::chrono::milliseconds settle = std::chrono::seconds(2))
      : settle_(settle) {}

  struct Match {
    bool folder = false;  // `folder` is a folder (links followed)
    std::string name;     // the entry's name as stored; "" when there is none
  };

  // The entry of `folder` named `name` ignoring letter case (winpath::fold_case): the one with
  // exactly that name if there is one, else the first in the folder's order.
  Match find(const std::filesystem::path& folder, std::string_view name);

 private:
  struct Index {
    dev_t device;
    ino_t inode;
    timespec changed;  // the folder's ctime: every entry added, removed or renamed moves it
    std::unordered_map<std::string, std::vector<std::string>> names;  // folded -> as stored
  };

  bool settled(const timespec& changed) const;

  std::chrono::milliseconds settle_;
  std::mutex mutex_;
  std::unordered_map<std::string, Index> folders_;
};

}  // namespace platform::emulated
