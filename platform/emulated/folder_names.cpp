#include "platform/emulated/folder_names.h"

#include <dirent.h>
#include <time.h>

#include <algorithm>

#include "platform/winpath.h"

namespace platform::emulated {
namespace {

constexpr std::size_t kMaxFolders = 4096;

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Calls `visit(name)` for each entry.
template <typename Visit>
void for_each_name(const std::filesystem::path& folder, Visit visit) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") visit(name);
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

// The index of `folder`, whose stat is `st`, if it still holds: nothing changed the folder behind
// the drive's back, and it is complete or the folder has not yet settled.
FolderNames::Index* FolderNames::current(const std::filesystem::path& folder,
                                         const struct stat& st) {
  const auto known = folders_.find(folder.native());
  if (known == folders_.end()) return nullptr;
  Index& index = known->second;
  if (index.device != st.st_dev || index.inode != st.st_ino ||
      !same_time(index.changed, st.st_ctim)) {
    return nullptr;
  }
  return index.complete || !settled(st.st_ctim) ? &index : nullptr;
}

FolderNames::Index& FolderNames::read_afresh(const std::filesystem::path& folder,
                                             const struct stat& st) {
  if (folders_.size() >= kMaxFolders) folders_.clear();
  Index index{st.st_dev, st.st_ino, st.st_ctim, settled(st.st_ctim), {}};
  for_each_name(folder, [&](std::string_view entry) {
    index.names[winpath::fold_case(entry)].emplace_back(entry);
  });
  return folders_.insert_or_assign(folder.native(), std::move(index)).first->second;
}

FolderNames::Match FolderNames::find(const std::filesystem::path& folder, std::string_view name) {
  std::lock_guard<std::mutex> lock(mutex_);
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  Match match{true, {}};
  const Index* index = current(folder, st);
  if (!index || !index->complete) {
    // The exact name is asked of the host first: a folder that may still change within one tick
    // of the clock, or has no index yet, is then read only for a name in another letter case.
    struct stat entry_st;
    if (lstat((folder / name).c_str(), &entry_st) == 0) {
      match.name = name;
      return match;
    }
  }
  if (!index) index = &read_afresh(folder, st);
  const auto variants = index->names.find(winpath::fold_case(name));
  if (variants != index->names.end()) {
    const auto& names = variants->second;
    const auto exact = std::find(names.begin(), names.end(), name);
    match.name = exact != names.end() ? *exact : names.front();
  }
  return match;
}

void FolderNames::forget(const std::filesystem::path& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string& top = folder.native();
  for (auto it = folders_.begin(); it != folders_.end();) {
    const std::string& path = it->first;
    const bool below = path.size() > top.size() && path.compare(0, top.size(), top) == 0 &&
                       path[top.size()] == '/';
    it = path == top || below ? folders_.erase(it) : std::next(it);
  }
}

void FolderNames::added(const std::filesystem::path& folder, std::string_view name) {
  const auto known = folders_.find(folder.native());
  if (known == folders_.end()) return;  // read when first needed
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || st.st_dev != known->second.device ||
      st.st_ino != known->second.inode) {
    folders_.erase(known);
    return;
  }
  Index& index = known->second;
  // The index was checked against the folder just before the change: the new ctime is the
  // drive's own doing. It is no longer known complete until the folder settles again.
  index.changed = st.st_ctim;
  index.complete = false;
  auto& names = index.names[winpath::fold_case(name)];
  if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
}

}  // namespace platform::emulated
