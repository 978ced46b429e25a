// The download step of the install: the list first, the archive chosen from it, then the archive
// fetched in the republish window.
#include "install/download/published_archive.h"

#include "app/trovane.h"
#include "install/download/checksum_list.h"
#include "install/download/release_list.h"
#include "install/download/republish.h"

namespace install {

std::string archive_url(Trovane& app, const Release& release) {
  return with_file_name(app.settings().download_url, release.name);
}

std::optional<DownloadResult> download_in_republish_window(Trovane& app,
                                                           const std::string& zip_path,
                                                           Release& release) {
  app._log("[*] Downloading FFmpeg... (may take several minutes)");
  for (int retries = 0;;) {
    DownloadResult result = download_archive(app, zip_path, archive_url(app, release));
    if (!result.failure) {
      app._log("[OK] Download complete");
      return result;
    }
    // The archive was chosen from the list, which names it (or names nothing of its kind): a 404
    // is the publisher replacing it, never a reason to leave the release line the user chose.
    const std::optional<long> status = result.failure->status();
    if (status && is_republish_status(*status) && retries < kRepublishRetries) {
      ++retries;
      wait_for_republish(app);
      continue;
    }
    log_download_failure(app, *result.failure);
    return std::nullopt;
  }
}

}  // namespace install

bool Trovane::_download_and_verify(const std::string& zip_path, std::string* sha256) {
  install::Release release{install::url_file_name(settings().download_url),
                           install::fetch_published_list(*this)};
  const bool arm64 = system().processor.native_machine() == platform::NativeMachine::arm64;
  install::ArchiveChoice choice =
      install::choose_archive(release.name, release.list.names(), arm64);
  for (const auto& line : choice.lines) _log(line);
  release.name = std::move(choice.name);

  auto download = install::download_in_republish_window(*this, zip_path, release);
  if (!download) return false;
  if (!install::verify_checksum(*this, zip_path, release, *download)) return false;
  if (sha256) *sha256 = download->sha256;
  return true;
}
