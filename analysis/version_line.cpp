#include "analysis/version_line.h"

#include "platform/winpath.h"

namespace analysis {

std::optional<std::string> find_version_line(std::string_view output) {
  std::size_t start = 0;
  while (start <= output.size()) {
    auto end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    const auto line = output.substr(start, end - start);
    if (platform::winpath::to_lower(line).find("ffmpeg version") != std::string::npos) {
      return std::string(platform::winpath::trim(line));
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace analysis
