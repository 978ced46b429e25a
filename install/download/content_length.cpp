/*
 * Picks values out of HTTP header lines and settles what body length they announce. header_value
 * splits a line, announced_length merges all the values of a length field, and
 * parse_content_length turns the resulting text into a number. Merging compares text only, so
 * whether the value is a number at all is decided in the last step.
 */
#include "install/download/content_length.h"

#include <charconv>

namespace install {

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// The first colon ends the name, so later colons stay in the value. The name is not trimmed: a
// blank before the colon makes it a different name. A line without a colon, such as a status line,
// gives nothing.
std::optional<std::string_view> header_value(std::string_view line, std::string_view name) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos || !same_name(line.substr(0, colon), name)) {
    return std::nullopt;
  }
  return trim(line.substr(colon + 1));
}

bool has_list_item(std::string_view list, std::string_view item) {
  while (true) {
    const auto comma = list.find(',');
    // Without a comma, substr takes all that is left, so the last item is compared too. Whole
    // items must match: "gzip, Chunked" contains "chunked", but "chunked;a=b" does not.
    if (same_name(trim(list.substr(0, comma)), item)) return true;
    if (comma == std::string_view::npos) return false;
    list.remove_prefix(comma + 1);
  }
}

bool is_chunked(std::string_view transfer_coding) {
  return has_list_item(transfer_coding, "chunked");
}

AnnouncedLength announced_length(const std::vector<std::string>& field_values,
                                 bool transfer_coded) {
  AnnouncedLength length;
  // A transfer coding overrides the length fields, so they are not even checked for conflicts.
  if (transfer_coded) return length;
  for (const std::string& field : field_values) {
    std::string_view rest = field;
    while (true) {
      const auto comma = rest.find(',');
      const std::string_view item = trim(rest.substr(0, comma));
      // Repeats of the same text are accepted, whether in one field or several: "5, 5" gives "5".
      // "5, 6" is a conflict, and so is "5, 05", since the texts differ.
      if (!length.value) {
        length.value = std::string(item);
      } else if (*length.value != item) {
        length.conflict.emplace(*length.value, std::string(item));
        return length;
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return length;
}

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  if (value.empty()) return std::nullopt;
  for (char c : value) {
    // Rules out signs, blanks and fractions, so "+5" and "5.0" are refused.
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // A number beyond 64 bits, from 18446744073709551616 on, is reported as out of range and gives
  // nothing instead of a wrapped value.
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return number;
}

}  // namespace install
