/*
 * Reads the version resource of version_record_holder.exe, built beside the tests, and checks it
 * piece by piece. The fixture loads the whole record into one buffer before each test, and query()
 * then looks up single parts of it by path: the fixed block, the translation list and the string
 * table.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "platform/win32/wide_text.h"
#include "tests/platform/win32/win32_fixture.h"

namespace {

class VersionRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The record is read from the file on disk; the program is not started.
    const std::wstring file = win32_test::w(win32_test::beside_tests("version_record_holder.exe"));
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    record.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, record.data()));
  }

  // The result points into `record`, so it holds only while that buffer is neither resized nor
  // destroyed. A missing path gives null. The length counts bytes for binary values but characters
  // for strings.
  template <typename T>
  const T* query(const std::wstring& path, UINT* length = nullptr) {
    void* data = nullptr;
    UINT size = 0;
    if (!VerQueryValueW(record.data(), path.c_str(), &data, &size)) return nullptr;
    if (length) *length = size;
    return static_cast<const T*>(data);
  }

  std::vector<BYTE> record;
};

TEST_F(VersionRecordTest, FixedPartNamesVersion2310OfAnApplication) {
  UINT size = 0;
  const auto* fixed = query<VS_FIXEDFILEINFO>(L"\\", &size);
  ASSERT_NE(fixed, nullptr);
  ASSERT_EQ(size, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Each half packs two 16-bit numbers, the higher one first: 2 and 3 here, then 1 and 0 below,
  // which together read 2.3.1.0.
  EXPECT_EQ(fixed->dwFileVersionMS, (2u << 16) | 3u);
  EXPECT_EQ(fixed->dwFileVersionLS, 1u << 16);
  EXPECT_EQ(fixed->dwProductVersionMS, (2u << 16) | 3u);
  EXPECT_EQ(fixed->dwProductVersionLS, 1u << 16);
  EXPECT_EQ(fixed->dwFileType, DWORD{VFT_APP});
  EXPECT_EQ(fixed->dwFileOS, DWORD{VOS_NT_WINDOWS32});
}

TEST_F(VersionRecordTest, OneTranslationJapaneseUnicode) {
  UINT size = 0;
  const auto* translation = query<WORD>(L"\\VarFileInfo\\Translation", &size);
  ASSERT_NE(translation, nullptr);
  // One language and code page pair takes 4 bytes; a second translation would make it 8.
  ASSERT_EQ(size, 2 * sizeof(WORD));
  EXPECT_EQ(translation[0], 0x0411);
  // 1200 is 0x04B0, so this pair written in hexadecimal is the table name 041104B0 that the string
  // test looks under.
  EXPECT_EQ(translation[1], 1200);
}

TEST_F(VersionRecordTest, SixStringsOfTheJapaneseUnicodeTable) {
  const std::pair<const wchar_t*, const char*> strings[] = {
      {L"FileDescription", "Trovane - Install, Update, and Uninstall FFmpeg"},
      {L"FileVersion", "2.3.1.0"},
      {L"InternalName", "Trovane"},
      {L"OriginalFilename", "trovane.exe"},
      {L"ProductName", "Trovane"},
      {L"ProductVersion", "2.3.1.0"},
  };
  for (const auto& [key, expected] : strings) {
    const auto* text = query<wchar_t>(std::wstring(L"\\StringFileInfo\\041104B0\\") + key);
    ASSERT_NE(text, nullptr) << platform::win32::narrow(key);
    EXPECT_EQ(platform::win32::narrow(text), expected);
  }
}

}  // namespace
