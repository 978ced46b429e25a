// The taskbar button through ITaskbarList3 (its progress state) and FlashWindowEx. The GUI thread
// calls these, and Qt has initialised COM there (OLE, single-threaded apartment).
#include <windows.h>
// After windows.h:
#include <shobjidl.h>

#include "platform/taskbar.h"

namespace platform {
namespace {

class Win32Taskbar : public Taskbar {
 public:
  ~Win32Taskbar() override {
    if (list_) list_->Release();
  }

  void set_state(std::uintptr_t window, TaskbarState state) override {
    ITaskbarList3* list = taskbar_list();
    if (!list) return;
    const HWND hwnd = reinterpret_cast<HWND>(window);
    switch (state) {
      case TaskbarState::none:
        list->SetProgressState(hwnd, TBPF_NOPROGRESS);
        return;
      case TaskbarState::indeterminate:
        list->SetProgressState(hwnd, TBPF_INDETERMINATE);
        return;
      case TaskbarState::error:
        // The error state colours the bar as far as its value: all of it.
        list->SetProgressState(hwnd, TBPF_ERROR);
        list->SetProgressValue(hwnd, 1, 1);
        return;
    }
  }

  void flash(std::uintptr_t window) override {
    FLASHWINFO info{};
    info.cbSize = sizeof(info);
    info.hwnd = reinterpret_cast<HWND>(window);
    // The caption and the button, until the window comes to the foreground.
    info.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
    FlashWindowEx(&info);
  }

 private:
  // Made on first use (the button exists once the window is shown); null when the shell has
  // no taskbar (a server core, a shell replacement), and then not asked again.
  ITaskbarList3* taskbar_list() {
    if (asked_) return list_;
    asked_ = true;
    ITaskbarList3* list = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ITaskbarList3, reinterpret_cast<void**>(&list)))) {
      if (SUCCEEDED(list->HrInit())) {
        list_ = list;
      } else {
        list->Release();
      }
    }
    return list_;
  }

  bool asked_ = false;
  ITaskbarList3* list_ = nullptr;
};

}  // namespace

std::unique_ptr<Taskbar> open_native_taskbar() {
  return std::make_unique<Win32Taskbar>();
}

}  // namespace platform
