// platform::FileSystem on the Win32 file calls. Links and junctions are reparse points: they are
// reported and deleted as links and never entered.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/copy_failures.h"
#include "platform/files.h"

namespace platform::win32 {

// The files that an OutputFile of this file system flushed, each with its size and last write
// time then: flush_tree passes over those that still have both.
struct FlushedFiles {
  struct Stamp {
    std::uint64_t size = 0;
    std::uint64_t last_write = 0;
  };
  std::mutex mutex;
  std::unordered_map<std::string, Stamp> by_path;  // winpath::comparable_path
};

class Win32Files : public FileSystem {
 public:
  bool exists(const std::string& path) override;
  FileKind kind(const std::string& path) override;
  std::uint64_t file_size(const std::string& path) override;
  FileStamp stamp(const std::string& path) override;
  std::string identity(const std::string& path) override;
  std::vector<DirEntry> list(const std::string& path) override;
  void create_directories(const std::string& path) override;
  void remove_file(const std::string& path) override;
  void remove_tree(const std::string& path) override;
  void clear_read_only(const std::string& path) override;
  void move(const std::string& from, const std::string& to) override;
  void copy_file(const std::string& from, const std::string& to) override;
  void copy_tree(const std::string& from, const std::string& to) override;
  std::vector<FileHolder> holders(const std::vector<std::string>& paths) override;
  void flush_tree(const std::string& path) override;
  std::unique_ptr<KeptOpen> keep_open(const std::string& path) override;
  std::unique_ptr<OutputFile> create_file(const std::string& path) override;
  std::unique_ptr<InputFile> open_read(const std::string& path) override;
  std::uint64_t free_space(const std::string& drive_root) override;
  std::string temp_folder() override;
  std::string native_path(const std::string& path) override;

 private:
  std::shared_ptr<FlushedFiles> flushed_ = std::make_shared<FlushedFiles>();
};

}  // namespace platform::win32
