// A TCP connect that only tells whether a host answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace platform {

class NetworkProbe {
 public:
  virtual ~NetworkProbe() = default;

  // Resolves `host`, tries its addresses in turn, each attempt bounded by `per_attempt`, and
  // closes the first connection at once without sending anything. Throws platform::SocketError
  // (name resolution or sockets; the last attempt's error) or another std::exception.
  virtual void connect(const std::string& host, std::uint16_t port,
                       std::chrono::milliseconds per_attempt) = 0;
};

}  // namespace platform
