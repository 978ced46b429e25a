// The local time now, as the user's clock shows it: for names and notes that people read.
#pragma once

#include <ctime>

namespace platform {

std::tm local_now();

}  // namespace platform
