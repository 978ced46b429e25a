// Child processes started directly, without a command interpreter.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace platform {

struct ProcessResult {
  int exit_code = -1;
  std::string out;  // standard output, line ends normalised to "\n"
  std::string err;  // standard error, likewise; the failure's text when the run failed
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;

  // Runs cmd[0] with the other elements as arguments, the tool's own environment, standard
  // input and current folder; captures both outputs as text (on Windows: ANSI code page,
  // CREATE_NO_WINDOW). A program named without a folder is found by the system's own search.
  // Never throws: a failure to start, any failure while running, or a child still running
  // after `limit` (it is then killed) gives exit code -1, empty output and the error's text.
  virtual ProcessResult run(const std::vector<std::string>& cmd,
                            std::chrono::milliseconds limit) = 0;
};

}  // namespace platform
