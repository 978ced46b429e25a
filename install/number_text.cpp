/*
 * Formats a double with snprintf in two passes, one to measure and one to write.
 */
#include "install/number_text.h"

#include <cstdio>

namespace install {

std::string fixed(double value, int decimals) {
  const int size = std::snprintf(nullptr, 0, "%.*f", decimals, value);
  if (size <= 0) return {};
  // The extra byte takes the terminating NUL; the resize drops it.
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
  text.resize(static_cast<std::size_t>(size));
  return text;
}

}  // namespace install
