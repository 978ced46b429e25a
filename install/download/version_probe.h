// Asking a server which version of a file it holds now, without fetching the file: the answer is
// dropped as soon as its headers are in.
#pragma once

#include <optional>
#include <string>

#include "install/download/file_version.h"

class Trovane;

namespace install {

// The version of the file at `url`, redirects followed, over the download's trust and time-out;
// absent when the server did not answer with the file (a refusal, a failure on the way).
std::optional<FileVersion> current_version(Trovane& app, const std::string& url);

}  // namespace install
