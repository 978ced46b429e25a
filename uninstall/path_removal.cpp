/*
 * Splits a PATH value into entries, drops those whose trimmed text equals the folder and joins the
 * others untrimmed, so that "C:\a; C:\b" keeps its space.
 */
#include "uninstall/path_removal.h"

#include <vector>

#include "platform/path_list.h"
#include "platform/winpath.h"

namespace uninstall {

PathRemoval remove_path_entry(std::string_view path_value, std::string_view folder) {
  std::vector<std::string> kept;
  PathRemoval result;
  for (auto& entry : platform::path_list::split(path_value)) {
    if (platform::winpath::trim(entry) == folder) {
      ++result.removed;
    } else {
      kept.push_back(std::move(entry));
    }
  }
  result.text = platform::path_list::join(kept);
  return result;
}

}  // namespace uninstall
