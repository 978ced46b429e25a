#include "install/archive/extracted_folder.h"

namespace install {

std::optional<std::string> pick_extracted_folder(const std::vector<platform::DirEntry>& entries) {
  for (const platform::DirEntry& entry : entries) {
    if (entry.kind == platform::FileKind::directory &&
        std::string_view(entry.name).starts_with(EXTRACTED_FOLDER_PREFIX)) {
      return entry.name;
    }
  }
  return std::nullopt;
}

}  // namespace install
