// The colours of a window's title bar, which the system draws: dark or light.
#pragma once

#include <cstdint>

namespace platform {

// `window` is the top-level window's native handle (an HWND on Windows). Does nothing where the
// system draws no title bar of its own colours (the emulated Windows, Windows before 10 1809).
void use_dark_title_bar(std::uintptr_t window, bool dark);

}  // namespace platform
