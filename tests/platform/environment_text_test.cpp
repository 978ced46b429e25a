// The pure rules of environment text: %NAME% references and the NUL that ends a stored value.
#include <gtest/gtest.h>

#include <string>

#include "platform/environment_variables.h"
#include "platform/stored_text.h"

// The row "%NOPE%SystemRoot%" is traced so: NOPE is undefined, so "%NOPE" stays as text, and the
// second "%" then pairs with the third to give C:\Windows. An empty value counts as defined:
// "a%Empty%b" loses the reference, where an unknown name would have kept it.
TEST(ExpandVariables, AsExpandEnvironmentStringsDoes) {
  const platform::Variables variables{
      {"USERPROFILE", "C:\\Users\\ann"}, {"SystemRoot", "C:\\Windows"}, {"Empty", ""}};
  const struct {
    const char* text;
    const char* expanded;
  } cases[] = {
      {"%USERPROFILE%\\scoop\\shims", "C:\\Users\\ann\\scoop\\shims"},
      {"%userprofile%\\x;%SYSTEMROOT%", "C:\\Users\\ann\\x;C:\\Windows"},  // any letter case
      {"%NOPE%\\bin", "%NOPE%\\bin"},                                      // undefined: literal
      {"%NOPE%SystemRoot%", "%NOPEC:\\Windows"},  // the second "%" may open the next reference
      {"100%", "100%"},
      {"%%", "%%"},
      {"a%Empty%b", "ab"},
      {"%USERPROFILE", "%USERPROFILE"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::expand_variables(c.text, variables), c.expanded) << c.text;
  }
}

// "PATH" finds the entry "Path", whose value changes while its spelling stays; "New" matches
// nothing and is added.
TEST(SetVariable, ReplacesInAnyLetterCaseAndKeepsTheFirstName) {
  platform::Variables variables{{"Path", "a"}};
  platform::set_variable(variables, "PATH", "b");
  platform::set_variable(variables, "New", "c");
  EXPECT_EQ(variables, (platform::Variables{{"Path", "b"}, {"New", "c"}}));
}

TEST(StoredText, WindowsUsesTheTextUpToTheFirstNul) {
  using namespace std::string_literals;
  const struct {
    // A std::string with the s suffix carries its length, so the text after an embedded NUL is
    // part of the case.
    std::string stored;
    std::string used;
    std::string tail;
  } cases[] = {
      {"C:\\a;C:\\b", "C:\\a;C:\\b", ""}, {"C:\\a\0junk;C:\\b"s, "C:\\a", "\0junk;C:\\b"s},
      {"\0C:\\a"s, "", "\0C:\\a"s},       {"C:\\a;\0"s, "C:\\a;", "\0"s},
      {"a\0b\0c"s, "a", "\0b\0c"s},       {"", "", ""},
  };
  for (const auto& c : cases) {
    const auto parts = platform::split_at_nul(c.stored);
    EXPECT_EQ(parts.used, c.used);
    EXPECT_EQ(parts.tail, c.tail);
    // Splitting loses nothing: the used text and the tail give the stored text back. A new text
    // can also take the old tail, so "a\0b\0c" with "X" becomes "X\0b\0c".
    EXPECT_EQ(platform::with_tail(parts.used, parts), c.stored);
    EXPECT_EQ(platform::with_tail("X", parts), "X" + c.tail);
  }
}
