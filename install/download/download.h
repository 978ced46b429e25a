// One download of an archive into the work folder, as the steps that fetch and check it use it.
#pragma once

#include <optional>
#include <string>

#include "install/download/download_failure.h"
#include "install/download/file_version.h"

class Trovane;

namespace install {

struct DownloadResult {
  std::optional<DownloadFailure> failure;
  std::string sha256;   // of the archive written, on success
  FileVersion version;  // of the file the server gave, on success
};

// Fetches `url` into `zip_path` with progress lines; on a failure the partial archive is deleted
// and the failure given, not logged.
DownloadResult download_archive(Trovane& app, const std::string& zip_path, const std::string& url);

// The line of `failure`'s kind.
void log_download_failure(Trovane& app, const DownloadFailure& failure);

}  // namespace install
