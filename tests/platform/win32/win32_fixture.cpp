/*
 * Gives each test a scratch folder and removes it afterwards, and offers helpers for files, paths
 * and expected errors. Paths are held as narrow text and go through w() into wide text just before
 * a Windows or stream call. Cleaning up calls the Windows API directly and ignores failures, so a
 * leftover file does not fail a test.
 */
#include "tests/platform/win32/win32_fixture.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/win32/system_error.h"
#include "platform/win32/wide_text.h"

namespace win32_test {
namespace {

// Deletes what a test left, read-only files included; the code under test is not used for it.
void delete_all(const std::wstring& path) {
  // Read before the reset below, which would lose the directory and reparse point flags that the
  // later branches depend on.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  // Windows refuses to delete a read-only file, so the attribute goes first.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    DeleteFileW(path.c_str());
    return;
  }
  // A junction or directory link is removed as such. Descending into it would delete the files of
  // its target, which may lie outside the scratch folder.
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") delete_all(path + L"\\" + name);
      } while (FindNextFileW(find, &entry));
      // An open search handle would keep the folder in use and make its removal below fail.
      FindClose(find);
    }
  }
  RemoveDirectoryW(path.c_str());
}

}  // namespace

void ScratchTest::SetUp() {
  static std::atomic<unsigned> counter{0};
  wchar_t temp[MAX_PATH + 1];
  ASSERT_NE(GetTempPathW(MAX_PATH + 1, temp), 0u);
  // The process id separates test programs running at the same time, the counter the tests within
  // one: process 4321 gets trovane-test-4321-1, then -2. The temporary path already ends with a
  // backslash.
  scratch_ = platform::win32::narrow(temp) + "trovane-test-" +
             std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
  ASSERT_TRUE(CreateDirectoryW(w(scratch_).c_str(), nullptr)) << scratch_;
}

void ScratchTest::TearDown() {
  delete_all(w(scratch_));
}

std::string ScratchTest::at(const std::string& name) const {
  return scratch_ + "\\" + name;
}

std::string beside_tests(const std::string& file_name) {
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder(self, length);
  // Keeps the last separator, so the file name can be appended directly.
  folder.resize(folder.find_last_of(L"\\/") + 1);
  return platform::win32::narrow(folder) + file_name;
}

std::wstring w(const std::string& utf8) {
  return platform::win32::wide(utf8);
}

void put_file(const std::string& path, const std::string& content) {
  std::ofstream out(std::filesystem::path(w(path)), std::ios::binary);
  out << content;
  ASSERT_TRUE(out.good()) << path;
}

std::string file_content(const std::string& path) {
  std::ifstream in(std::filesystem::path(w(path)), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void expect_error(const std::function<void()>& call, platform::ErrorKind kind,
                  const std::string& context, DWORD code) {
  try {
    call();
    // Records the failure without throwing, so the handler below is not entered. An exception of
    // another type passes through to the test.
    ADD_FAILURE() << "no failure; expected: " << context;
  } catch (const platform::Error& e) {
    EXPECT_EQ(e.kind(), kind) << e.what();
    EXPECT_EQ(e.what(), context + ": " + platform::win32::system_message(code));
  }
}

}  // namespace win32_test
