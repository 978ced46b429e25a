// The TLS side of one HTTPS transfer: every connection it makes (redirect targets and proxies
// spoken to over TLS included) gets the same trust, with the chain handed to the system where
// that trust does not know its issuer; and every byte read off the wire, also a piece of a TLS
// record, counts as data for the transfer's idle timer.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "install/download/tls_context.h"

namespace install {

// What the TLS sessions of one transfer report to it.
struct TlsWatch {
  const TlsContext* trust = nullptr;
  std::string host;  // of the hop being made: the name that the system checks the chain for
  std::chrono::steady_clock::time_point last_data;  // when the last bytes arrived
  bool fatal_alert = false;                         // a fatal TLS alert was sent or received
  // The chain of the last handshake had an issuer that neither the trust nor the system knows.
  std::optional<UnknownIssuer> refused_issuer;

  void bytes_arrived() { last_data = std::chrono::steady_clock::now(); }
  // Before the next hop: what one handshake left behind.
  void clear() {
    fatal_alert = false;
    refused_issuer.reset();
  }
};

// Makes every connection of the libcurl handle `curl` use `watch`'s trust and report to it. The
// watch must outlive the handle's transfers.
void watch_tls(void* curl, TlsWatch& watch);

// The request is about to go out, on a connection that may come from an earlier transfer of the
// same group: that connection's session reports to `watch` from now on.
void adopt_tls_session(void* curl, TlsWatch& watch);

}  // namespace install
