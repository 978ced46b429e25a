// The archive's SHA-256, taken while it downloaded, against the publisher's list. Only a digest
// that differs stops the install; a list that cannot be had or does not name the archive leaves
// the ZIP check and its CRCs to guard it, with a warning.
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/trovane.h"
#include "install/download/checksum_list.h"
#include "install/download/download_failure.h"
#include "install/download/https_get.h"
#include "install/download/memory_body.h"
#include "install/download/tls_context.h"

namespace {

// The published digest, or why there is none.
struct Published {
  std::optional<std::string> sha256;
  std::string reason;
};

Published none(std::string reason) {
  return {std::nullopt, std::move(reason)};
}

// The list, over the same trust, time-out and redirect rules as the archive.
Published fetch_published(Trovane& app, const std::string& file_name) {
  std::string list;
  try {
    const std::unique_ptr<TlsContext> trust = app._create_tls_context();
    if (!trust) return none("no trusted certificates were found");
    install::MemoryBody body(install::kMaxChecksumListBytes);
    install::HttpsGet request(app.settings().checksum_url, *trust, app.settings().download_timeout,
                              &app._proxy_routes());
    if (const auto failure = request.run(body)) {
      if (body.too_large()) return none("the list is larger than 1 MB");
      if (failure->kind() == install::FailureKind::timeout) {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(app.settings().download_timeout);
        return none("timeout after " + std::to_string(seconds.count()) + " seconds");
      }
      return none(failure->what());
    }
    list = body.bytes();
  } catch (const std::exception& e) {
    return none(e.what());
  }
  if (!install::is_text(list)) return none("the list is not text");
  auto listed = install::published_sha256(list, file_name);
  if (listed.conflicting) return none("the list gives two different digests for " + file_name);
  if (!listed.sha256) return none("the list does not name " + file_name);
  return {std::move(listed.sha256), {}};
}

}  // namespace

bool Trovane::_verify_checksum(const std::string& zip_path, const std::string& sha256) {
  _log("");
  _log("[*] Verifying SHA-256 checksum...");
  const Published published =
      fetch_published(*this, install::url_file_name(settings().download_url));
  if (!published.sha256) {
    _log("[WARNING] No published checksum: " + published.reason);
    return true;
  }
  if (*published.sha256 == sha256) {
    _log("[OK] SHA-256 matches the published checksum");
    return true;
  }
  _log("[X] SHA-256 mismatch: the download is not the published file");
  _log("    Expected: " + *published.sha256);
  _log("    Received: " + sha256);
  // The work folder stays, as after a failed download; the next install clears it.
  try {
    system().files.remove_file(zip_path);
  } catch (const std::exception&) {
  }
  return false;
}
