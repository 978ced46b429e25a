// The archive's SHA-256, taken while it downloaded, against the publisher's list. Only a digest
// that differs stops the install; a list that cannot be had or does not name the archive leaves
// the ZIP check and its CRCs to guard it, with a warning. A digest that differs while the
// publisher replaces its latest build (the list and the archive of two builds) is looked at again
// after a wait; the archive is fetched again only when the server holds another version of it
// by then, so that a damaged or altered download is not fetched over and over.
#include <exception>
#include <optional>
#include <string>

#include "app/trovane.h"
#include "install/download/published_archive.h"
#include "install/download/republish.h"
#include "install/download/version_probe.h"

namespace install {
namespace {

bool report_mismatch(Trovane& app, const std::string& zip_path, const std::string& expected,
                     const std::string& received) {
  app._log("[X] SHA-256 mismatch: the download is not the published file");
  app._log("    Expected: " + expected);
  app._log("    Received: " + received);
  // The work folder stays, as after a failed download; the next install clears it.
  try {
    app.system().files.remove_file(zip_path);
  } catch (const std::exception&) {
  }
  return false;
}

}  // namespace

bool verify_checksum(Trovane& app, const std::string& zip_path, Release& release,
                     DownloadResult& download) {
  app._log("");
  app._log("[*] Verifying SHA-256 checksum...");
  const PublishedDigest published = published_digest(release.list, release.name);
  if (!published.sha256) {
    app._log("[WARNING] No published checksum: " + published.reason);
    return true;
  }
  std::string expected = *published.sha256;
  for (int retries = 0; expected != download.sha256; ++retries) {
    if (retries == kRepublishRetries) {
      return report_mismatch(app, zip_path, expected, download.sha256);
    }
    wait_for_republish(app);
    const std::string before = expected;
    // A list that cannot be had now says nothing new: the one in hand stands.
    PublishedList list = fetch_list_once(app);
    if (auto digest = published_digest(list, release.name).sha256) {
      expected = std::move(*digest);
      release.list = std::move(list);
    }
    if (expected == download.sha256) break;

    const auto version = current_version(app, archive_url(app, release));
    if (version && *version == download.version) {
      if (expected == before) return report_mismatch(app, zip_path, expected, download.sha256);
      continue;  // a new list, while the archive may still be on its way
    }
    auto again = download_in_republish_window(app, zip_path, release);
    if (!again) return false;
    download = std::move(*again);
  }
  app._log("[OK] SHA-256 matches the published checksum");
  return true;
}

}  // namespace install
