#include "platform/emulated/folder_names.h"

#include <dirent.h>
#include <time.h>

#include <time.h>
#include <algorithm>

#include "platform/winpath.h"

namespace platform::emulated {
namespace {

constexpr std::size_t kMaxFolders = 4096;

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Calls `visit(name)` for each entry until it gives true.
template <typename Visit>
void for_each_name(const std::filesystem::path& folder, Visit visit) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != ".." && visit(name)) break;
  }
  closedir(dir);
}

}  // namespace

bool FolderNames::settled(const timespec& changed) const {
  // The file system stamps ctime from the real-time clock.
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const auto age = std::chrono::seconds(now.tv_sec - changed.tv_sec) +
                   std::chrono::nanoseconds(now.tv_nsec - changed.tv_nsec);
  return age > settle_;
}

FolderNames::Match FolderNames::find(const std::filesystem::path& folder, std::string_view name) {
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  Match match{true, {}};

  if (!settled(st.st_ctim)) {
    struct stat entry_st;
    if (lstat((folder / name).c_str(), &entry_st) == 0) {
      match.name = name;
      return match;
    }
    for_each_name(folder, [&](std::string_view entry) {
      if (!winpath::equals_ignore_case(entry, name)) return false;
      match.name = entry;
      return true;
    });
    return match;
  }

  std::lock_guard<std::mutex> lock(mutex_);
  auto known = folders_.find(folder.native());
  if (known == folders_.end() || known->second.device != st.st_dev ||
      known->second.inode != st.st_ino || !same_time(known->second.changed, st.st_ctim)) {
    if (folders_.size() >= kMaxFolders) folders_.clear();
    Index index{st.st_dev, st.st_ino, st.st_ctim, {}};
    for_each_name(folder, [&](std::string_view entry) {
      index.names[winpath::fold_case(entry)].emplace_back(entry);
      return false;
    });
    known = folders_.insert_or_assign(folder.native(), std::move(index)).first;
  }
  const auto variants = known->second.names.find(winpath::fold_case(name));
  if (variants != known->second.names.end()) {
    const auto& names = variants->second;
    const auto exact = std::find(names.begin(), names.end(), name);
    match.name = exact != names.end() ? *exact : names.front();
  }
  return match;
}

}  // namespace platform::emulated
