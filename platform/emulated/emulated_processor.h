// The processor of the emulated Windows: the one its machine is set to have.
#pragma once

#include <atomic>

#include "platform/processor.h"

namespace platform::emulated {

class EmulatedProcessor : public Processor {
 public:
  NativeMachine native_machine() override { return machine; }

  std::atomic<NativeMachine> machine{NativeMachine::x64};
};

}  // namespace platform::emulated
