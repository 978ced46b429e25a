// Placement: copying the extracted FFmpeg folder's entries into the target folder.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/files.h"

namespace install {

// Access was refused where the user can do something about it (run as administrator, close
// FFmpeg): creating the target folder, deleting a target entry, creating the top folder of a
// recursive copy, or writing a top-level file.
class PlacementRefused : public std::runtime_error {
 public:
  explicit PlacementRefused(const std::string& reason) : std::runtime_error(reason) {}
};

// Creates `target` with its parents, then for each entry of `extracted_dir` in listing order:
// a folder replaces the target's entry of that name (deleted with everything in it, then
// copied recursively with times); anything else is copied over the target's file with its
// times. A target entry that is a link is removed as a link, never followed. Entries of the
// target that the extracted folder lacks are not touched.
//
// Throws PlacementRefused for refused access at the points above, any other std::exception
// otherwise (a recursive copy's failure lists every item that failed, whatever the reasons).
void place_extracted_folder(platform::FileSystem& files, const std::string& extracted_dir,
                            const std::string& target);

}  // namespace install
