#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <optional>
#include <vector>

#include "platform/registry.h"
#include "platform/win32/system_error.h"
#include "platform/win32/win32_registry.h"
#include "tests/platform/win32/win32_fixture.h"

namespace {

using platform::ErrorKind;
using platform::RegistryError;
using platform::RegistryRoot;
using platform::RegistryStage;
using platform::RegistryType;
using win32_test::w;

// The user PATH as it was, put back after each test: on a real Windows these tests run against
// the user's own registry.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DWORD type = 0, size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Environment", L"PATH", RRF_RT_ANY | RRF_NOEXPAND, &type,
                     nullptr, &size) != ERROR_SUCCESS) {
      return;
    }
    saved_.emplace(size);
    RegGetValueW(HKEY_CURRENT_USER, L"Environment", L"PATH", RRF_RT_ANY | RRF_NOEXPAND, &type,
                 saved_->data(), &size);
    saved_->resize(size);
    saved_type_ = type;
  }
  void TearDown() override {
    if (saved_) {
      RegSetKeyValueW(HKEY_CURRENT_USER, L"Environment", L"PATH", saved_type_, saved_->data(),
                      static_cast<DWORD>(saved_->size()));
    } else {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Environment", L"PATH");
    }
  }

  // Stores a value of any type without going through the code under test.
  static void store(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Environment", name, type, data, size),
              ERROR_SUCCESS);
  }
  static void store_text(const wchar_t* name, DWORD type, const std::wstring& text) {
    store(name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
  static std::vector<BYTE> stored_data(const wchar_t* name) {
    DWORD size = 0;
    RegGetValueW(HKEY_CURRENT_USER, L"Environment", name, RRF_RT_ANY | RRF_NOEXPAND, nullptr,
                 nullptr, &size);
    std::vector<BYTE> data(size);
    RegGetValueW(HKEY_CURRENT_USER, L"Environment", name, RRF_RT_ANY | RRF_NOEXPAND, nullptr,
                 data.data(), &size);
    data.resize(size);
    return data;
  }
  static DWORD stored_type(const wchar_t* name) {
    DWORD type = 0;
    RegGetValueW(HKEY_CURRENT_USER, L"Environment", name, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr,
                 nullptr);
    return type;
  }

  platform::win32::Win32Registry registry;

 private:
  std::optional<std::vector<BYTE>> saved_;
  DWORD saved_type_ = REG_NONE;
};

TEST_F(RegistryTest, ReadsTextOfBothTypesUnexpandedWhateverTheNameCase) {
  const std::string text = "%USERPROFILE%\\bin;C:\\Program Files\\Été\\日本;;C:\\ffmpeg\\bin";
  for (const DWORD type : {DWORD{REG_SZ}, DWORD{REG_EXPAND_SZ}}) {
    store_text(L"Path", type, w(text));
    const auto value = registry.read(RegistryRoot::current_user, "Environment", "PATH");
    EXPECT_EQ(value.type, static_cast<RegistryType>(type));
    EXPECT_EQ(value.text, text);
  }
}

// A value that is not text carries its stored bytes (the app mode is a REG_DWORD).
TEST_F(RegistryTest, ReadsTheBytesOfOtherTypes) {
  const DWORD zero = 0;
  store(L"PATH", REG_DWORD, &zero, sizeof(zero));
  const auto dword = registry.read(RegistryRoot::current_user, "Environment", "PATH");
  EXPECT_EQ(dword.type, RegistryType::dword);
  EXPECT_EQ(dword.bytes, std::string(4, '\0'));
  EXPECT_EQ(dword.text, "");
  const BYTE binary[] = {1, 2, 0, 3};
  store(L"PATH", REG_BINARY, binary, sizeof(binary));
  EXPECT_EQ(registry.read(RegistryRoot::current_user, "Environment", "PATH").bytes,
            std::string("\1\2\0\3", 4));
}

TEST_F(RegistryTest, ReadsTextStoredWithoutItsNul) {
  const std::wstring text = L"C:\\a;C:\\b";
  store(L"PATH", REG_SZ, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)));
  EXPECT_EQ(registry.read(RegistryRoot::current_user, "Environment", "PATH").text, "C:\\a;C:\\b");
}

// Whatever units are stored come back as text that writes them back unchanged: unpaired
// surrogates, embedded NULs and characters beyond U+FFFF included.
TEST_F(RegistryTest, TextKeepsEveryStoredUnit) {
  struct Case {
    const char* what;
    std::wstring units;
    std::string text;
  } cases[] = {
      {"lead surrogate",
       L"C:\\a\xD800"
       L"b;C:\\c",
       "C:\\a\xED\xA0\x80"
       "b;C:\\c"},
      {"trail surrogate", L"\xDC00;C:\\c", "\xED\xB0\x80;C:\\c"},
      {"pair", L"C:\\\xD83C\xDFAC", "C:\\\xF0\x9F\x8E\xAC"},
      {"embedded NUL", std::wstring(L"C:\\a\0C:\\b;C:\\c", 14),
       std::string("C:\\a\0C:\\b;C:\\c", 14)},
      {"NUL last", std::wstring(L"C:\\a\0", 5), std::string("C:\\a\0", 5)},
  };
  for (const auto& c : cases) {
    store_text(L"PATH", REG_EXPAND_SZ, c.units);
    const auto value = registry.read(RegistryRoot::current_user, "Environment", "PATH");
    EXPECT_EQ(value.text, c.text) << c.what;
    EXPECT_EQ(value.lost, "") << c.what;
    registry.write_expand_sz(RegistryRoot::current_user, "Environment", "PATH",
                             platform::exact_text_of(value, "PATH"));
    std::wstring stored = c.units + L'\0';
    EXPECT_EQ(stored_data(L"PATH"),
              std::vector<BYTE>(reinterpret_cast<const BYTE*>(stored.data()),
                                reinterpret_cast<const BYTE*>(stored.data() + stored.size())))
        << c.what;
  }
}

// Data that ends in half a unit cannot be written back as it is: it is there to be looked at,
// and an edit of it is refused.
TEST_F(RegistryTest, DataOfOddLengthIsNotKeptExactly) {
  const char data[] = {'C', 0, ':', 0, 'x'};
  store(L"PATH", REG_SZ, data, sizeof data);
  const auto value = registry.read(RegistryRoot::current_user, "Environment", "PATH");
  EXPECT_EQ(platform::text_of(value, "PATH"), "C:");
  EXPECT_EQ(value.lost, "its 5 bytes end in half a UTF-16 unit");
  EXPECT_THROW(platform::exact_text_of(value, "PATH"), platform::Error);
}

TEST_F(RegistryTest, WritesExpandSzReplacingAnyEarlierType) {
  const DWORD number = 7;
  store(L"PATH", REG_DWORD, &number, sizeof number);
  const std::string text = "%SystemRoot%\\x;C:\\ffmpeg\\bin";
  registry.write_expand_sz(RegistryRoot::current_user, "Environment", "Path", text);
  EXPECT_EQ(stored_type(L"PATH"), DWORD{REG_EXPAND_SZ});
  const auto value = registry.read(RegistryRoot::current_user, "Environment", "path");
  EXPECT_EQ(value.type, RegistryType::expand_sz);
  EXPECT_EQ(value.text, text);
}

TEST_F(RegistryTest, LongTextTakesMoreThanOneBuffer) {
  const std::string text(20000, 'a');
  registry.write_expand_sz(RegistryRoot::current_user, "Environment", "PATH", text);
  EXPECT_EQ(registry.read(RegistryRoot::current_user, "Environment", "PATH").text, text);
}

// Every value of the key, long and short, text or not, NULs kept.
TEST_F(RegistryTest, ReadsEveryValueOfAKey) {
  const std::string long_text(20000, 'b');
  registry.write_expand_sz(RegistryRoot::current_user, "Environment", "PATH",
                           std::string("C:\\a\0tail", 10));
  store_text(L"TrovaneLong", REG_SZ, std::wstring(long_text.begin(), long_text.end()));
  const DWORD number = 7;
  store(L"TrovaneNumber", REG_DWORD, &number, sizeof number);
  const auto values = registry.read_all(RegistryRoot::current_user, "Environment");
  RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Environment", L"TrovaneLong");
  RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Environment", L"TrovaneNumber");
  const auto find = [&](const std::string& name) -> const platform::RegistryValue* {
    for (const auto& v : values) {
      if (v.name == name) return &v.value;
    }
    return nullptr;
  };
  ASSERT_NE(find("PATH"), nullptr);
  EXPECT_EQ(find("PATH")->type, RegistryType::expand_sz);
  EXPECT_EQ(find("PATH")->text, std::string("C:\\a\0tail", 10));
  ASSERT_NE(find("TrovaneLong"), nullptr);
  EXPECT_EQ(find("TrovaneLong")->text, long_text);
  ASSERT_NE(find("TrovaneNumber"), nullptr);
  EXPECT_EQ(find("TrovaneNumber")->type, RegistryType::dword);
  EXPECT_THROW(registry.read_all(RegistryRoot::current_user, "No Such Key\\Trovane"),
               RegistryError);
}

TEST_F(RegistryTest, DwordPathIsNoText) {
  const DWORD number = 1;
  store(L"PATH", REG_DWORD, &number, sizeof number);
  const auto value = registry.read(RegistryRoot::current_user, "Environment", "PATH");
  EXPECT_EQ(value.type, RegistryType::dword);
  try {
    platform::text_of(value, "PATH");
    FAIL() << "a REG_DWORD was taken as text";
  } catch (const platform::Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::other);
    EXPECT_EQ(std::string(e.what()), "the registry value PATH is not text (REG_DWORD)");
  }
}

TEST_F(RegistryTest, MachinePathIsText) {
  const auto value =
      registry.read(RegistryRoot::local_machine, platform::kMachineEnvironmentKey, "Path");
  EXPECT_TRUE(platform::is_text(value.type));
  EXPECT_NE(value.text.find("ystem32"), std::string::npos) << value.text;
}

TEST_F(RegistryTest, OpeningAndQueryingFailApart) {
  RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Environment", L"PATH");
  struct Case {
    const char* what;
    std::function<void()> call;
    RegistryStage stage;
  };
  const Case cases[] = {
      {"read, missing key",
       [&] { registry.read(RegistryRoot::current_user, "No Such Key\\Trovane", "PATH"); },
       RegistryStage::open},
      {"read, missing value",
       [&] { registry.read(RegistryRoot::current_user, "Environment", "PATH"); },
       RegistryStage::query},
      {"write, missing key",
       [&] {
         registry.write_expand_sz(RegistryRoot::current_user, "No Such Key\\Trovane", "PATH", "x");
       },
       RegistryStage::open},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const RegistryError& e) {
      EXPECT_EQ(e.stage(), c.stage) << c.what;
      EXPECT_EQ(e.kind(), ErrorKind::not_found) << c.what;
      EXPECT_EQ(e.what(), platform::win32::system_message(ERROR_FILE_NOT_FOUND)) << c.what;
    }
  }
  // A missing key is never created by a write.
  HKEY key;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"No Such Key", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
}

}  // namespace
