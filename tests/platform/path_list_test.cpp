/*
 * Checks that splitting a path list at its semicolons and joining the pieces again changes
 * nothing, blanks and quotation marks included.
 */
#include "platform/path_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pl = platform::path_list;

// One semicolon gives two entries, even empty ones, but an empty text gives none.
TEST(PathList, SplitKeepsEveryPieceAndJoinRestoresTheText) {
  struct Case {
    const char* text;
    std::vector<std::string> entries;
  } cases[] = {
      {"", {}},
      {"A", {"A"}},
      {"A;B", {"A", "B"}},
      {"A;B;", {"A", "B", ""}},
      {";", {"", ""}},
      {";A;;B", {"", "A", "", "B"}},
      {" A ; B", {" A ", " B"}},
      {"%SystemRoot%;\"C:\\a b\"", {"%SystemRoot%", "\"C:\\a b\""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pl::split(c.text), c.entries) << c.text;
    EXPECT_EQ(pl::join(c.entries), c.text) << c.text;
  }
}
