// Placeholder until the uninstall pipeline lands.
#include "app/trovane.h"

void Trovane::_on_uninstall_click() {}
bool Trovane::_check_ffmpeg_path_in_registry() { return false; }
void Trovane::_uninstall_ffmpeg() {}
