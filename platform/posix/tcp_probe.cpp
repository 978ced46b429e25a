/*
 * Tests whether a TCP connection to a host can be made, sending no data. The host is resolved to a
 * list of addresses, which are tried in order until one connects. A failed attempt comes back as
 * an errno value, not an exception, so the loop can go on to the next address; only when the list
 * is used up is the last failure thrown. The time limit starts anew for each address and does not
 * cover name resolution.
 */
#include "platform/posix/tcp_probe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/error.h"
#include "platform/posix/unique_fd.h"

namespace platform::posix {
namespace {

using Clock = std::chrono::steady_clock;

// freeaddrinfo releases the whole linked list, so only its head is owned.
struct AddressListDeleter {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

std::string address_text(const addrinfo& address) {
  char host[NI_MAXHOST];
  char port[NI_MAXSERV];
  // Numeric flags keep this from starting a reverse name lookup just to word an error.
  if (getnameinfo(address.ai_addr, address.ai_addrlen, host, sizeof host, port, sizeof port,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return "an address";
  }
  // Brackets keep the port apart from the colons of an IPv6 address: "[::1]:443".
  return address.ai_family == AF_INET6 ? "[" + std::string(host) + "]:" + port
                                       : std::string(host) + ":" + port;
}

// 0 once connected, else the errno of the failure (ETIMEDOUT when `limit` passed).
int try_connect(const addrinfo& address, std::chrono::milliseconds limit) {
  UniqueFd fd(socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                     address.ai_protocol));
  if (!fd) return errno;
  if (::connect(fd.get(), address.ai_addr, address.ai_addrlen) == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  // Fixed once, so a poll interrupted by a signal resumes with the time left, not the full limit.
  const auto deadline = Clock::now() + limit;
  while (true) {
    // Rounded up: 0.4 ms left waits 1 ms, where rounding down would report a time-out early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return ETIMEDOUT;
    pollfd waiting{fd.get(), POLLOUT, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return errno;
    if (ready > 0) break;
  }
  // Writable means only that the attempt is over; SO_ERROR tells whether it succeeded (0) or why
  // it failed.
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
  return error;
}

}  // namespace

void TcpProbe::connect(const std::string& host, std::uint16_t port,
                       std::chrono::milliseconds per_attempt) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int resolved = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (resolved != 0) {
    // With EAI_SYSTEM the real cause is in errno; other codes have their own text.
    const std::string reason =
        resolved == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(resolved);
    throw SocketError("cannot resolve " + host + ": " + reason);
  }
  std::unique_ptr<addrinfo, AddressListDeleter> addresses(found);
  std::string last_error = "no address found for " + host;
  for (const addrinfo* a = addresses.get(); a; a = a->ai_next) {
    const int error = try_connect(*a, per_attempt);
    if (error == 0) return;
    last_error = "connect to " + address_text(*a) + ": " + std::strerror(error);
  }
  throw SocketError(last_error);
}

}  // namespace platform::posix
