/*
 * Converts text between UTF-16 units and WTF-8. from_utf16() joins surrogate pairs and encodes
 * each code point with append(); to_utf16() decodes with next() and splits them again, giving
 * either the whole text or nothing. is_well_formed() runs that full conversion and discards the
 * units, whereas utf16_length() only counts bytes by their kind and checks nothing.
 */
#include "platform/wtf8.h"

namespace platform::wtf8 {
namespace {

bool is_lead_surrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool is_trail_surrogate(char32_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// Lone surrogates are not refused: they fall in the three-byte range and are encoded like any
// other value there. U+20AC becomes E2 82 AC.
void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The code point (or lone surrogate) at `pos`, moving `pos` past it; nothing when the bytes
// there are not a well-formed WTF-8 sequence.
std::optional<char32_t> next(std::string_view text, std::size_t& pos) {
  // `pos` must lie inside the text, and it stays where it was when nothing is returned.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  std::size_t length;
  char32_t c;
  char32_t least;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    // Leads C0 and C1 are left out because they could only start an overlong form.
    length = 2, c = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - pos < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (byte(pos + i) & 0x3F);
  }
  // E0 80 80 decodes to 0, below the least value for three bytes, and F4 90 80 80 to 0x110000,
  // past the end. Surrogates pass; to_utf16() judges them by their neighbours.
  if (c < least || c > 0x10FFFF) return std::nullopt;
  pos += length;
  return c;
}

}  // namespace

std::string from_utf16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    if (is_lead_surrogate(unit) && i + 1 < units.size() && is_trail_surrogate(units[i + 1])) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      append(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      append(out, unit);
    }
  }
  return out;
}

std::optional<std::u16string> to_utf16(std::string_view text) {
  std::u16string units;
  // Enough for any text, since no sequence yields more units than it has bytes.
  units.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto c = next(text, pos);
    if (!c) return std::nullopt;
    if (*c >= 0x10000) {
      // The reverse split: 0x1F600 less 0x10000 is 0xF600, whose upper bits give D83D and lower
      // ten DE00.
      units += static_cast<char16_t>(0xD800 + ((*c - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((*c - 0x10000) & 0x3FF));
      continue;
    }
    // A pair written as two halves would come back as one four-byte character: not the same
    // text, so it is not WTF-8.
    if (is_trail_surrogate(*c) && !units.empty() && is_lead_surrogate(units.back())) {
      return std::nullopt;
    }
    units += static_cast<char16_t>(*c);
  }
  return units;
}

bool is_well_formed(std::string_view text) {
  return to_utf16(text).has_value();
}

std::size_t utf16_length(std::string_view text) {
  std::size_t length = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;             // a continuation byte
    // "a" followed by U+1F600 counts 1 + 2 = 3, from five bytes.
    length += byte >= 0xF0 && byte <= 0xF4 ? 2 : 1;  // four bytes: a surrogate pair
  }
  return length;
}

}  // namespace platform::wtf8
