#include "install/archive/extraction_space.h"

#include <limits>

#include "install/archive/archive_check.h"
#include "platform/winpath.h"

namespace install {
namespace {

namespace winpath = platform::winpath;

std::string amount(std::uint64_t bytes) {
  return std::to_string(bytes) + " bytes (" + format_mb(bytes) + " MB)";
}

}  // namespace

std::uint64_t stated_total(const std::vector<CentralEntry>& entries) {
  std::uint64_t total = 0;
  for (const CentralEntry& entry : entries) {
    if (entry.uncompressed_size > std::numeric_limits<std::uint64_t>::max() - total) {
      return std::numeric_limits<std::uint64_t>::max();
    }
    total += entry.uncompressed_size;
  }
  return total;
}

std::vector<SpaceNeed> space_needed(std::uint64_t total, std::string_view work_folder,
                                    std::string_view target_folder) {
  const std::string work_drive = winpath::drive(work_folder);
  const std::string target_drive = winpath::drive(target_folder);
  std::vector<SpaceNeed> needs{{work_drive + "\\", total}};
  if (!winpath::equals_ignore_case(work_drive, target_drive)) {
    needs.push_back({target_drive + "\\", total});
  }
  return needs;
}

void check_extraction_space(platform::FileSystem& files, const std::vector<CentralEntry>& entries,
                            std::string_view work_folder, std::string_view target_folder) {
  for (const SpaceNeed& need : space_needed(stated_total(entries), work_folder, target_folder)) {
    std::uint64_t free_bytes = 0;
    try {
      free_bytes = files.free_space(need.drive_root);
    } catch (const platform::Error&) {
      // The disk-space step has warned about this drive already and the install goes on; a
      // member that yields more than it states still stops, and a full disk fails the write.
      continue;
    }
    if (need.bytes > free_bytes) {
      throw platform::Error(platform::ErrorKind::other, "the members take " + amount(need.bytes) +
                                                            " once extracted, more than the " +
                                                            amount(free_bytes) + " free on " +
                                                            need.drive_root);
    }
  }
}

}  // namespace install
