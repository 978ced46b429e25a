// What the window's taskbar button shows over a run: work going on while busy; after a run whose
// last step line is an "[X]" line, the error state until the window is next activated; and a
// flash when a run ends while the window is not in the foreground, so that a user who turned to
// other work during a long download sees that it has ended.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/taskbar.h"

class TaskbarButton {
 public:
  // `window` gives the native handle of the top-level window; `in_foreground` says whether it is
  // the window the user works in.
  TaskbarButton(platform::Taskbar& taskbar, std::function<std::uintptr_t()> window,
                std::function<bool()> in_foreground);

  void busy_started();
  void line_logged(std::string_view line);
  void busy_ended();
  void activated();

 private:
  void show(platform::TaskbarState state);

  platform::Taskbar& taskbar_;
  std::function<std::uintptr_t()> window_;
  std::function<bool()> in_foreground_;
  bool busy_ = false;
  bool last_step_failed_ = false;
  platform::TaskbarState shown_ = platform::TaskbarState::none;
};
