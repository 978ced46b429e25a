// Running a host program as a child process, on POSIX systems.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/process.h"

namespace platform::posix {

// Starts `argv[0]` (a host path; no search, no shell) with the other elements as arguments, the
// tool's environment, standard input and current folder, in a process group of its own. Both
// outputs are drained together while waiting; they must be UTF-8 and come back with line ends
// normalised. A child exits with its code; one ended by a signal gives 128 + the signal number.
// Never throws: a failure to start, a failure while running, output that is not UTF-8, or a
// child still running (or an output still open) after `limit` — the whole group is then killed
// — gives exit code -1, empty output and the failure's text.
ProcessResult run_child(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

}  // namespace platform::posix
