// The PATH steps of install and uninstall over seeded random user PATHs on the emulated
// registry (the same cases run on the Windows registry in tests/platform/win32/).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/emulated/emulated_registry.h"
#include "platform/wtf8.h"
#include "tests/support/path_property.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::kUserEnvironmentKey;
using platform::RegistryRoot;
using platform::RegistryType;

class EmulatedStore : public path_property::Store {
 public:
  EmulatedStore() : registry_(folder_.path() / "registry.txt") {}

  void set_up(const path_property::Case& c) override {
    registry_.deny_write(RegistryRoot::current_user, kUserEnvironmentKey, false);
    registry_.delete_key(RegistryRoot::current_user, kUserEnvironmentKey);
    if (c.key_missing) return;
    // Another value beside it, as every real key has.
    registry_.set_value(RegistryRoot::current_user, kUserEnvironmentKey, "TEMP",
                        RegistryType::expand_sz, "%USERPROFILE%\\AppData\\Local\\Temp");
    if (!c.value_missing) {
      std::string data = platform::wtf8::from_utf16(c.units());
      if (c.damaged) data += '\xFF';  // a byte that stands for no UTF-16 text
      registry_.set_value(RegistryRoot::current_user, kUserEnvironmentKey, "Path",
                          c.not_text ? RegistryType::dword : c.type, c.not_text ? "1" : data);
    }
    registry_.deny_write(RegistryRoot::current_user, kUserEnvironmentKey, c.write_refused);
  }

  std::optional<std::string> raw() override {
    const auto value = registry_.value(RegistryRoot::current_user, kUserEnvironmentKey, "PATH");
    if (!value) return std::nullopt;
    return platform::type_name(value->type) + ":" + value->text;
  }

  std::optional<std::pair<RegistryType, std::u16string>> text() override {
    const auto value = registry_.value(RegistryRoot::current_user, kUserEnvironmentKey, "PATH");
    if (!value || !platform::is_text(value->type)) return std::nullopt;
    const auto units = platform::wtf8::to_utf16(value->text);
    if (!units) return std::nullopt;
    return std::make_pair(value->type, *units);
  }

  platform::Registry& registry() override { return registry_; }

 private:
  TempDir folder_;
  platform::emulated::EmulatedRegistry registry_;
};

TEST(PathProperty, EmulatedRegistry) {
  EmulatedStore store;
  EXPECT_EQ(path_property::check_cases(store, 1, 1000), "");
}

}  // namespace
