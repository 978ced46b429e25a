/*
 * Turns each taskbar request into a word appended to one list, ignoring the window handle, so
 * requests for different windows share a single sequence.
 */
#include "platform/emulated/emulated_taskbar.h"

namespace platform::emulated {

void EmulatedTaskbar::set_state(std::uintptr_t, TaskbarState state) {
  switch (state) {
    case TaskbarState::none:
      calls_.push_back("none");
      return;
    case TaskbarState::indeterminate:
      calls_.push_back("indeterminate");
      return;
    case TaskbarState::error:
      calls_.push_back("error");
      return;
  }
}

void EmulatedTaskbar::flash(std::uintptr_t) {
  calls_.push_back("flash");
}

}  // namespace platform::emulated

// Each caller gets its own recorder, starting with an empty list.
std::unique_ptr<platform::Taskbar> platform::open_native_taskbar() {
  return std::make_unique<emulated::EmulatedTaskbar>();
}
