#include <windows.h>
// After windows.h:
#include <dwmapi.h>

#include "platform/title_bar.h"

namespace platform {

void use_dark_title_bar(std::uintptr_t window, bool dark) {
  // DWMWA_USE_IMMERSIVE_DARK_MODE is 20 from Windows 10 20H1 on, 19 on the builds before it.
  constexpr DWORD kDarkMode = 20;
  constexpr DWORD kDarkModeBefore20H1 = 19;
  const BOOL value = dark ? TRUE : FALSE;
  const HWND hwnd = reinterpret_cast<HWND>(window);
  if (FAILED(DwmSetWindowAttribute(hwnd, kDarkMode, &value, sizeof(value)))) {
    DwmSetWindowAttribute(hwnd, kDarkModeBefore20H1, &value, sizeof(value));
  }
}

}  // namespace platform
