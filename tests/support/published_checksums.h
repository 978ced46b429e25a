// The publisher's side of the SHA-256 check: digests of files, and the list beside them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The SHA-256 of `bytes` or of a file, in lower-case hex.
std::string sha256_hex(std::string_view bytes);
std::string file_sha256(const std::filesystem::path& file);

// Writes the list `list_name` into `dir` as the publisher makes it (`sha256sum NAMES`): one line
// "HEX  NAME" for each file named, each file read from `dir`.
void write_checksum_list(const std::filesystem::path& dir, const std::vector<std::string>& names,
                         const std::string& list_name = "checksums.sha256");
