#include "platform/win32/wide_text.h"

#include <windows.h>

#include <limits>

#include "platform/error.h"
#include "platform/wtf8.h"

namespace platform::win32 {
namespace {

int checked_size(std::size_t size) {
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw Error(ErrorKind::other, "the text is too long to convert");
  }
  return static_cast<int>(size);
}

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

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

std::wstring wide(std::string_view wtf8_text) {
  const auto units = wtf8::to_utf16(wtf8_text);
  if (!units) throw Error(ErrorKind::other, "the text is not valid UTF-8");
  return std::wstring(units->begin(), units->end());
}

std::string narrow(std::wstring_view utf16) {
  return wtf8::from_utf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(utf16.data()), utf16.size()));
}

std::string from_ansi(std::string_view bytes) {
  return narrow(decode(CP_ACP, bytes, "text of the ANSI code page"));
}

}  // namespace platform::win32
