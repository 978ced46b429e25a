// Install / Update from the button to the end of the busy state, on a fresh emulated Windows: set
// up the machine, run the first analysis, click with an answer, and read what the run left: its
// log lines, the user PATH, the files and what the window showed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/analysis_report.h"
#include "tests/support/emulated_app.h"
#include "tests/support/faulty_files.h"

// What the stand-in ffmpeg.exe prints on "-version" (its first line is the version line).
inline constexpr const char* kFFmpegVersionLine =
    "ffmpeg version n8.1-test Copyright (c) 2000-2025 the FFmpeg developers";
std::string test_ffmpeg_script();

// The archive of the full runs: the FFmpeg build's shape, exactly 10 MB, its ffmpeg.exe the
// stand-in script.
void write_test_archive(const std::filesystem::path& path);

class InstallRun {
 public:
  InstallRun();

  // --- The machine before the tool starts (the user and machine PATH: env.set_*_path) ---
  // Puts the stand-in ffmpeg.exe into a folder of the emulated drive.
  void put_ffmpeg(const std::string& folder);

  // Starts the tool as Windows would start it: its own PATH is the registry PATH as it is now
  // (machine, then user). Then runs the first analysis. Gives the tool.
  Trovane& start(Trovane::Settings settings = EmulatedApp::test_settings());

  // Clicks "Install / Update", answers the question with `answer` and runs the GUI queue until the
  // busy state has ended. Keeps the lines written from the click on in `lines`.
  void click_install(bool answer = true);

  // --- What the run left ---
  std::optional<std::string> user_path();  // its text; absent when there is no value
  std::optional<std::string> machine_path();
  bool exists(const std::string& windows_path);
  std::string read(const std::string& windows_path);
  // Whether the run scheduled a fresh analysis (it sets the status line again).
  bool analysed_again() const;

  std::string work_folder();

  EmulatedApp env;
  FaultyFiles files{env.windows.files()};
  Trovane* app = nullptr;
  Lines lines;

 private:
  std::size_t statuses_before_click_ = 0;
};

// --- The lines of a run, piece by piece ---
// Banner and target line, then the checks that pass (the free space shown with one decimal).
Lines opening_lines(const std::string& target_line, const std::string& free_gb = "100.0");
// The download of the test archive: its length announced, a line at 5 MB and one at the end.
Lines download_lines();
// The SHA-256 check with the list naming the archive with its digest.
Lines checksum_matched_lines();
Lines probe_failed_lines(const std::string& error);
Lines configure_lines(const Lines& outcome);
// From the broadcast to the cleanup, for the bin folder `bin_path` and an archive of digest
// `sha256`; `path_changed`: the PATH step changed the user PATH (the commands for a console
// already open follow the note).
Lines closing_lines(const std::string& bin_path, const std::string& sha256, bool path_changed,
                    const Lines& cleanup = {"[OK] Cleanup complete"});
