#include "analysis/search_entries.h"

#include "platform/path_list.h"
#include "platform/winpath.h"

namespace analysis {

std::vector<std::string> search_entries(std::string_view path_value) {
  std::vector<std::string> entries;
  for (const auto& piece : platform::path_list::split(path_value)) {
    const auto trimmed = platform::winpath::trim(piece);
    if (!trimmed.empty()) entries.emplace_back(trimmed);
  }
  return entries;
}

}  // namespace analysis
