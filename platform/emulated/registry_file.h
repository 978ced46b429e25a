// The emulated registry as a text file a person can read and edit:
//
//   [HKEY_CURRENT_USER\Environment]
//   REG_EXPAND_SZ Path=%USERPROFILE%\AppData\Local\Microsoft\WindowsApps;
//
// One section per key, one value per line: its type, a space, its name, "=" and its data.
// Backslashes and %VAR% stay as they are; "^" and two hex digits stand for a byte that would
// break the line (control characters, "^" itself, "=" in a name, "]" in a key, white space at
// the end), so any text round-trips. Lines starting with ";" are comments.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace platform::emulated {

struct StoredValue {
  std::string name;
  RegistryType type = RegistryType::sz;
  std::string data;  // the text; for other types whatever text the test stored
};

struct StoredKey {
  RegistryRoot root = RegistryRoot::current_user;
  std::string path;  // "Environment"
  std::vector<StoredValue> values;
};

// Keys and value names match regardless of letter case.
struct RegistryData {
  std::vector<StoredKey> keys;

  StoredKey* find_key(RegistryRoot root, std::string_view path);
  StoredKey& add_key(RegistryRoot root, std::string_view path);  // the existing one if any
  static StoredValue* find_value(StoredKey& key, std::string_view name);
};

// "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE".
std::string_view root_name(RegistryRoot root);

std::string format_registry(const RegistryData& data);
// Throws std::runtime_error naming the line that cannot be read.
RegistryData parse_registry(std::string_view text);

// A missing file is an empty registry. Throws Error(other) when the file cannot be read.
RegistryData load_registry(const std::filesystem::path& file);
// Writes a new file beside `file` and renames it over `file`, so a reader sees either the old
// registry or the new one. Throws Error with the host's reason.
void save_registry(const std::filesystem::path& file, const RegistryData& data);

}  // namespace platform::emulated
