#include "install/download/redirect_hops.h"

#include <cstdlib>

#include "install/download/content_length.h"
#include "platform/winpath.h"

namespace install {
namespace {

// Keeps the first value of a field.
void keep_first(std::optional<std::string>& field, std::string_view value) {
  if (!field) field.emplace(value);
}

// Whether a location names the "http" scheme, written in any letter case.
bool is_plain_http(std::string_view location) {
  return platform::winpath::to_lower(location.substr(0, 5)) == "http:";
}

ResponseHead parse_status_line(std::string_view line) {
  ResponseHead head;
  // "HTTP/1.1 404 Not Found\r\n"
  const auto first = line.find(' ');
  if (first == std::string_view::npos) return head;
  std::string_view rest = line.substr(first + 1);
  while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);
  const auto second = rest.find(' ');
  const std::string code(rest.substr(0, second));
  head.status = std::strtol(code.c_str(), nullptr, 10);
  head.fields.status = head.status;
  if (second != std::string_view::npos) head.reason = std::string(rest.substr(second + 1));
  return head;
}

}  // namespace

bool ResponseHead::read(std::string_view line) {
  if (line.rfind("HTTP/", 0) == 0) {
    *this = parse_status_line(line);
    return true;
  }
  if (line == "\r\n" || line == "\n") return false;
  if (auto value = header_value(line, "content-length")) {
    content_lengths.emplace_back(*value);
  } else if (auto ranges = header_value(line, "accept-ranges")) {
    keep_first(fields.accept_ranges, *ranges);
  } else if (auto range = header_value(line, "content-range")) {
    keep_first(fields.content_range, *range);
  } else if (auto etag = header_value(line, "etag")) {
    keep_first(fields.etag, *etag);
  } else if (auto modified = header_value(line, "last-modified")) {
    keep_first(fields.last_modified, *modified);
  } else if (auto location = header_value(line, "location")) {
    // libcurl follows the first location that is not blank.
    if (!has_location && !location->empty()) {
      has_location = true;
      location_is_plain_http = is_plain_http(*location);
    }
  } else if (auto coding = header_value(line, "transfer-encoding")) {
    chunked = chunked || is_chunked(*coding);
  }
  return true;
}

HopEnd judge_head(const ResponseHead& head, bool followed) {
  if (head.status >= 100 && head.status < 200) return HopEnd::interim;
  if (const auto length = announced_length(head.content_lengths, head.chunked); length.conflict) {
    throw DownloadFailure(Fault{FailureStage::content_length},
                          "the response announces two different lengths: '" +
                              length.conflict->first + "' and '" + length.conflict->second + "'");
  }
  // As libcurl decides it: a 3xx with a usable location is followed, anything else is final.
  if (!followed || head.status < 300 || head.status >= 400 || !head.has_location) {
    return HopEnd::final;
  }
  // Over plain http anyone on the way could hand over another archive.
  if (head.location_is_plain_http) {
    throw DownloadFailure(Fault{FailureStage::sending_request},
                          "refused to follow a redirect to a plain http:// address");
  }
  return HopEnd::redirect;
}

void Hops::one_more() {
  if (count_ == kMaxRedirects) {
    throw DownloadFailure(Fault{FailureStage::sending_request},
                          "Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed");
  }
  ++count_;
}

}  // namespace install
