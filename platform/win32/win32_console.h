// platform::Console on the process's standard output, if it has one.
#pragma once

#include "platform/console.h"

namespace platform::win32 {

class Win32Console : public Console {
 public:
  void write_line(const std::string& line) override;
};

}  // namespace platform::win32
