// Files that another program holds open: waiting a little for a scanner to let go, and naming the
// programs that keep them, so that the user is told to close a program rather than to seek
// administrator rights that would not help.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace install {

using LogLine = std::function<void(const std::string&)>;

// Runs `step`, which changes `path`. While it is refused as access denied (a sharing violation
// included) it is tried again after 0.1 s, then after twice as long each time, until `limit` has
// been waited in all; then the last refusal is thrown. The first wait logs
// "[*] Waiting for <path> to be released...". Other failures are thrown at once.
void retry_while_refused(const std::function<void()>& step, const std::string& path,
                         std::chrono::milliseconds limit, const LogLine& log);

// Every file under each of `paths` (a file itself, a folder's files at any depth, links as
// themselves), for asking who holds them. Entries that cannot be listed are passed over.
std::vector<std::string> files_under(platform::FileSystem& files,
                                     const std::vector<std::string>& paths);

// When any program holds a file under `path` (a file, or a folder at any depth), logs
// "[X] FFmpeg files are in use by: <program> (process <pid>)", one line per program, then
// "    Close it and click '<button>' again.", and gives true. Gives false, logging nothing, when
// the system names none.
bool report_files_in_use(platform::FileSystem& files, const std::string& path,
                         const std::string& button, const LogLine& log);

// The same lines for programs already named.
bool report_files_in_use(const std::vector<platform::FileHolder>& holders,
                         const std::string& button, const LogLine& log);

}  // namespace install
