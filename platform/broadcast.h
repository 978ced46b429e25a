// Announcing to running programs that the environment changed.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class Broadcast {
 public:
  virtual ~Broadcast() = default;

  // SendMessageTimeoutW(hwnd, message, wparam, lparam = the UTF-16 form of `lparam_text`, flags,
  // timeout_ms, &result). Blocks until the call returns; the result is not read. Throws
  // platform::Error when user32 or the function is unavailable or the system reports an error.
  virtual void send_message_timeout(std::uintptr_t hwnd, unsigned message, std::uintptr_t wparam,
                                    const std::string& lparam_text, unsigned flags,
                                    unsigned timeout_ms) = 0;
};

}  // namespace platform
