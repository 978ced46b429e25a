// Redirects followed hop by hop, as the download follows them: each response head read as it
// arrives, a 3xx with a location followed (at most 10 times, never to plain http://), every
// other response final. Each hop then goes through the proxy of its own host.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/download/download_failure.h"
#include "install/download/https_get.h"

namespace install {

inline constexpr long kMaxRedirects = 10;

// The head of one response (there is one per hop, and "100 Continue" ones).
struct ResponseHead {
  long status = 0;
  std::string reason;
  bool has_location = false;  // a "location" that libcurl follows: the first one, not blank
  bool location_is_plain_http = false;  // that location's scheme is "http"
  std::vector<std::string> content_lengths;
  bool chunked = false;
  ResponseHeaders fields;  // the fields that the receiver reads; the length is set at the end

  // Reads one line of the head ("HTTP/1.1 302 Found\r\n" starts a new one); false for the blank
  // line that ends it.
  bool read(std::string_view line);
};

// What a complete head makes of the hop.
enum class HopEnd {
  interim,   // a 1xx: the real head comes next
  final,     // the response is the one the receiver gets
  redirect,  // followed once its body is drained
};

// What the complete `head` is, redirects being `followed` or not. Throws DownloadFailure for a
// head that must stop the transfer: two lengths, or a redirect to plain http://.
HopEnd judge_head(const ResponseHead& head, bool followed);

// Counts the redirects of one run.
class Hops {
 public:
  void restart() { count_ = 0; }
  // One more redirect is about to be followed; throws DownloadFailure past the limit.
  void one_more();

 private:
  long count_ = 0;
};

}  // namespace install
