// platform::NetworkProbe on Winsock: getaddrinfo, then a non-blocking connect per address.
#pragma once

#include "platform/network.h"

namespace platform::win32 {

class WinsockProbe : public NetworkProbe {
 public:
  void connect(const std::string& host, std::uint16_t port,
               std::chrono::milliseconds per_attempt) override;
};

}  // namespace platform::win32
