// The failure texts of an HTTPS transfer, each cleaned of secrets before anyone sees it: what
// libcurl and OpenSSL report quotes addresses as they were given (a proxy's password, a signed
// redirect target), so no text leaves here without passing through install/download/secret_text.h.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "install/download/download_failure.h"
#include "install/download/proxy_routes.h"
#include "install/download/tls_context.h"

namespace install {

// What an ended transfer leaves behind for its failure.
struct TransferEnd {
  int code = 0;                   // libcurl's result
  std::string library_text;       // libcurl's error buffer; empty: none
  bool connected = false;         // the request went out
  bool headers_complete = false;  // of the final response
  bool no_data_in_time = false;   // the idle timer ran out
  bool tls_alert = false;         // a fatal TLS alert was sent or received
  const std::optional<UnknownIssuer>* refused_issuer = nullptr;
  const ProxyRoute* route = nullptr;  // of the last hop
  long proxy_answer = 0;              // the proxy's answer to CONNECT
  std::chrono::milliseconds timeout{0};
};

// The failure of a transfer that ended with libcurl's `end.code` (not CURLE_OK), its text free of
// every one of `secrets` and of every address's userinfo and query.
DownloadFailure transfer_failure(const TransferEnd& end, const std::vector<std::string>& secrets);

// `failure` with its text (and its detail) cleaned of `secrets` the same way.
DownloadFailure without_secrets(const DownloadFailure& failure,
                                const std::vector<std::string>& secrets);

// A proxy address that libcurl cannot use: "the proxy address in https_proxy cannot be used:
// http://me:***@127.0.0.1:9".
DownloadFailure unusable_proxy(const ProxyRoute& route);

}  // namespace install
