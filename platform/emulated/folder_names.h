// Finding a name in a host folder regardless of letter case in near constant time, however many
// names the folder holds: a folder's names are indexed once, the drive's own changes update the
// index in place, and a change from outside makes the folder be read afresh.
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
  // system's clock without its ctime moving: until it has settled, an exact name is asked of
  // the host first, and once it has, the folder is read afresh once.
  explicit FolderNames(std::chrono::milliseconds settle = std::chrono::seconds(2))
      : settle_(settle) {}

  struct Match {
    bool folder = false;  // `folder` is a folder (links followed)
    std::string name;     // the entry's name as stored; "" when there is none
  };

  // The entry of `folder` named `name` ignoring letter case (winpath::fold_case): the one with
  // exactly that name if there is one, else the first in the folder's order.
  Match find(const std::filesystem::path& folder, std::string_view name);

  // Runs `make`, which makes the entry `name` in `folder` and tells whether the entry is there
  // now; if so, the folder's index takes the name without reading the folder again. Look-ups
  // wait meanwhile, so that none sees the folder changed before its index has followed.
  // `folder` was deleted or moved away: its index and those of the folders below it go, so that a
  // new folder that the file system gives the same number starts with nothing.
  void forget(const std::filesystem::path& folder);

  template <typename Make>
  bool making(const std::filesystem::path& folder, std::string_view name, Make make) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool there = make();
    if (there) added(folder, name);
    return there;
  }

 private:
  struct Index {
    dev_t device;
    ino_t inode;
    timespec changed;  // the folder's ctime: every entry added, removed or renamed moves it
    // Read whole once the folder had settled, and unchanged since: no name can be missing.
    bool complete;
    std::unordered_map<std::string, std::vector<std::string>> names;  // folded -> as stored
  };

  bool settled(const timespec& changed) const;
  // All three with the mutex held.
  Index* current(const std::filesystem::path& folder, const struct stat& st);
  Index& read_afresh(const std::filesystem::path& folder, const struct stat& st);
  void added(const std::filesystem::path& folder, std::string_view name);

  std::chrono::milliseconds settle_;
  std::mutex mutex_;
  std::unordered_map<std::string, Index> folders_;
};

}  // namespace platform::emulated
