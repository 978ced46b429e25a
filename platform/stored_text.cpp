/*
 * Splits stored text at its first NUL and rejoins it: "a\0b" edited to "c" becomes "c\0b".
 */
#include "platform/stored_text.h"

namespace platform {

// Both views point into `stored`, whose buffer must outlive them.
StoredText split_at_nul(std::string_view stored) {
  const auto nul = stored.find('\0');
  if (nul == std::string_view::npos) return {stored, {}};
  return {stored.substr(0, nul), stored.substr(nul)};
}

std::string with_tail(std::string_view used, const StoredText& stored) {
  std::string text(used);
  text += stored.tail;
  return text;
}

}  // namespace platform
