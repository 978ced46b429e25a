// A Trovane on a fresh emulated Windows, set up to run the archive step: a work folder, an
// archive path, a target folder, archives written by the ZIP fixture writer, and a file system
// that can be told to fail any operation.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "install/archive_check.h"
#include "tests/support/emulated_app.h"
#include "tests/support/zip_writer.h"

// Forwards to another file system; `before` runs first with the operation's name and its
// (first) path, and may throw to inject a failure.
class FaultyFiles : public platform::FileSystem {
 public:
  explicit FaultyFiles(platform::FileSystem& inner) : inner_(inner) {}
  std::function<void(const std::string& operation, const std::string& path)> before;

  bool exists(const std::string& p) override { return inner_.exists(p); }
  platform::FileKind kind(const std::string& p) override { return inner_.kind(p); }
  std::uint64_t file_size(const std::string& p) override;
  std::vector<platform::DirEntry> list(const std::string& p) override;
  void create_directories(const std::string& p) override;
  void remove_file(const std::string& p) override;
  void remove_tree(const std::string& p) override;
  void copy_file(const std::string& from, const std::string& to) override;
  void copy_tree(const std::string& from, const std::string& to) override;
  std::unique_ptr<platform::OutputFile> create_file(const std::string& p) override;
  std::unique_ptr<platform::InputFile> open_read(const std::string& p) override;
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

class UnpackTest : public ::testing::Test {
 protected:
  UnpackTest();

  // A Windows path on the host.
  std::filesystem::path host(const std::string& windows_path) const;
  // Writes the archive; with `total_size` > 0 a stored member pads it to that size.
  void write_archive(const std::vector<zipfix::Member>& members,
                     std::uint64_t total_size = install::MIN_ARCHIVE_BYTES);
  // Runs the step and keeps its log lines in `lines`.
  bool unpack();

  // Every file and folder under a host folder: relative path (with "/") -> content, "<dir>"
  // for a folder, "<link>" for a link.
  static std::map<std::string, std::string> tree(const std::filesystem::path& root);
  static std::string read_file(const std::filesystem::path& path);

  EmulatedApp env;
  FaultyFiles files{env.windows.files()};
  Trovane* app = nullptr;
  std::string work;  // C:\Users\<user>\AppData\Local\Temp\trovane
  std::string zip;   // the work folder's ffmpeg.zip
  std::string target = "C:\\ffmpeg";
  std::vector<std::string> lines;
};

// The top folder of the FFmpeg builds, and a small tree under it.
inline const std::string kTop = "ffmpeg-n8.1-latest-win64-gpl-shared-8.1";
std::vector<zipfix::Member> ffmpeg_members(const std::string& top = kTop);

// The log lines of a run that got as far as extraction, and of a completed one.
std::vector<std::string> lines_through_extraction();
std::vector<std::string> completed_lines();
