/*
 * Tests whether a host accepts TCP connections on a port. The name is resolved to a list of
 * addresses, which are tried one after another until one connects; that socket is closed at once,
 * with nothing sent. Success is a plain return, failure a SocketError. The time limit holds for
 * each address separately and does not cover resolving the name, so a call can last much longer
 * than one limit.
 */
#include "platform/win32/winsock_probe.h"

// winsock2.h must come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <memory>

#include "platform/error.h"
#include "platform/win32/system_error.h"
#include "platform/win32/wide_text.h"

namespace platform::win32 {
namespace {

using Clock = std::chrono::steady_clock;

// Winsock, started once for the life of the process.
int start_winsock() {
  WSADATA data;
  // Returns the error code itself; WSAGetLastError() cannot be relied on when startup fails.
  return WSAStartup(MAKEWORD(2, 2), &data);
}

struct AddressListDeleter {
  void operator()(ADDRINFOW* list) const { FreeAddrInfoW(list); }
};

class Socket {
 public:
  explicit Socket(SOCKET socket) : socket_(socket) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
  }
  SOCKET get() const { return socket_; }

 private:
  SOCKET socket_;
};

std::string address_text(const ADDRINFOW& address) {
  wchar_t host[NI_MAXHOST];
  wchar_t port[NI_MAXSERV];
  // The numeric flags keep this from doing a reverse name lookup, which could block while an error
  // message is being built.
  if (GetNameInfoW(address.ai_addr, static_cast<socklen_t>(address.ai_addrlen), host, NI_MAXHOST,
                   port, NI_MAXSERV, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return "an address";
  }
  const std::string text = narrow(host), service = narrow(port);
  return address.ai_family == AF_INET6 ? "[" + text + "]:" + service : text + ":" + service;
}

// 0 once connected, else the Winsock error of the failure (WSAETIMEDOUT when `limit` passed).
int try_connect(const ADDRINFOW& address, std::chrono::milliseconds limit) {
  Socket socket(::socket(address.ai_family, address.ai_socktype, address.ai_protocol));
  // The error is read before the destructor of `socket` runs, so closing cannot overwrite it.
  if (socket.get() == INVALID_SOCKET) return WSAGetLastError();
  u_long non_blocking = 1;
  // Non-blocking, so that connect() returns at once and select() can bound the wait.
  if (ioctlsocket(socket.get(), FIONBIO, &non_blocking) != 0) return WSAGetLastError();
  if (::connect(socket.get(), address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0) return 0;
  if (WSAGetLastError() != WSAEWOULDBLOCK) return WSAGetLastError();
  const auto deadline = Clock::now() + limit;
  while (true) {
    // Rounded up, so that a remaining 0.4 ms still waits 1 ms instead of counting as expired.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return WSAETIMEDOUT;
    // A refused connection shows in the exception set on Windows, not as writable.
    fd_set writable, failed;
    // select() rewrites both sets, so they are filled anew each round.
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket.get(), &writable);
    FD_SET(socket.get(), &failed);
    // Seconds and microseconds: 2500 ms become 2 and 500000.
    timeval wait{static_cast<long>(left.count() / 1000),
                 static_cast<long>(left.count() % 1000) * 1000};
    const int ready = select(0, nullptr, &writable, &failed, &wait);
    if (ready == SOCKET_ERROR) return WSAGetLastError();
    if (ready == 0) continue;
    if (FD_ISSET(socket.get(), &writable)) return 0;
    int error = 0;
    int size = sizeof error;
    if (getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) !=
        0) {
      return WSAGetLastError();
    }
    // A 0 would tell the caller that the connection succeeded, so a failure without a code gets
    // one.
    return error ? error : WSAECONNREFUSED;
  }
}

}  // namespace

void WinsockProbe::connect(const std::string& host, std::uint16_t port,
                           std::chrono::milliseconds per_attempt) {
  // Runs on the first call only, even with several threads; a failed start is remembered and
  // thrown on every later call.
  static const int started = start_winsock();
  if (started != 0) throw SocketError("cannot start Winsock: " + system_message(started));
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  ADDRINFOW* found = nullptr;
  const std::wstring service = std::to_wstring(port);
  if (GetAddrInfoW(wide(host).c_str(), service.c_str(), &hints, &found) != 0) {
    throw SocketError("cannot resolve " + host + ": " + system_message(WSAGetLastError()));
  }
  std::unique_ptr<ADDRINFOW, AddressListDeleter> addresses(found);
  std::string last_error = "no address found for " + host;
  for (const ADDRINFOW* a = addresses.get(); a; a = a->ai_next) {
    const int error = try_connect(*a, per_attempt);
    if (error == 0) return;
    // Overwritten by each failure, so the exception describes the last address tried.
    last_error = "connect to " + address_text(*a) + ": " + system_message(error);
  }
  throw SocketError(last_error);
}

}  // namespace platform::win32
