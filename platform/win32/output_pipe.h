// One output of a child process: a pipe whose read end the tool drains with overlapped reads,
// so that both outputs and the child's end are waited for together on one thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/unique_handle.h"

namespace platform::win32 {

class OutputPipe {
 public:
  // Throws Error when the pipe cannot be made.
  OutputPipe();
  OutputPipe(const OutputPipe&) = delete;
  OutputPipe& operator=(const OutputPipe&) = delete;
  // Cancels a read still in flight and waits for it, so the buffer outlives it.
  ~OutputPipe();

  // The end the child writes to; made inheritable only while the child is being started, and
  // closed by the tool once the child has it.
  HANDLE write_end() const { return write_.get(); }
  void close_write_end() { write_.reset(); }

  // Starts the first read. Throws Error.
  void start();
  // Signalled when a read has completed; null once the child closed its end.
  HANDLE event() const { return open_ ? event_.get() : nullptr; }
  bool open() const { return open_; }
  // Takes the completed read's bytes and starts the next read. Throws Error.
  void collect();

  const std::string& bytes() const { return bytes_; }

 private:
  void read_next();

  UniqueHandle read_, write_, event_;
  OVERLAPPED overlapped_{};
  std::vector<char> buffer_ = std::vector<char>(65536);  // off the stack of a worker thread
  bool open_ = false;
  bool pending_ = false;
  std::string bytes_;
};

}  // namespace platform::win32
