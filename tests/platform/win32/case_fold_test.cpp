// The tool folds letter case with its own table, the same on every system: it must agree with
// the comparison that Windows itself makes of names, ignoring case.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/winpath.h"
#include "platform/wtf8.h"

namespace {

char16_t folded(char16_t unit) {
  const auto units = platform::wtf8::to_utf16(
      platform::winpath::fold_case(platform::wtf8::from_utf16(std::u16string_view(&unit, 1))));
  return units && units->size() == 1 ? (*units)[0] : u'\0';
}

}  // namespace

// Two units are one letter to Windows exactly when they are one to the tool: the system's
// uppercase form of each unit (the table that CompareStringOrdinal ignoring case uses) and the
// tool's give the same classes.
TEST(CaseFold, AgreesWithTheSystemForEveryUnit) {
  using Upcase = WCHAR(NTAPI*)(WCHAR);
  const auto system_upcase = reinterpret_cast<Upcase>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlUpcaseUnicodeChar")));
  ASSERT_NE(system_upcase, nullptr);
  std::string differences;
  int count = 0;
  for (char32_t c = 1; c <= 0xFFFF; ++c) {
    const auto unit = static_cast<char16_t>(c);
    const char16_t ours = folded(unit);
    const auto system = static_cast<char16_t>(system_upcase(static_cast<WCHAR>(unit)));
    const auto wide_unit = static_cast<wchar_t>(unit);
    const auto wide_ours = static_cast<wchar_t>(ours);
    const bool same_class = folded(system) == ours &&
                            system_upcase(static_cast<WCHAR>(ours)) == static_cast<WCHAR>(system) &&
                            CompareStringOrdinal(&wide_unit, 1, &wide_ours, 1, TRUE) == CSTR_EQUAL;
    if (!same_class && ++count <= 40) {
      char line[64];
      std::snprintf(line, sizeof line, " U+%04X: ours %04X, system %04X", static_cast<unsigned>(c),
                    static_cast<unsigned>(ours), static_cast<unsigned>(system));
      differences += line;
    }
  }
  EXPECT_EQ(count, 0) << differences;
}
