/*
 * Works out addresses next to a download and reads the digest list found there. The URL functions
 * share path_of and last_segment_start, which give offsets into the original text, so nothing is
 * decoded or normalised. listed_files turns the list into names and lower-case digests, and
 * published_sha256 searches those for one file.
 */
#include "install/download/checksum_list.h"

#include <algorithm>

namespace install {

namespace {

constexpr std::size_t kHexDigits = 64;

// The path of `url`: from the first "/" after the authority up to a query or fragment.
struct PathSpan {
  std::size_t begin;
  std::size_t end;
};

PathSpan path_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  const std::size_t authority = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  const std::size_t end = std::min(url.find_first_of("?#", authority), url.size());
  const std::size_t begin = std::min(url.find('/', authority), end);
  return {begin, end};
}

// In the example above this is 12, the "b" of "b.zip". With an empty path the last slash found may
// be one of "://", which lies before path.begin, so the end of the path is returned instead.
std::size_t last_segment_start(std::string_view url, PathSpan path) {
  const auto slash = url.substr(0, path.end).rfind('/');
  return slash == std::string_view::npos || slash < path.begin ? path.end : slash + 1;
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Changes ASCII letters only, whatever the locale.
char to_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The name as `sha256sum -c` finds the file: "./" names the same file, and blanks at the end of a
// line are easily added by an editor or a web page and never part of a published name.
std::string_view listed_name(std::string_view name) {
  while (name.starts_with("./")) name.remove_prefix(2);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  return name;
}

}  // namespace

std::string checksum_list_url(std::string_view download_url) {
  const PathSpan path = path_of(download_url);
  if (path.begin == path.end) {
    return std::string(download_url.substr(0, path.end)) + "/" + std::string(kChecksumListName);
  }
  return std::string(download_url.substr(0, last_segment_start(download_url, path))) +
         std::string(kChecksumListName);
}

std::string url_file_name(std::string_view url) {
  const PathSpan path = path_of(url);
  const std::size_t start = last_segment_start(url, path);
  return std::string(url.substr(start, path.end - start));
}

std::string with_file_name(std::string_view url, std::string_view file_name) {
  const PathSpan path = path_of(url);
  const std::size_t start = last_segment_start(url, path);
  const std::string_view slash = path.begin == path.end ? "/" : "";
  return std::string(url.substr(0, start)) + std::string(slash) + std::string(file_name) +
         std::string(url.substr(path.end));
}

std::vector<ListedFile> listed_files(std::string_view list) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (list.starts_with(kByteOrderMark)) list.remove_prefix(kByteOrderMark.size());
  std::vector<ListedFile> files;
  while (!list.empty()) {
    const std::size_t end = std::min(list.find_first_of("\r\n"), list.size());
    const std::string_view line = list.substr(0, end);
    list.remove_prefix(end);
    // A pair counts as one line end; anything else left here starts with a single "\r" or "\n".
    if (list.starts_with("\r\n")) {
      list.remove_prefix(2);
    } else if (!list.empty()) {
      list.remove_prefix(1);
    }

    // The digest fills positions 0 to 63, the separators 64 and 65, so a line needs at least 67
    // characters to hold a name. Checking the size first keeps the indexing in range.
    if (line.size() <= kHexDigits + 2 || line[kHexDigits] != ' ' ||
        (line[kHexDigits + 1] != ' ' && line[kHexDigits + 1] != '*')) {
      continue;
    }
    const std::string_view digest = line.substr(0, kHexDigits);
    if (!std::all_of(digest.begin(), digest.end(), is_hex)) continue;
    // One case for all digests lets callers compare them with plain equality.
    std::string lower(digest);
    std::transform(lower.begin(), lower.end(), lower.begin(), to_lower);
    files.push_back({std::string(listed_name(line.substr(kHexDigits + 2))), std::move(lower)});
  }
  return files;
}

ListedDigest published_sha256(std::string_view list, std::string_view file_name) {
  ListedDigest listed;
  for (auto& file : listed_files(list)) {
    if (file.name != file_name) continue;
    // The flag stays set once raised, so digests A, B, B still conflict although the last two
    // agree.
    if (listed.sha256 && *listed.sha256 != file.sha256) listed.conflicting = true;
    listed.sha256 = std::move(file.sha256);
  }
  if (listed.conflicting) listed.sha256.reset();
  return listed;
}

bool is_text(std::string_view bytes) {
  return std::none_of(bytes.begin(), bytes.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up would be negative and fall below 0x20; the cast
    // lets UTF-8 names pass.
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t' && c != '\r' && c != '\n') || byte == 0x7F;
  });
}

}  // namespace install
