// The window's button on the taskbar: its progress state and its flashing. The Win32 back end
// drives ITaskbarList3 and FlashWindowEx; the emulated one records what it was asked.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {

enum class TaskbarState {
  none,           // the plain button
  indeterminate,  // work going on, of unknown length
  error,          // a full red bar: the last run failed
};

class Taskbar {
 public:
  virtual ~Taskbar() = default;
  // `window` is the top-level window's native handle (an HWND on Windows). Failures are passed
  // over: the button is an extra, never a reason to stop.
  virtual void set_state(std::uintptr_t window, TaskbarState state) = 0;
  // Flashes the button until the window comes to the foreground.
  virtual void flash(std::uintptr_t window) = 0;
};

// The taskbar of the machine the tool runs on; the emulated Windows has none that anyone sees,
// so there it records.
std::unique_ptr<Taskbar> open_native_taskbar();

}  // namespace platform
