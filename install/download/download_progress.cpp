/*
 * Turns the sizes of arriving pieces into progress lines, holding a line back until 5 MB have come
 * since the last one or the announced total is reached.
 */
#include "install/download/download_progress.h"

#include <algorithm>

#include "install/number_text.h"

namespace install {

namespace {
constexpr double kStepMb = 5;
}

DownloadProgress::DownloadProgress(std::uint64_t total_size, std::uint64_t already)
    : total_size_(total_size),
      total_mb_(static_cast<double>(total_size) / kBytesPerMb),
      downloaded_(already),
      downloaded_mb_(static_cast<double>(already) / kBytesPerMb) {}

std::optional<std::string> DownloadProgress::after_piece(std::uint64_t size) {
  downloaded_ += size;
  const double current_mb = static_cast<double>(downloaded_) / kBytesPerMb;
  // Without an announced length every piece reaches the "total", so each one gets a line.
  if (current_mb - downloaded_mb_ < kStepMb && downloaded_ < total_size_) return std::nullopt;
  // Moves only when a line is given, so small pieces add up: from 0, pieces of 2 MB give their
  // first line at 6 MB, the next at 12 MB.
  downloaded_mb_ = current_mb;
  if (total_size_ == 0) return "    Downloaded: " + fixed(current_mb, 1) + " MB";
  const double percent =
      std::min(100.0, static_cast<double>(downloaded_) / static_cast<double>(total_size_) * 100);
  return "    Progress: " + fixed(current_mb, 1) + " MB / " + fixed(total_mb_, 1) + " MB (" +
         fixed(percent, 0) + "%)";
}

}  // namespace install
