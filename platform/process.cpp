/*
 * Builds the shared result of a timed-out run, putting the limit in its error text.
 */
#include "platform/process.h"

namespace platform {

ProcessResult timed_out_result(std::chrono::milliseconds limit) {
  return {-1, "",
          "the program did not end within " + std::to_string(limit.count()) + " ms and was stopped",
          ProcessEnd::timed_out};
}

}  // namespace platform
