// Standard output, for the diagnostics that have no log line.
#pragma once

#include <string>

namespace platform {

class Console {
 public:
  virtual ~Console() = default;
  // Writes `line` and a line break; dropped without error when there is no standard output.
  virtual void write_line(const std::string& line) = 0;
};

}  // namespace platform
