#include "platform/posix/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/posix/output_text.h"
#include "platform/posix/unique_fd.h"

extern char** environ;

namespace platform::posix {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what, int errno_value) {
  throw std::runtime_error(what + ": " + std::strerror(errno_value));
}

// A pipe whose ends are all above the standard descriptors, so that the child's dup2 onto 1 or
// 2 always makes a new descriptor (one that survives exec) even when the tool's own standard
// output is closed.
void make_pipe(UniqueFd& read_end, UniqueFd& write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) fail("cannot create a pipe", errno);
  for (int i = 0; i < 2; ++i) {
    UniqueFd& end = i == 0 ? read_end : write_end;
    end.reset(fds[i]);
    if (fds[i] < 3) {
      const int moved = fcntl(fds[i], F_DUPFD_CLOEXEC, 3);
      if (moved < 0) fail("cannot create a pipe", errno);
      end.reset(moved);
    }
  }
}

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct SpawnAttributes {
  posix_spawnattr_t attributes;
  SpawnAttributes() { posix_spawnattr_init(&attributes); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

// A started child: killed with its whole process group and reaped if it is still there when
// this object goes (a time-out or a failure while waiting).
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (!finished_) kill(-pid_, SIGKILL);
    if (!reaped_) {
      int status;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }

  pid_t pid() const { return pid_; }
  bool reaped() const { return reaped_; }
  int status() const { return status_; }

  // Collects the child's status if it has ended.
  void poll_exit() {
    if (reaped_) return;
    int status;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      status_ = status;
    } else if (r < 0 && errno != EINTR) {
      fail("cannot wait for the program", errno);
    }
  }
  // The run is over: the process group is left alone.
  void finish() { finished_ = true; }

 private:
  pid_t pid_;
  bool reaped_ = false;
  bool finished_ = false;
  int status_ = 0;
};

pid_t spawn(const std::vector<std::string>& argv, int out, int err) {
  SpawnActions actions;
  posix_spawn_file_actions_adddup2(&actions.actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions.actions, err, STDERR_FILENO);
  SpawnAttributes attributes;
  // A group of its own, so a time-out kills what the child started too; signal state reset, so
  // a SIGPIPE the tool ignores or a signal it blocks does not leak into the child.
  posix_spawnattr_setflags(&attributes.attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes.attributes, 0);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes.attributes, &signals);
  sigaddset(&signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes.attributes, &signals);

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  const int result = posix_spawn(&pid, argv[0].c_str(), &actions.actions, &attributes.attributes,
                                 args.data(), environ);
  if (result != 0) fail("cannot start " + argv[0], result);
  return pid;
}

// Reads what is there; closes `fd` at the end of its stream.
void drain(UniqueFd& fd, std::string& into) {
  char buffer[65536];
  const ssize_t n = read(fd.get(), buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
  } else if (n == 0) {
    fd.reset();
  } else if (errno != EINTR && errno != EAGAIN) {
    fail("cannot read the program's output", errno);
  }
}

std::string checked_text(const std::string& raw, const char* stream) {
  if (const auto at = invalid_utf8_at(raw)) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(raw[*at]));
    throw std::runtime_error(std::string("the program's ") + stream +
                             " is not valid UTF-8 text (byte " + byte + " at offset " +
                             std::to_string(*at) + ")");
  }
  return normalise_line_ends(raw);
}

ProcessResult run_or_throw(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  if (argv.empty() || argv[0].empty()) throw std::runtime_error("no program to run");
  const auto deadline = Clock::now() + limit;
  UniqueFd out_read, out_write, err_read, err_write;
  make_pipe(out_read, out_write);
  make_pipe(err_read, err_write);
  Child child(spawn(argv, out_write.get(), err_write.get()));
  out_write.reset();
  err_write.reset();
  // Tells when the child ends without polling; older kernels fall back to a short poll. (The
  // system call directly: the C library's declaration of pidfd_open lacks C linkage here.)
  UniqueFd exit_fd(static_cast<int>(syscall(SYS_pidfd_open, child.pid(), 0)));

  std::string out, err;
  while (out_read || err_read || !child.reaped()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    // Returning leaves the child to its destructor, which kills the whole group.
    if (left.count() <= 0) return timed_out_result(limit);
    pollfd fds[3];
    nfds_t count = 0;
    for (const UniqueFd* fd : {&out_read, &err_read}) {
      if (*fd) fds[count++] = {fd->get(), POLLIN, 0};
    }
    int wait_ms = static_cast<int>(std::min<long long>(left.count(), 60'000));
    if (!child.reaped()) {
      if (exit_fd) {
        fds[count++] = {exit_fd.get(), POLLIN, 0};
      } else {
        wait_ms = std::min(wait_ms, 10);
      }
    }
    if (poll(fds, count, wait_ms) < 0 && errno != EINTR) fail("cannot wait for the program", errno);
    for (nfds_t i = 0; i < count; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      if (out_read && fds[i].fd == out_read.get()) drain(out_read, out);
      if (err_read && fds[i].fd == err_read.get()) drain(err_read, err);
    }
    child.poll_exit();
  }
  child.finish();

  const int status = child.status();
  ProcessResult result;
  result.end = ProcessEnd::exited;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = checked_text(out, "standard output");
  result.err = checked_text(err, "standard error");
  return result;
}

}  // namespace

ProcessResult run_child(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  try {
    return run_or_throw(argv, limit);
  } catch (const std::exception& e) {
    return {-1, "", e.what()};
  }
}

}  // namespace platform::posix
