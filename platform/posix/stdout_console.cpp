#include "platform/posix/stdout_console.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace platform::posix {
namespace {

// Writes all of `text` to standard output; any failure ends the attempt.
void write_all(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void StdoutConsole::write_line(const std::string& line) {
  static std::mutex mutex;  // one line at a time, from any thread
  std::lock_guard<std::mutex> lock(mutex);
  // A SIGPIPE from a closed pipe would end the process: block it on this thread for the write
  // and take back one that the write raised, unless one was already pending.
  sigset_t pipe_only, old_mask, pending;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask);
  write_all(line + "\n");
  if (!was_pending) {
    const timespec no_wait{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
}

}  // namespace platform::posix
