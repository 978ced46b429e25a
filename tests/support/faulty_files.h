// A file system for tests that forwards to another and can be told to fail any operation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"

// Forwards to another file system; `before` runs first with the operation's name and its
// (first) path, and may throw to inject a failure. A file made by create_file reports its
// writes and flushes as "write" and "flush" on its path, from whichever thread makes them.
class FaultyFiles : public platform::FileSystem {
 public:
  explicit FaultyFiles(platform::FileSystem& inner) : inner_(inner) {}
  std::function<void(const std::string& operation, const std::string& path)> before;

  bool exists(const std::string& p) override { return inner_.exists(p); }
  platform::FileKind kind(const std::string& p) override { return inner_.kind(p); }
  std::uint64_t file_size(const std::string& p) override;
  platform::FileStamp stamp(const std::string& p) override { return inner_.stamp(p); }
  std::string identity(const std::string& p) override { return inner_.identity(p); }
  std::vector<platform::DirEntry> list(const std::string& p) override;
  void create_directories(const std::string& p) override;
  void remove_file(const std::string& p) override;
  void remove_tree(const std::string& p) override;
  void clear_read_only(const std::string& p) override {
    check("clear_read_only", p);
    inner_.clear_read_only(p);
  }
  void move(const std::string& from, const std::string& to) override;  // checked on `from`
  void copy_file(const std::string& from, const std::string& to) override;
  void copy_tree(const std::string& from, const std::string& to) override;
  std::unique_ptr<platform::KeptOpen> keep_open(const std::string& p) override {
    check("keep_open", p);
    return inner_.keep_open(p);
  }
  std::unique_ptr<platform::OutputFile> create_file(const std::string& p) override;
  std::unique_ptr<platform::InputFile> open_read(const std::string& p) override;
  void flush_tree(const std::string& p) override {
    check("flush_tree", p);
    inner_.flush_tree(p);
  }
  std::vector<platform::FileHolder> holders(const std::vector<std::string>& paths) override {
    return inner_.holders(paths);
  }
  std::uint64_t free_space(const std::string& p) override { return inner_.free_space(p); }
  std::string temp_folder() override { return inner_.temp_folder(); }
  std::string native_path(const std::string& p) override { return inner_.native_path(p); }

 private:
  void check(const std::string& operation, const std::string& path) {
    if (before) before(operation, path);
  }
  platform::FileSystem& inner_;
};

// A throwing hook for FaultyFiles: fails `operation` on `path` with `kind`.
std::function<void(const std::string&, const std::string&)> fail_on(
    const std::string& operation, const std::string& path, platform::ErrorKind kind,
    const std::string& message = "injected failure");
