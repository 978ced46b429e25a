// platform::Registry on the registry file of the emulated Windows, with the controls that tests
// use to set values and to refuse access.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/emulated/registry_file.h"
#include "platform/registry.h"

namespace platform::emulated {

class EmulatedRegistry : public Registry {
 public:
  // Each access reads the file afresh, so changes made by another process or by hand count.
  explicit EmulatedRegistry(std::filesystem::path file);

  RegistryValue read(RegistryRoot root, const std::string& key, const std::string& name) override;
  std::vector<NamedValue> read_all(RegistryRoot root, const std::string& key) override;
  void write_expand_sz(RegistryRoot root, const std::string& key, const std::string& name,
                       const std::string& text) override;

  // Controls: set_value creates the key when needed; none of them honours the refusals.
  void set_value(RegistryRoot root, const std::string& key, const std::string& name,
                 RegistryType type, const std::string& text);
  void delete_value(RegistryRoot root, const std::string& key, const std::string& name);
  // The key and every key below it.
  void delete_key(RegistryRoot root, const std::string& key);
  std::optional<RegistryValue> value(RegistryRoot root, const std::string& key,
                                     const std::string& name) const;
  void deny_read(RegistryRoot root, const std::string& key, bool deny);
  void deny_write(RegistryRoot root, const std::string& key, bool deny);

  const std::filesystem::path& file() const { return file_; }

 private:
  // Changes the registry under the lock: load, `change`, save atomically.
  template <typename Change>
  void update(Change change);
  // Loads the registry into `data` and finds the key, refused when `denied` lists it.
  StoredKey& open_key(RegistryData& data, RegistryRoot root, const std::string& key,
                      const std::set<std::string>& denied) const;
  static std::string key_id(RegistryRoot root, const std::string& key);

  std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::set<std::string> read_denied_;
  std::set<std::string> write_denied_;
};

}  // namespace platform::emulated
