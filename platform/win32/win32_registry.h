// platform::Registry on the Windows registry: RegOpenKeyExW, one RegQueryValueExW or
// RegSetValueExW, and RegCloseKey, also on failure.
#pragma once

#include "platform/registry.h"

namespace platform::win32 {

class Win32Registry : public Registry {
 public:
  RegistryValue read(RegistryRoot root, const std::string& key, const std::string& name) override;
  std::vector<NamedValue> read_all(RegistryRoot root, const std::string& key) override;
  void write_expand_sz(RegistryRoot root, const std::string& key, const std::string& name,
                       const std::string& text) override;
};

}  // namespace platform::win32
