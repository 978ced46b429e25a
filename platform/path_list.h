// The text of a PATH value: folders separated by ";". Pure rules, the same on every system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::path_list {

// Cuts `text` at every ";"; nothing is trimmed or dropped, so "A;;B;" gives "A", "", "B", "".
// Empty text gives no entries.
std::vector<std::string> split(std::string_view text);

// The entries joined with ";": the inverse of split().
std::string join(const std::vector<std::string>& entries);

}  // namespace platform::path_list
