#include "platform/emulated/emulated_broadcast.h"

#include "platform/error.h"

namespace platform::emulated {

void EmulatedBroadcast::send_message_timeout(std::uintptr_t hwnd, unsigned message,
                                             std::uintptr_t wparam, const std::string& lparam_text,
                                             unsigned flags, unsigned timeout_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!offered_) {
    throw Error(ErrorKind::other, "user32.dll is not available on the emulated Windows");
  }
  calls_.push_back({hwnd, message, wparam, lparam_text, flags, timeout_ms});
}

void EmulatedBroadcast::offer(bool offered) {
  std::lock_guard<std::mutex> lock(mutex_);
  offered_ = offered;
}

std::vector<BroadcastCall> EmulatedBroadcast::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

}  // namespace platform::emulated
