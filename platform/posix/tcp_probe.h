// platform::NetworkProbe on POSIX sockets.
#pragma once

#include "platform/network.h"

namespace platform::posix {

class TcpProbe : public NetworkProbe {
 public:
  // getaddrinfo, then each address in turn with a non-blocking connect bounded by
  // `per_attempt`; the first connection is closed at once. Failures of name resolution and of
  // sockets throw SocketError with the last attempt's error.
  void connect(const std::string& host, std::uint16_t port,
               std::chrono::milliseconds per_attempt) override;
};

}  // namespace platform::posix
