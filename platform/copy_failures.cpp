#include "platform/copy_failures.h"

namespace platform {

Error copy_tree_error(const std::string& from, const std::string& to,
                      const std::vector<CopyFailure>& failures) {
  std::string text = "copy " + from + " to " + to + ": " + std::to_string(failures.size()) +
                     (failures.size() == 1 ? " item" : " items") + " not copied";
  for (const auto& f : failures) text += "; " + f.from + " -> " + f.to + ": " + f.reason;
  return Error(ErrorKind::other, text);
}

}  // namespace platform
