// Where a ZIP member's stored name lands: a path that can only lie inside the work folder,
// whatever the archive claims ("../../x", "C:\Windows\x.dll", "\\server\share\x").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace install {

// The characters that Windows refuses in a file name; each becomes "_".
inline constexpr std::string_view FORBIDDEN_NAME_CHARACTERS = ":<>|?*\"";

// A stored name ending with "/" or "\" names a folder; every other member is a file.
bool is_folder_member(std::string_view stored_name);

// The cleaned components of a stored name, in order:
//  1. "/" and "\" both separate components;
//  2. a leading drive ("C:") or network share ("\\server\share") is removed, and so are
//     leading separators;
//  3. empty components, "." and ".." are dropped;
//  4. each of : < > | ? * " becomes "_";
//  5. trailing dots and spaces are removed, and components left empty are dropped.
// The result may be empty (a name such as "../" or "C:").
std::vector<std::string> member_components(std::string_view stored_name);

// The work folder followed by the cleaned components (rule 6); the work folder itself when no
// component remains.
std::string member_path(std::string_view work_folder, std::string_view stored_name);

}  // namespace install
