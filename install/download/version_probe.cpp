/*
 * Runs an ordinary GET whose sink throws once the headers are in, so the answer is read from the
 * sink and not from what run() gives back.
 */
#include "install/download/version_probe.h"

#include <exception>
#include <memory>

#include "app/trovane.h"
#include "install/download/download_failure.h"
#include "install/download/tls_context.h"

namespace install {
namespace {

// Keeps the headers, then stops the transfer before the body.
class HeadersOnly : public ResponseSink {
 public:
  void on_headers(const ResponseHeaders& head) override {
    // Stored before the throw, which ends the transfer.
    version = FileVersion::of(head);
    throw DownloadFailure(FailureKind::other, "the headers were all that was asked for");
  }
  void on_body(const char*, std::size_t) override {}

  std::optional<FileVersion> version;
};

}  // namespace

std::optional<FileVersion> current_version(Trovane& app, const std::string& url) {
  try {
    const std::unique_ptr<TlsContext> trust = app._create_tls_context();
    if (!trust) return std::nullopt;
    HeadersOnly sink;
    HttpsGet request(url, *trust, app.settings().download_timeout, &app._proxy_routes());
    // The result goes unread: a request that fails before its headers leaves the version empty.
    request.run(sink);
    return sink.version;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace install
