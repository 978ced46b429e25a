// Which version of a file a server holds, as its answer's validators tell: the same entity tag
// and last-modified date, the same file.
#pragma once

#include <optional>
#include <string>

#include "install/download/https_get.h"

namespace install {

struct FileVersion {
  std::optional<std::string> etag;
  std::optional<std::string> last_modified;

  static FileVersion of(const ResponseHeaders& head) { return {head.etag, head.last_modified}; }
  bool operator==(const FileVersion&) const = default;
};

}  // namespace install
