#include "platform/win32/win32_broadcast.h"

#include <windows.h>

#include "platform/win32/system_error.h"
#include "platform/win32/wide_text.h"

namespace platform::win32 {
namespace {

using SendMessageTimeoutFunction = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM, UINT, UINT,
                                                    PDWORD_PTR);

// user32 is looked up rather than linked, so that a system without it reports a failure instead
// of the tool failing to start.
SendMessageTimeoutFunction send_message_timeout_function() {
  HMODULE user32 = LoadLibraryW(L"user32.dll");
  if (!user32) throw with_context(error_of(GetLastError()), "load", "user32.dll");
  auto function = reinterpret_cast<SendMessageTimeoutFunction>(
      reinterpret_cast<void*>(GetProcAddress(user32, "SendMessageTimeoutW")));
  if (!function) throw with_context(error_of(GetLastError()), "find", "SendMessageTimeoutW");
  return function;  // user32 stays loaded for the life of the process
}

}  // namespace

void Win32Broadcast::send_message_timeout(std::uintptr_t hwnd, unsigned message,
                                          std::uintptr_t wparam, const std::string& lparam_text,
                                          unsigned flags, unsigned timeout_ms) {
  static const SendMessageTimeoutFunction send = send_message_timeout_function();
  const std::wstring text = wide(lparam_text);
  DWORD_PTR result = 0;
  // Neither the return value nor the result is read: a window that does not answer in time is
  // its own matter, not a failure of the announcement.
  send(reinterpret_cast<HWND>(hwnd), message, wparam, reinterpret_cast<LPARAM>(text.c_str()), flags,
       timeout_ms, &result);
}

}  // namespace platform::win32
