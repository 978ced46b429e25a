#include "platform/win32/wide_text.h"

#include <windows.h>

#include <limits>

#include "platform/error.h"

namespace platform::win32 {
namespace {

int checked_size(std::size_t size) {
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw Error(ErrorKind::other, "the text is too long to convert");
  }
  return static_cast<int>(size);
}

std::wstring decode(UINT code_page, std::string_view bytes, const char* what) {
  if (bytes.empty()) return {};
  const int size = checked_size(bytes.size());
  const int length =
      MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (length <= 0) throw Error(ErrorKind::other, std::string("the text is not valid ") + what);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, text.data(), length);
  return text;
}

}  // namespace

std::wstring wide(std::string_view utf8) {
  return decode(CP_UTF8, utf8, "UTF-8");
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int size = checked_size(utf16.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

std::string from_ansi(std::string_view bytes) {
  return narrow(decode(CP_ACP, bytes, "text of the ANSI code page"));
}

}  // namespace platform::win32
