/*
 * Looks up and sets variables by linear search, ignoring letter case, and expands %NAME%
 * references in one pass from left to right through the same look-up.
 */
#include "platform/environment_variables.h"

#include "platform/winpath.h"

namespace platform {

const std::string* find_variable(const Variables& variables, std::string_view name) {
  for (const auto& [key, value] : variables) {
    if (winpath::equals_ignore_case(key, name)) return &value;
  }
  return nullptr;
}

void set_variable(Variables& variables, std::string_view name, std::string value) {
  for (auto& [key, old] : variables) {
    if (winpath::equals_ignore_case(key, name)) {
      old = std::move(value);
      return;
    }
  }
  variables.emplace_back(std::string(name), std::move(value));
}

std::string expand_variables(std::string_view text, const Variables& variables) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto open = text.find('%', i);
    // Without an opening "%" this is npos too, so one test covers both a missing and an unpaired
    // sign.
    const auto close = open == std::string_view::npos ? open : text.find('%', open + 1);
    if (close == std::string_view::npos) {
      out += text.substr(i);
      break;
    }
    out += text.substr(i, open - i);
    if (const std::string* value =
            find_variable(variables, text.substr(open + 1, close - open - 1))) {
      out += *value;
      // Continues after the reference, so percent signs inside the inserted value are not expanded
      // again.
      i = close + 1;
    } else {
      // Not a variable: the first "%" stays, and the second may open the next reference.
      out += text.substr(open, close - open);
      // With only B set to "x", "%A%B%" gives "%A" here, then "%B%" gives "x".
      i = close;
    }
  }
  return out;
}

}  // namespace platform
