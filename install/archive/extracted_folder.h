// Which folder of the work folder holds the FFmpeg tree that the archive brought.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace install {

// Compared with letter case: "FFmpeg-win64" is not ours.
inline constexpr std::string_view EXTRACTED_FOLDER_PREFIX = "ffmpeg";

// The name of the first folder in `entries` (in their listing order) whose name begins with
// EXTRACTED_FOLDER_PREFIX; files, links and other folders never qualify.
std::optional<std::string> pick_extracted_folder(const std::vector<platform::DirEntry>& entries);

}  // namespace install
