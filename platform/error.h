// Failures of the platform layer: a kind that callers act on, and the system's own message.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

enum class ErrorKind {
  not_found,      // a key, value, file or folder that is not there
  access_denied,  // refused by permissions, or a file held open by another program
  other,
};

class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  ErrorKind kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

// A failure of name resolution or of a socket, told apart from every other failure of the
// network probe.
class SocketError : public Error {
 public:
  explicit SocketError(const std::string& message) : Error(ErrorKind::other, message) {}
};

// A move that would take an entry to another volume. Moves never copy: the caller copies
// instead when it wants the entry there anyway.
class NotSameVolume : public Error {
 public:
  explicit NotSameVolume(const std::string& message) : Error(ErrorKind::other, message) {}
};

// `error` with "<operation> <path>: " before its message, kind kept: the form of every message
// that names what failed ("delete C:\ffmpeg\bin\ffmpeg.exe: Access is denied.").
inline Error with_context(const Error& error, std::string_view operation, std::string_view path) {
  std::string message(operation);
  message += ' ';
  message += path;
  message += ": ";
  message += error.what();
  return Error(error.kind(), message);
}

}  // namespace platform
