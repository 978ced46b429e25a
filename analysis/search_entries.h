// The folders that the status analysis searches, taken from a registry PATH value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace analysis {

// Cuts `path_value` at every ";", trims white space from each piece and drops the pieces left
// empty. Nothing else is touched: %VAR% references, quotation marks, separators and letter case
// stay as stored, and duplicates stay.
std::vector<std::string> search_entries(std::string_view path_value);

}  // namespace analysis
