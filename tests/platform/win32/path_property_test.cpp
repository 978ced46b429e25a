// The PATH steps of install and uninstall over the same seeded random user PATHs as on the
// emulated registry, here on the Windows registry. The steps' key is redirected to a scratch key
// under HKEY_CURRENT_USER, so that a run on a real Windows never touches the user's own PATH,
// while every read and write is the real call on a real key.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "platform/registry.h"
#include "platform/win32/system_error.h"
#include "platform/win32/win32_registry.h"
#include "platform/wtf8.h"
#include "tests/support/path_property.h"

namespace {

using platform::RegistryRoot;
using platform::RegistryType;

const wchar_t kScratchParent[] = L"Software\\Trovane Tests";
const wchar_t kScratchKey[] = L"Software\\Trovane Tests\\Environment";
const char kScratchKeyText[] = "Software\\Trovane Tests\\Environment";

// The Win32 registry with the user environment key moved to the scratch key, and writes refused
// with the system's own failure when a case asks for it.
class RedirectedRegistry : public platform::Registry {
 public:
  platform::RegistryValue read(RegistryRoot root, const std::string& key,
                               const std::string& name) override {
    return real_.read(root, moved(root, key), name);
  }
  std::vector<platform::NamedValue> read_all(RegistryRoot root, const std::string& key) override {
    return real_.read_all(root, moved(root, key));
  }
  void write_expand_sz(RegistryRoot root, const std::string& key, const std::string& name,
                       const std::string& text) override {
    if (refuse_writes) {
      throw platform::RegistryError(platform::RegistryStage::open,
                                    platform::ErrorKind::access_denied,
                                    platform::win32::system_message(ERROR_ACCESS_DENIED));
    }
    real_.write_expand_sz(root, moved(root, key), name, text);
  }

  bool refuse_writes = false;

 private:
  static std::string moved(RegistryRoot root, const std::string& key) {
    const bool user_environment =
        root == RegistryRoot::current_user && key == platform::kUserEnvironmentKey;
    return user_environment ? kScratchKeyText : key;
  }
  platform::win32::Win32Registry real_;
};

class Win32Store : public path_property::Store {
 public:
  ~Win32Store() override { RegDeleteTreeW(HKEY_CURRENT_USER, kScratchParent); }

  void set_up(const path_property::Case& c) override {
    RegDeleteTreeW(HKEY_CURRENT_USER, kScratchKey);
    registry_.refuse_writes = c.write_refused;
    if (c.key_missing) return;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kScratchKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::wstring temp = L"%USERPROFILE%\\AppData\\Local\\Temp";
    RegSetValueExW(key, L"TEMP", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(temp.c_str()),
                   static_cast<DWORD>((temp.size() + 1) * sizeof(wchar_t)));
    if (!c.value_missing) {
      if (c.not_text) {
        const DWORD one = 1;
        RegSetValueExW(key, L"Path", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
      } else {
        std::u16string units = c.units() + u'\0';
        std::string data(reinterpret_cast<const char*>(units.data()), units.size() * 2);
        if (c.damaged) data += 'x';  // half a unit: no text carries it
        RegSetValueExW(key, L"Path", 0, static_cast<DWORD>(c.type),
                       reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
      }
    }
    RegCloseKey(key);
  }

  std::optional<std::string> raw() override {
    DWORD type = 0, size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kScratchKey, L"PATH", RRF_RT_ANY | RRF_NOEXPAND, &type,
                     nullptr, &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    std::string data(size, '\0');
    RegGetValueW(HKEY_CURRENT_USER, kScratchKey, L"PATH", RRF_RT_ANY | RRF_NOEXPAND, &type,
                 data.data(), &size);
    data.resize(size);
    return std::to_string(type) + ":" + data;
  }

  std::optional<std::pair<RegistryType, std::u16string>> text() override {
    auto data = raw();
    if (!data) return std::nullopt;
    const auto colon = data->find(':');
    const auto type = static_cast<RegistryType>(std::stoul(data->substr(0, colon)));
    if (!platform::is_text(type)) return std::nullopt;
    const std::string bytes = data->substr(colon + 1);
    std::u16string units(bytes.size() / 2, u'\0');
    std::memcpy(units.data(), bytes.data(), units.size() * 2);
    if (!units.empty() && units.back() == u'\0') units.pop_back();  // the one ending NUL
    return std::make_pair(type, units);
  }

  platform::Registry& registry() override { return registry_; }

 private:
  RedirectedRegistry registry_;
};

TEST(PathProperty, Win32Registry) {
  Win32Store store;
  EXPECT_EQ(path_property::check_cases(store, 1, 600), "");
}

}  // namespace
