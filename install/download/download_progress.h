// The progress lines of a download: one line per 5 MB received when the length is announced,
// one after every piece when it is not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace install {

inline constexpr std::uint64_t kBytesPerMb = 1048576;

class DownloadProgress {
 public:
  // `total_size`: the announced length in bytes, 0 when none was announced. `already`: bytes
  // received before, whose line (if one was due) has been written.
  explicit DownloadProgress(std::uint64_t total_size, std::uint64_t already = 0);

  // Counts a piece of `size` bytes; gives the line to log after it, if one is due.
  std::optional<std::string> after_piece(std::uint64_t size);

  std::uint64_t downloaded() const { return downloaded_; }

 private:
  std::uint64_t total_size_;
  double total_mb_;
  std::uint64_t downloaded_ = 0;
  double downloaded_mb_ = 0;  // the figure of the last line written
};

}  // namespace install
