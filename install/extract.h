// Extraction of a ZIP archive into the work folder, member by member in the central
// directory's order, each to the path that the member-name rules give (install/member_path.h).
#pragma once

#include <string>

#include "platform/files.h"

namespace install {

// Extracts every member of `archive_path` into `work_folder`: a name ending with a separator
// makes a folder, any other member is written as a file (a symbolic link too), replacing a
// file of the same path. Members stored or compressed with deflate, bzip2 or LZMA are read;
// another method, an encrypted member or a CRC-32 mismatch fails. Data is streamed: no member
// is ever held whole in memory. Throws std::exception with the reason; what was written before
// the failure stays.
void extract_archive(platform::FileSystem& files, const std::string& archive_path,
                     const std::string& work_folder);

}  // namespace install
