/*
 * Retries a step while access is refused, and names the programs that hold files open. The naming
 * goes from paths to a flat list of files, from there to the holders that the file system reports,
 * and from the holders to log lines. Both reporting overloads end in the one that takes holders.
 */
#include "install/placement/held_files.h"

#include <thread>

#include "platform/winpath.h"

namespace install {

void retry_while_refused(const std::function<void()>& step, const std::string& path,
                         std::chrono::milliseconds limit, const LogLine& log) {
  // Counts only the pauses, not the time spent in `step`.
  std::chrono::milliseconds waited{0};
  std::chrono::milliseconds pause{100};
  while (true) {
    try {
      step();
      return;
    } catch (const platform::Error& e) {
      // With a limit of zero the first refusal is thrown, without a pause or a log line.
      if (e.kind() != platform::ErrorKind::access_denied || waited >= limit) throw;
    }
    if (waited.count() == 0 && log) log("[*] Waiting for " + path + " to be released...");
    // The last pause is cut to what remains: a limit of 1000 ms gives pauses of 100, 200, 400 and
    // 300 ms, so five attempts.
    const auto wait = std::min(pause, limit - waited);
    std::this_thread::sleep_for(wait);
    waited += wait;
    pause *= 2;
  }
}

namespace {

void collect(platform::FileSystem& files, const std::string& path, platform::FileKind kind,
             std::vector<std::string>& out) {
  // A link is listed as itself and not entered, so the walk cannot leave the folder through it.
  if (kind != platform::FileKind::directory) {
    out.push_back(path);
    return;
  }
  std::vector<platform::DirEntry> entries;
  try {
    entries = files.list(path);
  } catch (const std::exception&) {
    return;
  }
  for (const auto& entry : entries) {
    collect(files, platform::winpath::join(path, entry.name), entry.kind, out);
  }
}

}  // namespace

std::vector<std::string> files_under(platform::FileSystem& files,
                                     const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const auto& path : paths) {
    const platform::FileKind kind = files.kind(path);
    if (kind != platform::FileKind::missing) collect(files, path, kind, out);
  }
  return out;
}

bool report_files_in_use(const std::vector<platform::FileHolder>& holders,
                         const std::string& button, const LogLine& log) {
  // Past this point `log` must be callable; unlike the retry above, nothing here tests it.
  if (holders.empty()) return false;
  for (const auto& holder : holders) {
    log("[X] FFmpeg files are in use by: " + holder.program + " (process " +
        std::to_string(holder.process_id) + ")");
  }
  log("    Close it and click '" + button + "' again.");
  return true;
}

bool report_files_in_use(platform::FileSystem& files, const std::string& path,
                         const std::string& button, const LogLine& log) {
  return report_files_in_use(files.holders(files_under(files, {path})), button, log);
}

}  // namespace install
