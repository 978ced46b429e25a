/*
 * Tracks the blocks of a byte range by three marks: released_, then next_, then count_. take gives
 * out block next_ and opens a buffer for it, append fills the buffers in whatever order data
 * arrives, and release passes on the completed run at the front. Since take stops at released_ +
 * window_, one slow block at the front holds back new ones until it is released.
 */
#include "install/download/block_window.h"

#include <algorithm>

#include "install/download/download_failure.h"

namespace install {

BlockWindow::BlockWindow(std::uint64_t start, std::uint64_t length, std::uint64_t block_size,
                         std::size_t window)
    : start_(start),
      length_(length),
      block_size_(block_size),
      window_(window),
      count_(start >= length ? 0
                             : static_cast<std::size_t>((length - start - 1) / block_size + 1)) {}

std::optional<std::size_t> BlockWindow::take() {
  if (next_ >= count_ || next_ >= released_ + window_) return std::nullopt;
  std::string& bytes = held_[next_];
  // A buffer of a block handed on serves again: no new pages to fault in for every block.
  if (!spare_.empty()) {
    bytes = std::move(spare_.back());
    spare_.pop_back();
  }
  bytes.reserve(static_cast<std::size_t>(last_byte(next_) - first_byte(next_) + 1));
  return next_++;
}

std::uint64_t BlockWindow::first_byte(std::size_t block) const {
  return start_ + block * block_size_;
}

std::uint64_t BlockWindow::last_byte(std::size_t block) const {
  // The last block is cut at the file's length: with length 10 and blocks of 4, block 2 starts at
  // 8 and ends at 9, not 11.
  return std::min(first_byte(block) + block_size_, length_) - 1;
}

void BlockWindow::append(std::size_t block, const char* data, std::size_t size) {
  // Compares with the room left, so exactly filling a block is allowed. A block already released
  // has no room, so extra bytes for it are reported here before its missing buffer is looked up.
  if (size > last_byte(block) - first_byte(block) + 1 - received(block)) {
    throw DownloadFailure(FailureKind::other, "the server sent more than the bytes " +
                                                  std::to_string(first_byte(block)) + "-" +
                                                  std::to_string(last_byte(block)) + " asked for");
  }
  held_.at(block).append(data, size);
}

std::uint64_t BlockWindow::received(std::size_t block) const {
  // A block handed on may still wait for the end of its transfer.
  if (block < released_) return last_byte(block) - first_byte(block) + 1;
  const auto at = held_.find(block);
  return at == held_.end() ? 0 : at->second.size();
}

bool BlockWindow::complete(std::size_t block) const {
  return received(block) == last_byte(block) - first_byte(block) + 1;
}

void BlockWindow::release(const std::function<bool(std::string& bytes)>& out) {
  // Testing against next_ first also ends the loop after the last block, before the bounds of a
  // block past the end are computed.
  while (released_ < next_ && complete(released_)) {
    const auto at = held_.find(released_);
    // A refused block keeps its bytes and its place, and a later call offers it again.
    if (!out(at->second)) return;
    at->second.clear();
    spare_.push_back(std::move(at->second));
    held_.erase(at);
    ++released_;
  }
}

}  // namespace install
