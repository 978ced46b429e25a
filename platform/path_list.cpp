/*
 * Cuts PATH text at semicolons and joins entries again, keeping empty ones in their places.
 */
#include "platform/path_list.h"

namespace platform::path_list {

std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> entries;
  if (text.empty()) return entries;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find(';', start);
    if (end == std::string_view::npos) {
      // For "A;" start is 2, the text's size, where substr still gives an empty last entry.
      entries.emplace_back(text.substr(start));
      return entries;
    }
    entries.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::string join(const std::vector<std::string>& entries) {
  std::string text;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) text += ';';
    text += entries[i];
  }
  return text;
}

}  // namespace platform::path_list
