/*
 * Runs the archive step of an emulated app and gathers what tests compare. The constructor starts
 * the app over the file layer that can fail on request and makes the work folder; a test then
 * writes an archive, and unpack() runs the step on it. Afterwards the captured log lines and a map
 * of the target tree stand against the expected values built by the free functions. The app is
 * given Windows paths, while std::filesystem needs them passed through host() first.
 */
#include "tests/install/unpack_fixture.h"

#include <fstream>
#include <sstream>

#include "install/archive/extract.h"
#include "platform/winpath.h"

UnpackTest::UnpackTest() {
  app = &env.start(files);
  work = platform::winpath::join(files.temp_folder(), "trovane");
  zip = platform::winpath::join(work, "ffmpeg.zip");
  files.create_directories(work);
}

std::filesystem::path UnpackTest::host(const std::string& windows_path) const {
  return env.windows.host_path(windows_path);
}

void UnpackTest::write_archive(const std::vector<zipfix::Member>& members,
                               std::uint64_t total_size) {
  zipfix::write_zip(host(zip), members, total_size);
}

bool UnpackTest::unpack() {
  // The window log keeps growing during a test, so its length before the run marks where this
  // run's lines begin. A second unpack() therefore doesn't see the first one's lines.
  const std::size_t from = env.window.log.size();
  const bool result = app->_unpack_ffmpeg(work, zip, target);
  lines.assign(env.window.log.begin() + static_cast<std::ptrdiff_t>(from), env.window.log.end());
  return result;
}

unsigned UnpackTest::workers() const {
  const unsigned set = app->settings().extraction_workers;
  // A setting of 0 means no fixed number, and the installer's own choice applies.
  return set > 0 ? set : install::extraction_workers();
}

std::map<std::string, std::string> UnpackTest::tree(const std::filesystem::path& root) {
  std::map<std::string, std::string> out;
  if (!std::filesystem::exists(root)) return out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string relative = entry.path().lexically_relative(root).generic_string();
    // Links are tested first because is_directory() follows them: a link to a folder would
    // otherwise be reported as "<dir>".
    if (entry.is_symlink()) {
      out[relative] = "<link>";
    } else if (entry.is_directory()) {
      out[relative] = "<dir>";
    } else {
      out[relative] = read_file(entry.path());
    }
  }
  return out;
}

std::string UnpackTest::read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<zipfix::Member> ffmpeg_members(const std::string& top) {
  return {
      {top + "/", ""},
      {top + "/bin/", ""},
      {top + "/bin/ffmpeg.exe", "ffmpeg version n8.1 Copyright (c) the FFmpeg developers\n"},
      {top + "/bin/avcodec-62.dll", std::string(5000, 'a') + "codec"},
      {top + "/doc/ffmpeg.html", "<html>manual</html>"},
      {top + "/LICENSE.txt", "GPL v3"},
  };
}

std::vector<std::string> lines_through_extraction() {
  return {"", "[*] Verifying downloaded file...", "[OK] File verified: 10.0 MB",
          "", "[*] Extracting ZIP file...",       "[OK] Extraction complete"};
}

std::vector<std::string> completed_lines() {
  auto lines = lines_through_extraction();
  lines.insert(lines.end(), {"", "[*] Installing files...", "[OK] File installation complete"});
  return lines;
}

// Data that compresses partly, as real files do: runs of text mixed with noise.
std::string sample_data(std::size_t size, unsigned seed) {
  std::string data;
  data.reserve(size);
  unsigned state = seed;
  while (data.size() < size) {
    // Unsigned arithmetic wraps, so the same seed gives the same bytes on each run. The top two
    // bits are 0 in about one draw of four, which adds a text run instead of one noise byte.
    state = state * 1103515245u + 12345u;
    if (state >> 30 == 0) {
      data += "libavcodec/avcodec.h: the codec context, frame and packet functions\n";
    } else {
      data += static_cast<char>(state >> 16);
    }
  }
  // The last text run may overshoot the size.
  data.resize(size);
  return data;
}
