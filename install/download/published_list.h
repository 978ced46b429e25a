// The publisher's list of SHA-256 digests as the install fetches it: before the archive, over the
// archive's trust and time-out, asked again while the publisher replaces it. A list that cannot
// be had is no failure of the install; it only leaves the reason it is missing.
#pragma once

#include <optional>
#include <string>
#include <vector>

class Trovane;

namespace install {

struct PublishedList {
  std::optional<std::string> text;  // the list as served: text of at most 1 MB
  std::string reason;               // without a list: why ("HTTP Error 404: Not Found")
  // The status of a refusal, when the server refused the list.
  std::optional<long> status;

  // The names the list gives its files; absent without a list.
  std::optional<std::vector<std::string>> names() const;
};

// The digest the list gives one file, or why it gives none.
struct PublishedDigest {
  std::optional<std::string> sha256;
  std::string reason;
};
PublishedDigest published_digest(const PublishedList& list, const std::string& file_name);

// One request for the list at the tool's checksum address.
PublishedList fetch_list_once(Trovane& app);
// The same, asked again up to kRepublishRetries times while it answers 404 or 5xx.
PublishedList fetch_published_list(Trovane& app);

}  // namespace install
