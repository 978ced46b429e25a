// The room an extraction must find before it writes anything. Extraction writes at most each
// member's stated size (a member that yields more fails at once), so the members' total stated
// size is all it can take. It lands in the work folder; the placement then moves the extracted
// tree into the target folder when both are on one drive, which needs no more room, and copies it
// onto another drive, which needs the total there too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "install/archive/central_directory.h"
#include "platform/files.h"

namespace install {

struct SpaceNeed {
  std::string drive_root;  // "C:\"
  std::uint64_t bytes = 0;
};

// The members' stated sizes added up; a sum beyond 64 bits stays at the largest value.
std::uint64_t stated_total(const std::vector<CentralEntry>& entries);

// The drives that must hold `total` bytes: the work folder's, and the target folder's when it is
// another drive (letter case ignored).
std::vector<SpaceNeed> space_needed(std::uint64_t total, std::string_view work_folder,
                                    std::string_view target_folder);

// Throws platform::Error when a drive has less free space than it needs, saying how much each
// side is. A drive whose free space cannot be read is not checked.
void check_extraction_space(platform::FileSystem& files, const std::vector<CentralEntry>& entries,
                            std::string_view work_folder, std::string_view target_folder);

}  // namespace install
