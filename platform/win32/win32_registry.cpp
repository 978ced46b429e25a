/*
 * Reads registry values, one or all of a key, and stores expandable text. Each call opens its key
 * afresh through OpenKey with the access it needs, so calls share no state and the handle is
 * closed on every way out. Text data passes through read_text(), while other data is returned as
 * raw bytes by read() and left out by read_all(). A failed registry call is thrown as a
 * RegistryError naming the stage: open, query or set.
 */
#include "platform/win32/win32_registry.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/win32/system_error.h"
#include "platform/win32/wide_text.h"
#include "platform/wtf8.h"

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
  // When this throws, the object was never constructed, so its destructor does not run and there
  // is no key to close.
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

// The stored UTF-16 units as text, every one of them: embedded NULs and unpaired surrogates
// included, less the one NUL that ends the data when it is there (RegSetValueExW stores it, but
// data set by other means need not have it). Data of an odd length cannot be carried whole.
void read_text(const std::vector<BYTE>& data, RegistryValue& value) {
  // Whole units only: 5 bytes give 2 units, and the odd byte is reported in `lost` below.
  std::u16string units(data.size() / sizeof(char16_t), u'\0');
  std::memcpy(units.data(), data.data(), units.size() * sizeof(char16_t));
  // One NUL at most is removed: the units a, NUL, NUL keep the first NUL as part of the value.
  if (!units.empty() && units.back() == u'\0') units.pop_back();
  value.text = wtf8::from_utf16(units);
  if (data.size() % sizeof(char16_t) != 0) {
    value.lost = "its " + std::to_string(data.size()) + " bytes end in half a UTF-16 unit";
  }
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
    // Holds the buffer's room going in, and the bytes stored or needed coming out. A value of 5000
    // bytes fails the first round, grows the buffer to 5000 and is read in the second.
    DWORD size = static_cast<DWORD>(data.size());
    const LSTATUS status =
        RegQueryValueExW(open.get(), value_name.c_str(), nullptr, &type, data.data(), &size);
    if (status == ERROR_SUCCESS) {
      // Cuts off the unused rest of the buffer, which would otherwise be taken for data.
      data.resize(size);
      break;
    }
    if (status != ERROR_MORE_DATA) throw registry_error(RegistryStage::query, status);
    data.resize(size);
  }
  RegistryValue value;
  value.type = static_cast<RegistryType>(type);
  if (is_text(value.type)) {
    read_text(data, value);
  } else {
    value.bytes.assign(data.begin(), data.end());
  }
  return value;
}

std::vector<NamedValue> Win32Registry::read_all(RegistryRoot root, const std::string& key) {
  OpenKey open(root, key, KEY_READ);
  std::vector<NamedValue> values;
  std::vector<wchar_t> name;
  std::vector<BYTE> data;
  // Buffers for the longest name and data; asked again when a value grew meanwhile.
  const auto size_buffers = [&] {
    DWORD max_name = 0;
    DWORD max_data = 0;
    const LSTATUS info = RegQueryInfoKeyW(open.get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, &max_name, &max_data, nullptr, nullptr);
    if (info != ERROR_SUCCESS) throw registry_error(RegistryStage::query, info);
    // The reported length leaves out the terminating NUL, hence the 1. Growing past the present
    // size too gives every retry more room even when the maximum is unchanged: for a maximum of 4,
    // first 5, then 6.
    name.resize(std::max<std::size_t>(max_name + 1, name.size() + 1));
    data.resize(std::max<std::size_t>(max_data + sizeof(wchar_t), data.size() + 1));
  };
  size_buffers();
  for (DWORD index = 0;;) {
    // The call overwrites both sizes, so they restart from the full capacity; otherwise a short
    // value would limit the next one.
    DWORD name_length = static_cast<DWORD>(name.size());
    DWORD size = static_cast<DWORD>(data.size());
    DWORD type = REG_NONE;
    const LSTATUS status = RegEnumValueW(open.get(), index, name.data(), &name_length, nullptr,
                                         &type, data.data(), &size);
    if (status == ERROR_NO_MORE_ITEMS) return values;
    if (status == ERROR_MORE_DATA) {
      size_buffers();
      // The index stays as it is, so the same value is asked for again.
      continue;
    }
    if (status != ERROR_SUCCESS) throw registry_error(RegistryStage::query, status);
    NamedValue named;
    named.name = narrow(std::wstring_view(name.data(), name_length));
    named.value.type = static_cast<RegistryType>(type);
    if (is_text(named.value.type)) {
      // Only the first `size` bytes belong to this value; the buffer is usually longer.
      read_text(std::vector<BYTE>(data.begin(), data.begin() + size), named.value);
    }
    values.push_back(std::move(named));
    ++index;
  }
}

void Win32Registry::write_expand_sz(RegistryRoot root, const std::string& key,
                                    const std::string& name, const std::string& text) {
  const std::wstring data = wide(text);
  // Tested before multiplying, so that the byte count fits a DWORD: the longest text let through,
  // 2147483646 units, takes 4294967294 bytes with its NUL.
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
