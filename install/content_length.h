// The "content-length" header of a response, checked here rather than by the HTTP client,
// which reads "12abc" as 12.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace install {

// The value of a raw header line ("Content-Length: 42\r\n") when its name is `name`, matched
// without regard to letter case; surrounding blanks and the line end are dropped.
std::optional<std::string_view> header_value(std::string_view line, std::string_view name);

// The length as a decimal whole number; absent when the text is anything else (empty, signs,
// blanks inside, other characters, too large).
std::optional<std::uint64_t> parse_content_length(std::string_view value);

}  // namespace install
