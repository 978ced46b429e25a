#include "platform/wtf8.h"

#include <gtest/gtest.h>

#include <string>

namespace wtf8 = platform::wtf8;

// Every sequence of UTF-16 units, valid or not, has one WTF-8 form that gives it back.
TEST(Wtf8, UnitsMakeTheRoundTrip) {
  struct Case {
    std::u16string units;
    std::string text;
    std::size_t length;
  } cases[] = {
      {u"", "", 0},
      {u"C:\\ffmpeg\\bin", "C:\\ffmpeg\\bin", 13},
      {u"J\u00fcrgen\u65e5", "J\xC3\xBCrgen\xE6\x97\xA5", 7},
      {u"\U0001F3AC", "\xF0\x9F\x8E\xAC", 2},                   // a pair: one four-byte character
      {std::u16string(u"a\0b", 3), std::string("a\0b", 3), 3},  // an embedded NUL
      {u"a\xD800", "a\xED\xA0\x80", 2},                         // an unpaired lead surrogate
      {u"\xDFFFz", "\xED\xBF\xBFz", 2},                         // an unpaired trail surrogate
      {u"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80", 2},         // trail then lead: no pair
      {u"\xD83C\xD83C\xDFAC", "\xED\xA0\xBC\xF0\x9F\x8E\xAC", 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wtf8::from_utf16(c.units), c.text) << c.text;
    EXPECT_EQ(wtf8::to_utf16(c.text), c.units) << c.text;
    EXPECT_EQ(wtf8::utf16_length(c.text), c.length) << c.text;
  }
}

TEST(Wtf8, RefusesBytesThatStandForNoUnits) {
  const std::string cases[] = {
      "\xFF",                      // never a UTF-8 byte
      "a\x80",                     // a stray continuation byte
      "\xC3",                      // a sequence cut short
      "\xE6\x97",                  //
      "\xC0\xAF",                  // overlong "/"
      "\xE0\x80\xAF",              // overlong "/"
      "\xF4\x90\x80\x80",          // past U+10FFFF
      "\xED\xA0\xBC\xED\xBE\xAC",  // a pair written as two halves (CESU-8)
  };
  for (const auto& text : cases) {
    EXPECT_FALSE(wtf8::to_utf16(text).has_value()) << testing::PrintToString(text);
    EXPECT_FALSE(wtf8::is_well_formed(text));
  }
}
