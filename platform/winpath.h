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

// Letter case folded as the Windows file systems fold it: each UTF-16 unit to its simple
// uppercase form (upcase_table.h), so "п" and "П" match as "p" and "P" do. Text that is not
// well-formed WTF-8 has only its ASCII letters folded.
std::string fold_case(std::string_view text);

// Equality with letter case ignored as fold_case() ignores it, nothing else normalised.
bool equals_ignore_case(std::string_view a, std::string_view b);

// ASCII lower case.
std::string to_lower(std::string_view text);

// The text by which paths that name one place compare equal, as Windows resolves a path's text:
// "/" read as "\", doubled and trailing separators dropped, "." dropped, ".." taking back the
// component before it (never the drive root or a network share), letter case folded. The kind
// of start stays apart: "C:x" (relative to the current folder of drive C:), "C:\x", "\\x" and
// "x" are four places. A "\\?\" path is taken literally, as Windows takes it.
std::string comparable_path(std::string_view path);

// Whether `entry`, a PATH entry as stored, leads to `file` when a program of that file's name is
// looked for through it: the entry trimmed of white space, joined with the name, names `file`.
// A blank entry leads nowhere.
bool leads_to(std::string_view entry, std::string_view file);

// White space removed at both ends (space, tab, CR, LF, FF, VT).
std::string_view trim(std::string_view text);

}  // namespace platform::winpath
