// Light or dark, as Windows' app mode says: the style and palette of the tool's windows.
#pragma once

#include <QPalette>

class QWidget;

// The dark palette on Fusion, near Windows 11's dark apps: #202020 window, white text.
QPalette dark_palette();

// Puts the application in dark (Fusion, dark_palette) or light (the platform's style and
// palette) mode; either keeps access keys hidden until Alt is held (AccessKeyStyle).
void apply_app_mode(bool dark);
