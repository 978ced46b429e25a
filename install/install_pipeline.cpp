// Placeholder until the install pipeline lands.
#include "app/trovane.h"

void Trovane::_on_install_click() {}
void Trovane::_install_ffmpeg() {}
