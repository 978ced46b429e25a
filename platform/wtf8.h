// Registry text inside the tool. Windows stores text as UTF-16 code units that need not be valid
// UTF-16: an unpaired surrogate or an embedded NUL is as much part of a PATH value as any letter.
// The tool keeps such text as WTF-8 (UTF-8 that may also encode an unpaired surrogate, in three
// bytes as UTF-8 would), so every sequence of units makes the round trip unchanged, while valid
// text stays plain UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::wtf8 {

// Never fails: every sequence of units has its WTF-8 form.
std::string from_utf16(std::u16string_view units);

// The units of `text`, or nothing when `text` is not well-formed WTF-8 (a stray or missing
// continuation byte, an overlong form, a value past U+10FFFF, or a surrogate pair written as two
// three-byte halves instead of one four-byte character).
std::optional<std::u16string> to_utf16(std::string_view text);

bool is_well_formed(std::string_view text);

// How many UTF-16 code units `text` takes, the unit in which Windows counts the length of a
// value: a character beyond U+FFFF takes two. Meant for well-formed text.
std::size_t utf16_length(std::string_view text);

}  // namespace platform::wtf8
