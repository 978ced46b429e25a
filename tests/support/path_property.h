// A property test of the PATH steps over any registry: seeded cases of realistic user PATHs
// (blank entries, trailing and doubled separators, quotes, %VARS%, letters beyond ASCII,
// unpaired surrogates and NULs, lengths about the limit, both text types, a missing key or value,
// a value that cannot be kept exactly, a refused write), each run through the install's PATH
// step and then the uninstall's, and judged by a small oracle of the rules that knows every
// entry's part from the way it was made. The same seeds give the same cases on every system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace path_property {

struct Entry {
  std::u16string units;
  bool leads_to_external = false;  // made from the external copy's folder
  bool names_bin = false;          // the bin folder, white space around it and case aside
  bool exact_bin = false;          // "C:\ffmpeg\bin" with white space around it at most
};

struct Case {
  std::uint64_t seed = 0;
  bool key_missing = false;
  bool value_missing = false;
  bool not_text = false;  // a REG_DWORD
  bool damaged = false;   // stored data that no text carries exactly
  bool write_refused = false;
  platform::RegistryType type = platform::RegistryType::expand_sz;
  std::vector<Entry> entries;
  std::optional<std::string> external_ffmpeg;  // the file as the analysis gives it
  std::string external_dir;                    // its folder as the log line shows it

  std::u16string units() const;  // the entries joined with ";"
  std::string describe() const;
};

Case make_case(std::uint64_t seed);

// The registry under test, set up and looked at without the code under test.
class Store {
 public:
  virtual ~Store() = default;
  // The user environment key as the case has it, and the refusal of writes.
  virtual void set_up(const Case& c) = 0;
  // The value's type and data as stored, to tell "unchanged" (nothing when missing).
  virtual std::optional<std::string> raw() = 0;
  // The value's type and text units (nothing when missing or not text).
  virtual std::optional<std::pair<platform::RegistryType, std::u16string>> text() = 0;
  virtual platform::Registry& registry() = 0;
};

// Runs `count` cases from `first_seed` on; gives a description of every failure ("" when none).
std::string check_cases(Store& store, std::uint64_t first_seed, int count);

}  // namespace path_property
