// Picking the version line out of what "ffmpeg -version" printed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace analysis {

// The first line (lines end at "\n") whose lower-case form contains "ffmpeg version", trimmed
// of white space and in its own letter case; absent when no line matches.
std::optional<std::string> find_version_line(std::string_view output);

}  // namespace analysis
