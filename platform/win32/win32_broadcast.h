// platform::Broadcast through SendMessageTimeoutW of user32, looked up when it is called.
#pragma once

#include "platform/broadcast.h"

namespace platform::win32 {

class Win32Broadcast : public Broadcast {
 public:
  void send_message_timeout(std::uintptr_t hwnd, unsigned message, std::uintptr_t wparam,
                            const std::string& lparam_text, unsigned flags,
                            unsigned timeout_ms) override;
};

}  // namespace platform::win32
