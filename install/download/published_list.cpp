#include "install/download/published_list.h"

#include <chrono>
#include <exception>
#include <memory>

#include "app/trovane.h"
#include "install/download/checksum_list.h"
#include "install/download/download_failure.h"
#include "install/download/https_get.h"
#include "install/download/memory_body.h"
#include "install/download/republish.h"
#include "install/download/tls_context.h"

namespace install {
namespace {

PublishedList none(std::string reason, std::optional<long> status = std::nullopt) {
  return {std::nullopt, std::move(reason), status};
}

}  // namespace

std::optional<std::vector<std::string>> PublishedList::names() const {
  if (!text) return std::nullopt;
  std::vector<std::string> names;
  for (auto& file : listed_files(*text)) names.push_back(std::move(file.name));
  return names;
}

PublishedDigest published_digest(const PublishedList& list, const std::string& file_name) {
  if (!list.text) return {std::nullopt, list.reason};
  auto listed = published_sha256(*list.text, file_name);
  if (listed.conflicting) {
    return {std::nullopt, "the list gives two different digests for " + file_name};
  }
  if (!listed.sha256) return {std::nullopt, "the list does not name " + file_name};
  return {std::move(listed.sha256), {}};
}

PublishedList fetch_list_once(Trovane& app) {
  std::string list;
  try {
    const std::unique_ptr<TlsContext> trust = app._create_tls_context();
    if (!trust) return none("no trusted certificates were found");
    MemoryBody body(kMaxChecksumListBytes);
    HttpsGet request(app.settings().checksum_url, *trust, app.settings().download_timeout,
                     &app._proxy_routes());
    if (const auto failure = request.run(body)) {
      if (body.too_large()) return none("the list is larger than 1 MB");
      if (failure->kind() == FailureKind::timeout) {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(app.settings().download_timeout);
        return none("timeout after " + std::to_string(seconds.count()) + " seconds");
      }
      return none(failure->what(), failure->status());
    }
    list = body.bytes();
  } catch (const std::exception& e) {
    return none(e.what());
  }
  if (!is_text(list)) return none("the list is not text");
  return {std::move(list), {}, std::nullopt};
}

PublishedList fetch_published_list(Trovane& app) {
  for (int retries = 0;; ++retries) {
    PublishedList list = fetch_list_once(app);
    if (list.text || !list.status || !is_republish_status(*list.status) ||
        retries == kRepublishRetries) {
      return list;
    }
    wait_for_republish(app);
  }
}

}  // namespace install
