// The text that Windows uses of a stored text value. Other installers often store a size that
// counts their whole buffer, so the data holds a NUL and something after it; Windows reads such a
// value only up to its first NUL. Pure rules, the same on every system.
#pragma once

#include <string>
#include <string_view>

namespace platform {

struct StoredText {
  std::string_view used;  // up to the first NUL: what Windows reads
  std::string_view tail;  // the first NUL and all after it; "" without a NUL
};

StoredText split_at_nul(std::string_view stored);

// The stored text after an edit of its used part: `used` followed by the unchanged tail.
std::string with_tail(std::string_view used, const StoredText& stored);

}  // namespace platform
