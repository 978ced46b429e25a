/*
 * Hashes a stream with two blocks that swap roles: the caller fills one while the thread hashes
 * the other. handed_ is the baton, set by hand_over and cleared by run, both under the mutex.
 * hex_digest hands over the partly filled block, joins the thread and only then reads the digest.
 */
#include "install/download/background_sha256.h"

#include <algorithm>
#include <cstring>

namespace install {

BackgroundSha256::BackgroundSha256()
    : blocks_{std::make_unique<char[]>(kBlockSize), std::make_unique<char[]>(kBlockSize)},
      thread_([this] { run(); }) {}

BackgroundSha256::~BackgroundSha256() {
  stop();
}

void BackgroundSha256::update(const char* data, std::size_t size) {
  while (size > 0) {
    const std::size_t take = std::min(size, kBlockSize - filled_);
    std::memcpy(blocks_[filling_].get() + filled_, data, take);
    filled_ += take;
    data += take;
    size -= take;
    if (filled_ == kBlockSize) hand_over();
  }
}

std::string BackgroundSha256::hex_digest() {
  if (filled_ > 0) hand_over();
  stop();
  if (failure_) std::rethrow_exception(failure_);
  return sha256_.hex_digest();
}

void BackgroundSha256::hand_over() {
  {
    std::unique_lock lock(mutex_);
    // Once handed_ is null the thread has let go of the other block, so the caller may overwrite
    // it after the switch below.
    changed_.wait(lock, [this] { return handed_ == nullptr; });
    handed_ = blocks_[filling_].get();
    handed_size_ = filled_;
  }
  changed_.notify_all();
  filling_ = 1 - filling_;
  filled_ = 0;
}

void BackgroundSha256::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return handed_ != nullptr || stopping_; });
    if (!handed_) return;  // stopping, with every block hashed
    const char* block = handed_;
    const std::size_t size = handed_size_;
    lock.unlock();
    try {
      // After a failure blocks are still accepted and released unhashed, otherwise hand_over would
      // wait forever. failure_ needs no lock, as the caller reads it only after the join.
      if (!failure_) sha256_.update(block, size);
    } catch (...) {
      failure_ = std::current_exception();
    }
    lock.lock();
    handed_ = nullptr;
    changed_.notify_all();
  }
}

void BackgroundSha256::stop() {
  // The destructor comes here again after hex_digest, when the thread is already joined.
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

}  // namespace install
