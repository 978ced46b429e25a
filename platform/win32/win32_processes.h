// platform::ProcessRunner on CreateProcessW: no shell, no console window, both outputs drained
// together, the whole process tree killed when the time runs out.
#pragma once

#include "platform/process.h"

namespace platform::win32 {

class Win32Processes : public ProcessRunner {
 public:
  ProcessResult run(const std::vector<std::string>& cmd, std::chrono::milliseconds limit) override;
};

}  // namespace platform::win32
