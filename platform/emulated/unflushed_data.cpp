#include "platform/emulated/unflushed_data.h"

#include <unistd.h>

namespace platform::emulated {

void UnflushedData::written(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  on_disk_[{st.st_dev, st.st_ino}] = 0;
}

void UnflushedData::flushed(dev_t device, ino_t inode, off_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto file = on_disk_.find({device, inode});
  if (file != on_disk_.end()) file->second = size;
}

void UnflushedData::removed(const struct stat& st) {
  std::lock_guard<std::mutex> lock(mutex_);
  on_disk_.erase({st.st_dev, st.st_ino});
}

void UnflushedData::cut(const std::filesystem::path& drive_c) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::error_code failure;
  for (std::filesystem::recursive_directory_iterator it(drive_c, failure), end;
       !failure && it != end; it.increment(failure)) {
    struct stat st;
    if (lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const auto file = on_disk_.find({st.st_dev, st.st_ino});
    if (file != on_disk_.end() && file->second < st.st_size) {
      truncate(it->path().c_str(), file->second);
    }
  }
  on_disk_.clear();
}

}  // namespace platform::emulated
