#include "install/download/transfer_failure.h"

#include <curl/curl.h>

#include "install/download/secret_text.h"

namespace install {
namespace {

// Where a route's proxy was named, as the user set it: "https_proxy" for "the https_proxy
// variable", else the source itself ("Windows' Internet settings").
std::string setting_of(const std::string& source) {
  constexpr std::string_view kThe = "the ", kVariable = " variable";
  if (source.starts_with(kThe) && source.ends_with(kVariable)) {
    return source.substr(kThe.size(), source.size() - kThe.size() - kVariable.size());
  }
  return source;
}

DownloadFailure failure_of(const TransferEnd& end) {
  const auto code = static_cast<CURLcode>(end.code);
  Fault fault{FailureStage::waiting_for_headers};
  // libcurl's own time-out is the connect time-out; a hop over the limit fails before sending.
  if (!end.connected || code == CURLE_SEND_ERROR ||
      (code == CURLE_OPERATION_TIMEDOUT && !end.no_data_in_time) ||
      code == CURLE_TOO_MANY_REDIRECTS) {
    fault.stage = FailureStage::sending_request;
  } else if (end.headers_complete) {
    fault.stage = FailureStage::reading_body;
  }
  fault.no_data_in_time = end.no_data_in_time;
  fault.tls_layer = end.tls_alert;
  if (end.refused_issuer && *end.refused_issuer) {
    const UnknownIssuer& refused = **end.refused_issuer;
    DownloadFailure failure(Fault{FailureStage::sending_request},
                            "the certificate of " + refused.host + " is issued by " +
                                refused.issuer + ", which neither the tool nor Windows trusts");
    failure.add_detail(
        "    If your network inspects HTTPS, its administrators can add their "
        "certificate to Windows.");
    return failure;
  }
  if (end.route && end.route->proxy && end.proxy_answer == 407) {
    return DownloadFailure(Fault{FailureStage::sending_request},
                           "the proxy " + end.route->proxy->text() +
                               " asks for a sign-in that the tool could not give (HTTP 407)");
  }
  if (end.no_data_in_time) {
    return DownloadFailure(
        fault, "no data received within " + std::to_string(end.timeout.count()) + " ms");
  }
  return DownloadFailure(fault,
                         end.library_text.empty() ? curl_easy_strerror(code) : end.library_text);
}

}  // namespace

DownloadFailure without_secrets(const DownloadFailure& failure,
                                const std::vector<std::string>& secrets) {
  DownloadFailure cleaned = failure.with_text(without_secrets(failure.what(), secrets));
  if (!failure.detail().empty()) cleaned.add_detail(without_secrets(failure.detail(), secrets));
  return cleaned;
}

DownloadFailure transfer_failure(const TransferEnd& end, const std::vector<std::string>& secrets) {
  return without_secrets(failure_of(end), secrets);
}

DownloadFailure unusable_proxy(const ProxyRoute& route) {
  return DownloadFailure(Fault{FailureStage::sending_request},
                         "the proxy address in " + setting_of(route.source) +
                             " cannot be used: " + masked_address(*route.proxy));
}

}  // namespace install
