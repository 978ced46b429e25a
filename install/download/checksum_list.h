// The publisher's list of SHA-256 digests, "checksums.sha256" beside the archives: where it is,
// and what it says about one file. Pure text rules, no I/O.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace install {

inline constexpr std::string_view kChecksumListName = "checksums.sha256";
// A list of a few dozen lines; anything this large is not one.
inline constexpr std::size_t kMaxChecksumListBytes = 1048576;

// `download_url` with the last segment of its path replaced by "checksums.sha256". A query or
// fragment belongs to the archive's address and is dropped.
std::string checksum_list_url(std::string_view download_url);

// The last segment of the path of `url`, as written: the name the list gives the file.
std::string url_file_name(std::string_view url);
// `url` with the last segment of its path replaced by `file_name`: another file of the release.
std::string with_file_name(std::string_view url, std::string_view file_name);

// What the list says of one file.
struct ListedDigest {
  // In lower-case hex; absent when no line names the file, or when its lines disagree.
  std::optional<std::string> sha256;
  bool conflicting = false;  // two lines give the file different digests
};

// One line of the list that names a file.
struct ListedFile {
  std::string name;    // as `sha256sum -c` finds it: without "./" or blanks at its end
  std::string sha256;  // lower-case hex
};

// The lines of `list` that name a file, in its order, in the forms that published_sha256 reads.
std::vector<ListedFile> listed_files(std::string_view list);

// The digest that `list` gives `file_name`, in the forms that `sha256sum -c` reads for that
// file: a line is 64 hex digits (either case), then two spaces or a space and "*" (the binary
// mark), then the name, which may begin with "./" and end with spaces or tabs. Lines end with
// "\n", "\r\n" or "\r"; a UTF-8 byte-order mark may open the list. Other lines are passed over.
// The same digest given twice counts once.
ListedDigest published_sha256(std::string_view list, std::string_view file_name);

// No control characters but tab, carriage return and line feed: a list, not a binary file or an
// error page of another kind.
bool is_text(std::string_view bytes);

}  // namespace install
