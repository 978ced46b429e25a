// Failures of the platform layer: a kind that callers act on, and the system's own message.
#pragma once

#include <stdexcept>
#include <string>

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

}  // namespace platform
