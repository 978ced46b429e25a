// What the status fields decide for Install / Update: the question asked before it starts, and
// the folder it installs into. Pure: the caller hands over the fields.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace install {

struct Question {
  std::string title;
  std::string text;
};

// The confirmation question: an external copy first, then a repair of the managed copy on the
// PATH when it does not start (`not_working`), then an update of it, then a managed copy that is
// not on the PATH, else a new installation. `other_programs` counts the programs other than
// FFmpeg's own in the external copy's folder, which leave the PATH with it.
Question install_question(const std::optional<std::string>& external_ffmpeg_path,
                          bool path_configured, bool not_working,
                          const std::vector<std::string>& found_locations,
                          std::size_t other_programs = 0);

// How many entries of a folder are programs (files with an extension of `extensions`, PATHEXT's
// list) other than ffmpeg, ffprobe and ffplay.
std::size_t count_other_programs(const std::vector<platform::DirEntry>& entries,
                                 const std::vector<std::string>& extensions);

struct InstallTarget {
  std::string dir;
  std::string line;  // the log line that names it
};

// The target folder: the folder above the bin folder of the managed copy on the PATH (written as
// the PATH entry writes it), else above the bin folder found without a PATH entry, else
// `default_dir`. Parents are taken on the text; letter case is kept.
InstallTarget install_target(bool path_configured, const std::optional<std::string>& ffmpeg_path,
                             const std::vector<std::string>& found_locations,
                             std::string_view default_dir);

}  // namespace install
