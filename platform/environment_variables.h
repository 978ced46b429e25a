// Environment variables as Windows keeps them: names that match regardless of letter case, and
// %NAME% references in REG_EXPAND_SZ text. Pure rules, the same on every system.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Name and value pairs, in the order in which they were set.
using Variables = std::vector<std::pair<std::string, std::string>>;

// The value of `name` in `variables`, any letter case; nullptr when it has none.
const std::string* find_variable(const Variables& variables, std::string_view name);

// Sets `name` to `value`; an existing variable keeps the letter case of its name, as on Windows.
void set_variable(Variables& variables, std::string_view name, std::string value);

// %NAME% references replaced as ExpandEnvironmentStrings replaces them: names match in any
// letter case, and a name that is not set stays as written, percent signs included.
std::string expand_variables(std::string_view text, const Variables& variables);

}  // namespace platform
