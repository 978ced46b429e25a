// Windows' app mode ("Choose your app mode" in Settings > Personalisation > Colours): the
// DWORD AppsUseLightTheme under HKEY_CURRENT_USER, 0 for dark.
#pragma once

#include "platform/registry.h"

namespace platform {

inline constexpr const char* kPersonalizeKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// True when the user chose dark apps. A missing key or value, or one of another type or size,
// means light, as Windows itself takes it.
bool apps_use_dark_theme(Registry& registry);

}  // namespace platform
