// The machine's own processor, which an x64 program running under emulation on an ARM64 PC does
// not see as its own.
#pragma once

namespace platform {

enum class NativeMachine { x64, arm64, other };

class Processor {
 public:
  virtual ~Processor() = default;
  // The processor the machine itself has, whatever this process runs as. Never throws: what
  // cannot be found out counts as x64, the machine every build of the tool runs on.
  virtual NativeMachine native_machine() = 0;
};

}  // namespace platform
