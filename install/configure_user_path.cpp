// Placeholder until the PATH configuration lands.
#include "app/trovane.h"

void Trovane::_configure_user_path(const std::string&) {}
