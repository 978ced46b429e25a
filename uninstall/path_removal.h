// Taking one folder out of a PATH value, as the uninstall does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace uninstall {

struct PathRemoval {
  std::string text;         // the value without the removed entries
  std::size_t removed = 0;  // how many entries went
};

// Drops every entry of `path_value` that, trimmed of white space, equals `folder` exactly,
// letter case included ("c:\ffmpeg\bin" and "C:\ffmpeg\bin\" are other folders to this rule).
// Every other entry keeps its exact text and place, empty entries included.
PathRemoval remove_path_entry(std::string_view path_value, std::string_view folder);

}  // namespace uninstall
