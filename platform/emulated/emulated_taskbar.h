// The taskbar of the emulated Windows: nobody sees it, so it keeps what it was asked, in order.
#pragma once

#include <string>
#include <vector>

#include "platform/taskbar.h"

namespace platform::emulated {

class EmulatedTaskbar : public Taskbar {
 public:
  void set_state(std::uintptr_t window, TaskbarState state) override;
  void flash(std::uintptr_t window) override;

  // "indeterminate", "none", "error" and "flash", one entry a call.
  const std::vector<std::string>& calls() const { return calls_; }
  void clear() { calls_.clear(); }

 private:
  std::vector<std::string> calls_;
};

}  // namespace platform::emulated
