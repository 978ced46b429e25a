// The archive of the release as the install fetches it: chosen from the publisher's list, fetched
// while the publisher replaces its latest build, and checked against the list's digest.
#pragma once

#include <optional>
#include <string>

#include "install/download/download.h"
#include "install/download/published_list.h"

class Trovane;

namespace install {

struct Release {
  std::string name;  // of the archive being installed, as the list gives it
  PublishedList list;
};

// The archive's address: the tool's download address with `release.name` as its file.
std::string archive_url(Trovane& app, const Release& release);

// Needs: the release with its list. Gives: the download, or nothing after its failure line.
// Logs the download's first line, then fetches the archive; a 404 or 5xx is asked again up to
// kRepublishRetries times, a republish wait apart, on the same release line. Only the last
// failure is logged.
std::optional<DownloadResult> download_in_republish_window(Trovane& app,
                                                           const std::string& zip_path,
                                                           Release& release);

// Needs: the archive downloaded. Gives: true when its SHA-256 is the one the list gives it, or
// when the list gives none (a warning). On a mismatch it waits, fetches the list again and, when
// the archive's version at the server changed, downloads it again; a mismatch that the list and
// the archive both keep, or one that outlasts the retries, deletes the archive and gives false.
bool verify_checksum(Trovane& app, const std::string& zip_path, Release& release,
                     DownloadResult& download);

}  // namespace install
