#include "platform/title_bar.h"

// The emulated Windows' windows get their title bars from the X window manager.
void platform::use_dark_title_bar(std::uintptr_t, bool) {}
