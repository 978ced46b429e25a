// SHA-256 of a byte stream, computed on a thread of its own: the thread that feeds it only
// copies each piece into a block, so the digest costs the download (one core busy receiving and
// writing) next to nothing on a machine with a second core.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "install/download/sha256.h"

namespace install {

class BackgroundSha256 {
 public:
  // Large enough that handing a block over costs little, small enough to stay in the cache.
  static constexpr std::size_t kBlockSize = 256 * 1024;

  // Starts the hashing thread. Throws std::runtime_error when OpenSSL cannot start the digest.
  BackgroundSha256();
  // Stops the thread; a digest not asked for is dropped.
  ~BackgroundSha256();
  BackgroundSha256(const BackgroundSha256&) = delete;
  BackgroundSha256& operator=(const BackgroundSha256&) = delete;

  void update(const char* data, std::size_t size);
  // The digest of everything fed, as 64 lower-case hex digits; waits for the thread to end.
  // Call it once, after the last update.
  std::string hex_digest();

 private:
  // Hands the filled block to the thread, once it is done with the one before; the caller then
  // fills the other block.
  void hand_over();
  void run();
  void stop();

  Sha256 sha256_;
  std::unique_ptr<char[]> blocks_[2];
  int filling_ = 0;         // the block the caller fills
  std::size_t filled_ = 0;  // of that block

  std::mutex mutex_;
  std::condition_variable changed_;
  const char* handed_ = nullptr;  // the block the thread hashes, until it is done with it
  std::size_t handed_size_ = 0;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace install
