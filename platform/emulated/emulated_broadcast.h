// The environment broadcast of the emulated Windows: absent unless offered, then recorded.
#pragma once

#include <mutex>
#include <vector>

#include "platform/broadcast.h"
#include "platform/emulated/emulated_windows.h"

namespace platform::emulated {

class EmulatedBroadcast : public Broadcast {
 public:
  void send_message_timeout(std::uintptr_t hwnd, unsigned message, std::uintptr_t wparam,
                            const std::string& lparam_text, unsigned flags,
                            unsigned timeout_ms) override;

  void offer(bool offered);
  std::vector<BroadcastCall> calls() const;

 private:
  mutable std::mutex mutex_;
  bool offered_ = false;
  std::vector<BroadcastCall> calls_;
};

}  // namespace platform::emulated
