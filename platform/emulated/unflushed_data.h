// What a power cut takes from the emulated drive: the data written to files since they were last
// flushed. Renames, new folders and deletions are kept, as a journaling file system keeps its
// metadata; flushed data stays.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace platform::emulated {

// When the entry at `path` (relative to `dir_fd`, not followed; `flags` as statx takes them) was
// made, where the host tells: seconds and nanoseconds.
std::optional<std::pair<std::int64_t, std::uint32_t>> birth_of(int dir_fd, const char* path,
                                                               int flags);

class UnflushedData {
 public:
  // The file open as `fd` was created or emptied: none of what is written to it is on the disk
  // yet.
  void written(int fd);
  // The file's first `size` bytes are on the disk.
  void flushed(dev_t device, ino_t inode, off_t size);
  // Every file at or below `host_path` is on the disk as it is now.
  void flushed_below(const std::filesystem::path& host_path);
  // Whether every byte of the file `name` in the folder `dir_fd` (`st` as lstat gives it) was
  // flushed since it was last created or emptied, so that flushing it again changes nothing.
  bool on_disk(int dir_fd, const char* name, const struct stat& st);
  // The file is gone: its number may be given to a new one.
  void removed(const struct stat& st);
  // The power goes: every file under `drive_c` keeps only what was flushed of it.
  void cut(const std::filesystem::path& drive_c);

 private:
  std::mutex mutex_;
  struct File {
    off_t flushed = 0;
    // When the file was made, where the host tells: a file that the host gives the same number
    // later (one deleted behind the drive's back) is another file.
    std::optional<std::pair<std::int64_t, std::uint32_t>> born;
  };
  std::map<std::pair<dev_t, ino_t>, File> on_disk_;
};

}  // namespace platform::emulated
