#include "platform/win32/long_path.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace platform::win32 {
namespace {

// CreateDirectoryW's limit: MAX_PATH less room for an 8.3 file name.
constexpr std::size_t kClassicLimit = MAX_PATH - 12;

std::wstring full_path(const std::wstring& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return full;
}

}  // namespace

std::wstring file_path(const std::string& path) {
  std::wstring text = wide(path);
  if (text.size() < kClassicLimit || text.starts_with(L"\\\\?\\") || text.starts_with(L"\\\\.\\")) {
    return text;
  }
  // The "\\?\" form is taken literally: separators, "." and ".." are resolved first.
  const std::wstring full = full_path(text);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return text;
}

}  // namespace platform::win32
