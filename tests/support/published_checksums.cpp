/*
 * Hashes byte strings and whole files with the SHA-256 class of the install code, and writes those
 * digests as a list in the folder it describes.
 */
#include "tests/support/published_checksums.h"

#include <fstream>
#include <iterator>

#include "install/download/sha256.h"

std::string sha256_hex(std::string_view bytes) {
  install::Sha256 sha256;
  sha256.update(bytes.data(), bytes.size());
  return sha256.hex_digest();
}

std::string file_sha256(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return sha256_hex(bytes);
}

void write_checksum_list(const std::filesystem::path& dir, const std::vector<std::string>& names,
                         const std::string& list_name) {
  std::ofstream out(dir / list_name, std::ios::binary);
  for (const auto& name : names) out << file_sha256(dir / name) << "  " << name << "\n";
}
