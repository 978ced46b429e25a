// The "content-length" header of a response, checked here rather than by the HTTP client,
// which reads "12abc" as 12.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace install {

// The value of a raw header line ("Content-Length: 42\r\n") when its name is `name`, matched
// without regard to letter case; surrounding blanks and the line end are dropped.
std::optional<std::string_view> header_value(std::string_view line, std::string_view name);

// Whether a field value that is a comma-separated list holds `item`, matched without regard to
// letter case.
bool has_list_item(std::string_view list, std::string_view item);

// Whether a "transfer-encoding" value names the chunked coding, as one of its list items.
bool is_chunked(std::string_view transfer_coding);

// The length that a response's framing announces (RFC 9112, section 6.3), from the values of its
// "content-length" fields in the order received. A body sent with a transfer coding announces
// none, whatever those fields say. A value repeated, in more fields or as a list ("42, 42"),
// counts once; two different values make the response unusable (`conflict` holds both).
struct AnnouncedLength {
  std::optional<std::string> value;
  std::optional<std::pair<std::string, std::string>> conflict;
};
AnnouncedLength announced_length(const std::vector<std::string>& field_values, bool transfer_coded);

// The length as a decimal whole number; absent when the text is anything else (empty, signs,
// blanks inside, other characters, too large).
std::optional<std::uint64_t> parse_content_length(std::string_view value);

}  // namespace install
