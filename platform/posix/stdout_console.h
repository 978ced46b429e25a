// platform::Console on the process's standard output.
#pragma once

#include "platform/console.h"

namespace platform::posix {

class StdoutConsole : public Console {
 public:
  // Writes the line at once; a closed or broken standard output drops it silently (a broken
  // pipe raises no SIGPIPE).
  void write_line(const std::string& line) override;
};

}  // namespace platform::posix
