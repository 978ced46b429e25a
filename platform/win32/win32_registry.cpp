#include "platform/win32/win32_registry.h"

#include <windows.h>

#include <limits>
#include <vector>

#include "platform/win32/system_error.h"
#include "platform/win32/wide_text.h"

namespace platform::win32 {
namespace {

RegistryError registry_error(RegistryStage stage, LSTATUS status) {
  const auto code = static_cast<DWORD>(status);
  return RegistryError(stage, kind_of(code), system_message(code));
}

HKEY handle_of(RegistryRoot root) {
  return root == RegistryRoot::current_user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// An existing key, open for one access; never created.
class OpenKey {
 public:
  OpenKey(RegistryRoot root, const std::string& key, REGSAM rights) {
    const LSTATUS status = RegOpenKeyExW(handle_of(root), wide(key).c_str(), 0, rights, &key_);
    if (status != ERROR_SUCCESS) throw registry_error(RegistryStage::open, status);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  ~OpenKey() { RegCloseKey(key_); }

  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// The stored UTF-16 text up to its first NUL; data need not be terminated, nor of even length.
std::string text_of_data(const std::vector<BYTE>& data) {
  std::wstring text(data.size() / sizeof(wchar_t), L'\0');
  std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(text.size() * sizeof(wchar_t)),
            reinterpret_cast<BYTE*>(text.data()));
  text.resize(std::wcslen(text.c_str()));
  return narrow(text);
}

}  // namespace

RegistryValue Win32Registry::read(RegistryRoot root, const std::string& key,
                                  const std::string& name) {
  OpenKey open(root, key, KEY_READ);
  const std::wstring value_name = wide(name);
  // One query, repeated only when the value grew between the size and the data.
  std::vector<BYTE> data(4096);
  DWORD type = REG_NONE;
  while (true) {
    DWORD size = static_cast<DWORD>(data.size());
    const LSTATUS status =
        RegQueryValueExW(open.get(), value_name.c_str(), nullptr, &type, data.data(), &size);
    if (status == ERROR_SUCCESS) {
      data.resize(size);
      break;
    }
    if (status != ERROR_MORE_DATA) throw registry_error(RegistryStage::query, status);
    data.resize(size);
  }
  RegistryValue value;
  value.type = static_cast<RegistryType>(type);
  if (is_text(value.type)) value.text = text_of_data(data);
  return value;
}

void Win32Registry::write_expand_sz(RegistryRoot root, const std::string& key,
                                    const std::string& name, const std::string& text) {
  const std::wstring data = wide(text);
  if (data.size() >= std::numeric_limits<DWORD>::max() / sizeof(wchar_t)) {
    throw RegistryError(RegistryStage::set, ErrorKind::other, "the text is too long to store");
  }
  OpenKey open(root, key, KEY_SET_VALUE);
  const DWORD size = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));  // with its NUL
  const LSTATUS status = RegSetValueExW(open.get(), wide(name).c_str(), 0, REG_EXPAND_SZ,
                                        reinterpret_cast<const BYTE*>(data.c_str()), size);
  if (status != ERROR_SUCCESS) throw registry_error(RegistryStage::set, status);
}

}  // namespace platform::win32
