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

// Whether a cleaned component names a Windows device rather than a file: CON, PRN, AUX, NUL,
// COM1-COM9, LPT1-LPT9 and COM/LPT with a superscript 1, 2 or 3, in any letter case, alone or
// before an extension, with spaces before the dot ("nul .txt" is NUL).
bool is_reserved_device_name(std::string_view component);

// Control characters: the bytes 0x00-0x1F and 0x7F, and U+0080-U+009F in UTF-8.
bool has_control_character(std::string_view text);

// Why a member with this stored name is refused, or "" when it is not: a control character
// (Windows ends a name at a NUL and refuses the others), or a component that is a reserved device
// name (writing it would reach the device, or leave a file nothing can delete).
std::string member_name_refusal(std::string_view stored_name);

// A stored name as failure texts show it, every byte of a control character as \xHH: the text
// then holds no NUL to end it early, and no line break to split the log line.
std::string printable_name(std::string_view stored_name);
// The same in double quotation marks.
std::string quoted_name(std::string_view stored_name);

}  // namespace install
