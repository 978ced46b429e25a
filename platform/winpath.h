// Windows path text: pure rules on "C:\ffmpeg\bin"-style strings, the same on every system.
#pragma once

#include <string>
#include <string_view>

namespace platform::winpath {

bool is_separator(char c);

// "C:" alone: a letter and a colon.
bool is_bare_drive(std::string_view path);

// Joins with a backslash, unless `left` ends with "\" or "/" or is a bare drive.
std::string join(std::string_view left, std::string_view right);

// The text before the last "\" or "/"; "" when there is none.
std::string parent(std::string_view path);

// The folder of a file: its parent with any trailing separators removed.
std::string folder_of(std::string_view file_path);

// The drive part: "C:" for "C:\ffmpeg", "\\server\share" for a network path, else "".
std::string drive(std::string_view path);

// Equality with ASCII letter case ignored, nothing else normalised.
bool equals_ignore_case(std::string_view a, std::string_view b);

// ASCII lower case.
std::string to_lower(std::string_view text);

// White space removed at both ends (space, tab, CR, LF, FF, VT).
std::string_view trim(std::string_view text);

}  // namespace platform::winpath
