// Steps that mostly wait for the disk (flushing files to it), run on several threads at once so
// that the disk has them queued together rather than one after another.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

// Calls `step(i)` for each i from 0 to count - 1 on up to `threads` threads, the caller's among
// them. Once a step has thrown no further step begins, and the first failure is rethrown when
// every thread has ended.
template <typename Step>
void run_in_parallel(std::size_t count, unsigned threads, const Step& step) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::exception_ptr failure;
  const auto work = [&] {
    for (std::size_t i = next++; i < count && !failed; i = next++) {
      try {
        step(i);
      } catch (...) {
        const std::lock_guard lock(mutex);
        if (!failure) failure = std::current_exception();
        failed = true;
      }
    }
  };
  std::vector<std::thread> helpers;
  try {
    for (std::size_t t = 1; t < std::min<std::size_t>(threads, count); ++t) {
      helpers.emplace_back(work);
    }
  } catch (const std::system_error&) {
    // No more threads to be had: those there are do the steps.
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

// Steps handed over one at a time while the caller goes on with its own work, each run on one of
// up to `threads` threads of their own, in the order given. A step must not throw: it keeps its
// own failure. At most `waiting` steps wait at once; add() waits for room beyond that, so that a
// caller faster than the disk holds only so many files open. Where no thread can be had, add()
// runs the step itself.
class BackgroundSteps {
 public:
  BackgroundSteps(unsigned threads, std::size_t waiting) : waiting_(std::max<std::size_t>(1, waiting)) {
    try {
      for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // No more threads to be had: those there are take the steps.
    }
  }
  BackgroundSteps(const BackgroundSteps&) = delete;
  BackgroundSteps& operator=(const BackgroundSteps&) = delete;
  ~BackgroundSteps() { finish(); }

  void add(std::function<void()> step) {
    std::unique_lock lock(mutex_);
    if (threads_.empty()) {
      lock.unlock();
      step();
      return;
    }
    room_.wait(lock, [&] { return steps_.size() < waiting_; });
    steps_.push_back(std::move(step));
    ready_.notify_one();
  }

  // Waits until every step handed over has run, and ends the threads.
  void finish() {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> step;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return closing_ || !steps_.empty(); });
        if (steps_.empty()) return;
        step = std::move(steps_.front());
        steps_.pop_front();
      }
      room_.notify_one();
      step();
    }
  }

  const std::size_t waiting_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<std::function<void()>> steps_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace platform
