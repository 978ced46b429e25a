/*
 * Converts into a caller-owned std::tm, because localtime's shared result could be overwritten by
 * another thread.
 */
#include "platform/local_time.h"

#include <chrono>

namespace platform {

std::tm local_now() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return local;
}

}  // namespace platform
