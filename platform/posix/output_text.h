// The rules that turn a child's raw output into the text the tool reads.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::posix {

// The offset of the first byte that does not belong to well-formed UTF-8 (overlong forms,
// surrogates and code points above U+10FFFF included), or nothing when all of it is.
std::optional<std::size_t> invalid_utf8_at(std::string_view bytes);

// "\r\n" and a lone "\r" become "\n".
std::string normalise_line_ends(std::string_view text);

}  // namespace platform::posix
