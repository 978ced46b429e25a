#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/error.h"
#include "platform/win32/winsock_probe.h"

namespace {

using namespace std::chrono_literals;

// A listening socket on 127.0.0.1 at a port of the system's choice.
class Listener {
 public:
  Listener() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(socket_, 4);
    int size = sizeof address;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { close(); }
  void close() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }
  std::uint16_t port() const { return port_; }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  std::uint16_t port_ = 0;
};

void expect_socket_error(const std::function<void()>& call, const std::string& start) {
  try {
    call();
    ADD_FAILURE() << "no failure; expected " << start;
  } catch (const platform::SocketError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with(start)) << e.what();
  }
}

TEST(NetworkTest, ConnectsToAListeningPort) {
  Listener listener;
  platform::win32::WinsockProbe probe;
  EXPECT_NO_THROW(probe.connect("127.0.0.1", listener.port(), 2s));
  EXPECT_NO_THROW(probe.connect("localhost", listener.port(), 2s));
}

TEST(NetworkTest, SocketAndNameFailuresAreSocketErrors) {
  Listener listener;
  const std::uint16_t port = listener.port();
  listener.close();
  platform::win32::WinsockProbe probe;
  expect_socket_error([&] { probe.connect("127.0.0.1", port, 2s); },
                      "connect to 127.0.0.1:" + std::to_string(port) + ": ");
  expect_socket_error([&] { probe.connect("no-such-host.invalid", 443, 2s); },
                      "cannot resolve no-such-host.invalid: ");
}

}  // namespace
