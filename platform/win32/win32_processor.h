// platform::Processor on the real Windows: the native machine that IsWow64Process2 reports.
#pragma once

#include "platform/processor.h"

namespace platform::win32 {

class Win32Processor : public Processor {
 public:
  NativeMachine native_machine() override;
};

}  // namespace platform::win32
