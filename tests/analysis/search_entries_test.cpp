/*
 * Checks that a stored PATH value is cut at its semicolons into trimmed, non-empty entries, while
 * quotation marks, %VARS%, slashes, letter case and duplicates stay as they are, because the
 * callers need the text as stored.
 */
#include "analysis/search_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(SearchEntries, TrimsDropsEmptiesAndKeepsEverythingElseAsStored) {
  struct Case {
    const char* value;
    std::vector<std::string> entries;
  } cases[] = {
      {"", {}},
      {";;", {}},
      {" \t ; ", {}},
      {"C:\\a;C:\\b", {"C:\\a", "C:\\b"}},
      {";C:\\a;;C:\\b;", {"C:\\a", "C:\\b"}},
      {"  C:\\a\t;\r\nC:\\b  ", {"C:\\a", "C:\\b"}},
      {"C:\\My Tools\\bin", {"C:\\My Tools\\bin"}},
      {"%SystemRoot%\\system32;\"C:\\q\"", {"%SystemRoot%\\system32", "\"C:\\q\""}},
      {"c:/FFmpeg/Bin/;C:\\a;C:\\a", {"c:/FFmpeg/Bin/", "C:\\a", "C:\\a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(analysis::search_entries(c.value), c.entries) << c.value;
}
