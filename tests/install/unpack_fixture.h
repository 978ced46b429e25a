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

#include "install/archive/archive_check.h"
#include "tests/support/emulated_app.h"
#include "tests/support/faulty_files.h"
#include "tests/support/zip_writer.h"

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
  // The extraction workers of the run.
  unsigned workers() const;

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

// Data that compresses partly, as real files do: runs of text mixed with noise.
std::string sample_data(std::size_t size, unsigned seed);
