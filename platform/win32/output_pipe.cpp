#include "platform/win32/output_pipe.h"

#include <atomic>
#include <string>

#include "platform/win32/system_error.h"

namespace platform::win32 {
namespace {

// Anonymous pipes cannot be read with overlapped I/O, so each output gets a named pipe of its
// own: one instance, local clients only, under a name no other pipe has.
std::wstring unique_pipe_name() {
  static std::atomic<unsigned long> counter{0};
  return L"\\\\.\\pipe\\trovane-output-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(++counter);
}

Error pipe_failure(const char* what) {
  return Error(ErrorKind::other, std::string(what) + ": " + system_message(GetLastError()));
}

}  // namespace

OutputPipe::OutputPipe() {
  const std::wstring name = unique_pipe_name();
  read_.reset(CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
      static_cast<DWORD>(buffer_.size()), 0, nullptr));
  if (!read_) throw pipe_failure("cannot create a pipe");
  write_.reset(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!write_) throw pipe_failure("cannot open a pipe");
  event_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event_) throw pipe_failure("cannot create an event");
  overlapped_.hEvent = event_.get();
}

OutputPipe::~OutputPipe() {
  if (!pending_) return;
  CancelIoEx(read_.get(), &overlapped_);
  DWORD ignored;
  GetOverlappedResult(read_.get(), &overlapped_, &ignored, TRUE);
}

void OutputPipe::start() {
  open_ = true;
  read_next();
}

void OutputPipe::read_next() {
  ResetEvent(event_.get());
  if (ReadFile(read_.get(), buffer_.data(), static_cast<DWORD>(buffer_.size()), nullptr,
               &overlapped_) ||
      GetLastError() == ERROR_IO_PENDING) {
    pending_ = true;  // completed or not, the event tells, and collect() takes the bytes
    return;
  }
  if (GetLastError() == ERROR_BROKEN_PIPE) {
    open_ = false;
    return;
  }
  throw pipe_failure("cannot read the program's output");
}

void OutputPipe::collect() {
  DWORD size = 0;
  const BOOL done = GetOverlappedResult(read_.get(), &overlapped_, &size, FALSE);
  if (!done && GetLastError() == ERROR_IO_INCOMPLETE) return;
  pending_ = false;
  if (!done) {
    if (GetLastError() != ERROR_BROKEN_PIPE) throw pipe_failure("cannot read the program's output");
    open_ = false;
    return;
  }
  bytes_.append(buffer_.data(), size);
  read_next();
}

}  // namespace platform::win32
