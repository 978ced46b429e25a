// Windows path text on the emulated Windows: the lexical rules that turn "c:/Users/x/../y" into
// the components of a place on drive C:, and their resolution to a host path under drive_c/.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/emulated/folder_names.h"
#include "platform/error.h"

namespace platform::emulated {

// The components below C:\ that `windows_path` names, normalised as Windows does: both
// separators, "." and empty components dropped, ".." popping but never above the drive root,
// trailing dots and spaces of a component stripped. A path without a drive root is relative to
// `current_folder` (components below C:\; "C:x" likewise, "\x" starts at C:\). Throws Error with
// Windows' message for another drive or a network path (not found) and for a name with
// < > : " | ? * or a control character (other).
std::vector<std::string> drive_c_components(std::string_view windows_path,
                                            const std::vector<std::string>& current_folder);

// A place on drive C: found on the host.
struct HostPlace {
  std::filesystem::path path;
  // Every component was found: the place exists (as a link, perhaps dangling, or else).
  bool found = false;
  // Every component but the last exists and the last one's folder is a folder: a missing
  // place is then "file not found" rather than "path not found".
  bool parent_found = false;
};

// Looks each component up in the folder above it ignoring letter case (an exact match is tried
// first, then `names`); components that do not exist keep their given case. Symbolic links on
// the way are followed, as Windows follows them.
HostPlace find_on_host(const std::filesystem::path& drive_c,
                       const std::vector<std::string>& components, FolderNames& names);

// The failure of a host call on `place` as Windows reports it: a place that is not there is
// "file not found" when its folder exists, else "path not found".
Error host_failure(int errno_value, const HostPlace& place);

// ASCII letter case ignored.
bool same_name(std::string_view a, std::string_view b);

}  // namespace platform::emulated
