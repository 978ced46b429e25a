/*
 * Keeps, for each device and inode number, how many leading bytes of a file have been flushed, and
 * truncates files to that length to imitate a power cut. A record starts at zero in written(), is
 * updated by flushed() or flushed_below(), and ends in removed() or cut(). A file without a record
 * is left whole by cut(), yet on_disk() answers false for it. One mutex guards the map.
 */
#include "platform/emulated/unflushed_data.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform::emulated {

std::optional<std::pair<std::int64_t, std::uint32_t>> birth_of(int dir_fd, const char* path,
                                                               int flags) {
  struct statx st;
  // statx can succeed without a birth time, so the returned mask decides whether the field holds
  // one.
  if (statx(dir_fd, path, flags | AT_SYMLINK_NOFOLLOW, STATX_BTIME, &st) != 0 ||
      !(st.stx_mask & STATX_BTIME)) {
    return std::nullopt;
  }
  return std::pair{st.stx_btime.tv_sec, st.stx_btime.tv_nsec};
}

void UnflushedData::written(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  const auto born = birth_of(fd, "", AT_EMPTY_PATH);
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces any earlier record, so a flushed file that is emptied starts again from zero.
  on_disk_[{st.st_dev, st.st_ino}] = File{0, born};
}

void UnflushedData::flushed(dev_t device, ino_t inode, off_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto file = on_disk_.find({device, inode});
  if (file != on_disk_.end()) file->second.flushed = size;
}

void UnflushedData::flushed_below(const std::filesystem::path& host_path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (on_disk_.empty()) return;
  const auto mark = [&](const std::filesystem::path& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const auto file = on_disk_.find({st.st_dev, st.st_ino});
    if (file != on_disk_.end()) file->second.flushed = st.st_size;
  };
  // Marked separately because the iterator fails on a plain file, and the loop then never runs.
  mark(host_path);
  std::error_code failure;
  for (std::filesystem::recursive_directory_iterator it(host_path, failure), end;
       !failure && it != end; it.increment(failure)) {
    mark(it->path());
  }
}

bool UnflushedData::on_disk(int dir_fd, const char* name, const struct stat& st) {
  // Copied out so that the statx call at the end runs without the lock.
  std::optional<std::pair<std::int64_t, std::uint32_t>> recorded_birth;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto file = on_disk_.find({st.st_dev, st.st_ino});
    if (file == on_disk_.end() || file->second.flushed < st.st_size) return false;
    recorded_birth = file->second.born;
  }
  // A file that the host gave the same number later is another file.
  return !recorded_birth || birth_of(dir_fd, name, 0) == recorded_birth;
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
    if (file == on_disk_.end() || file->second.flushed >= st.st_size) continue;
    const auto born = birth_of(AT_FDCWD, it->path().c_str(), 0);
    // Only two known, differing times spare the file; if either is unknown, a 6000-byte file with
    // 4096 flushed is cut to 4096.
    if (file->second.born && born && born != file->second.born) continue;
    truncate(it->path().c_str(), file->second.flushed);
  }
  on_disk_.clear();
}

}  // namespace platform::emulated
