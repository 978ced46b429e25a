// One HTTPS GET with libcurl, as the download needs it: every hop (redirects followed, at most
// 10) verified against the same trust, with the host name checked and sent as SNI; the time-out
// bounding the connection and each wait for data (any byte that arrives counts), not the whole
// transfer; a proxy from the environment (https_proxy) honoured, the status and headers always
// the server's; the length framed as RFC 9112 has it; only "Accept-Encoding: identity" of our
// own; the body handed on as it arrives, never held whole.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "install/download_failure.h"

class TlsContext;

namespace install {

// What receives the final response once its status is known to be a success (2xx).
class ResponseSink {
 public:
  virtual ~ResponseSink() = default;
  // The headers of a 2xx response are complete, and nothing of the body has come yet.
  // `content_length` is the raw value of the "content-length" header, absent when there is
  // none or the body comes in chunks. May throw DownloadFailure to stop the transfer.
  virtual void on_headers(const std::optional<std::string>& content_length) = 0;
  // The next bytes of the body. May throw DownloadFailure (or platform::Error) to stop it.
  virtual void on_body(const char* data, std::size_t size) = 0;
};

class HttpsGet {
 public:
  // Makes the request; nothing is sent before run(). Throws std::runtime_error when libcurl
  // cannot make a handle.
  HttpsGet(const std::string& url, const TlsContext& trust, std::chrono::milliseconds timeout);
  // Closes the response and its connection.
  ~HttpsGet();
  HttpsGet(const HttpsGet&) = delete;
  HttpsGet& operator=(const HttpsGet&) = delete;

  // Sends the request and reads the whole response into `sink`; gives the failure, sorted into
  // its kind, or nothing on success.
  std::optional<DownloadFailure> run(ResponseSink& sink);

  // The connection closed before the announced length or the last chunk arrived.
  bool ended_early() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace install
