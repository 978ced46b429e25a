// The blocks of a file that several connections fetch out of order, handed on in file order as
// the part before them completes. Only blocks within a few of the first one not yet handed on
// are given out, so what is held in memory stays bounded however uneven the connections are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace install {

class BlockWindow {
 public:
  // The bytes from `start` to `length`, in blocks of `block_size` (the last one shorter), at
  // most `window` of them given out or held at a time.
  BlockWindow(std::uint64_t start, std::uint64_t length, std::uint64_t block_size,
              std::size_t window);

  // The next block to fetch, when one is left and the window has room.
  std::optional<std::size_t> take();
  // The first and last byte of a block.
  std::uint64_t first_byte(std::size_t block) const;
  std::uint64_t last_byte(std::size_t block) const;

  // The next bytes of a block taken. Throws DownloadFailure when they run past its end.
  void append(std::size_t block, const char* data, std::size_t size);
  std::uint64_t received(std::size_t block) const;
  bool complete(std::size_t block) const;

  // Hands on each complete block that follows what was handed on before, in file order, while
  // `out` takes it (false: not now), and drops it. `out` may keep the block's bytes and leave
  // in their place a buffer it no longer needs, which serves again.
  void release(const std::function<bool(std::string& bytes)>& out);
  bool all_released() const { return released_ == count_; }

 private:
  std::uint64_t start_;
  std::uint64_t length_;
  std::uint64_t block_size_;
  std::size_t window_;
  std::size_t count_;
  std::size_t next_ = 0;      // the next block to give out
  std::size_t released_ = 0;  // the blocks handed on
  std::map<std::size_t, std::string> held_;
  std::vector<std::string> spare_;  // emptied buffers of blocks handed on
};

}  // namespace install
