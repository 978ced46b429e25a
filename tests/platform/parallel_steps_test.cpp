// Steps run on several threads: each exactly once, and the first failure stops what has not
// begun.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/parallel_steps.h"

namespace {

TEST(ParallelSteps, EachStepRunsOnce) {
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{1000}}) {
    SCOPED_TRACE(count);
    std::vector<std::atomic<int>> runs(count);
    platform::run_in_parallel(count, 8, [&](std::size_t i) { ++runs[i]; });
    for (const auto& run : runs) EXPECT_EQ(run.load(), 1);
  }
}

TEST(ParallelSteps, AFailureIsRethrownAndStopsTheStepsNotBegun) {
  std::vector<int> begun;
  EXPECT_THROW(platform::run_in_parallel(10, 1,
                                         [&](std::size_t i) {
                                           begun.push_back(static_cast<int>(i));
                                           if (i == 3) throw std::runtime_error("step 3");
                                         }),
               std::runtime_error);
  EXPECT_EQ(begun, (std::vector<int>{0, 1, 2, 3}));

  // The other steps take a while, so that the failure of the first one (slow to throw under a
  // sanitizer) is seen long before they could all have begun.
  std::atomic<int> after{0};
  try {
    platform::run_in_parallel(1000, 8, [&](std::size_t i) {
      if (i == 0) throw std::runtime_error("first");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ++after;
    });
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first");
  }
  EXPECT_LT(after.load(), 999);
}

// Steps handed over while the caller goes on: each runs once, finish() returns after all of them,
// and a caller faster than the steps waits once `waiting` of them are queued.
TEST(BackgroundSteps, EachStepRunsOnceAndAFastCallerWaitsForRoom) {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int begun = 0;
  std::atomic<int> added{0};
  std::atomic<int> ended{0};
  {
    platform::BackgroundSteps steps(2, 3);
    std::thread caller([&] {
      for (int i = 0; i < 20; ++i) {
        steps.add([&] {
          std::unique_lock lock(mutex);
          ++begun;
          changed.notify_all();
          changed.wait(lock, [&] { return open; });
          ++ended;
        });
        ++added;
      }
    });
    {
      // Two steps running and held, three waiting: the sixth add() waits.
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return begun == 2; });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(added.load(), 5);
    {
      const std::lock_guard lock(mutex);
      open = true;
    }
    changed.notify_all();
    caller.join();
    steps.finish();
    EXPECT_EQ(ended.load(), 20);
  }
  EXPECT_EQ(begun, 20);
}

}  // namespace
