/*
 * Runs a queue of calls that worker threads can fill while the test thread empties it, and records
 * what the application shows along the way. call_later and call_and_wait add tasks; run_until and
 * run_pending take them out through run_one, the earliest due first. mutex_ guards the queue and
 * is released while a queued call or a `done` check runs, so either may queue more calls or
 * destroy the window. destroy drops what is queued, wakes the waiting threads and ends both loops.
 */
#include "tests/support/fake_window.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

void FakeWindow::set_icon(const std::string& ico_file) {
  if (refuse_icon) throw std::runtime_error("the icon was refused");
  icon_file = ico_file;
}

void FakeWindow::set_status(const std::string& text, StatusColour colour) {
  status_text = text;
  status_colour = colour;
  buttons_enabled_at_status.push_back(buttons_enabled);
}

bool FakeWindow::ask_yes_no(const std::string& t, const std::string& text) {
  questions.push_back({t, text, buttons_enabled});
  if (answers.empty()) return false;
  const bool answer = answers.front();
  answers.pop_front();
  return answer;
}

void FakeWindow::destroy() {
  std::lock_guard<std::mutex> lock(mutex_);
  destroyed = true;
  tasks_.clear();
  wake_.notify_all();
}

void FakeWindow::call_later(std::chrono::milliseconds delay, std::function<void()> call) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (destroyed) return;
  tasks_.push_back({std::chrono::steady_clock::now() + delay, next_sequence_++, std::move(call)});
  wake_.notify_all();
}

// Must not be called on the thread that runs the queue, which would then wait for a call that only
// it can run.
bool FakeWindow::call_and_wait(std::function<void()> call) {
  // Shared with the task, because after destroy() this function can return while the call is still
  // running and has yet to set the flag.
  auto done = std::make_shared<bool>(false);
  std::unique_lock<std::mutex> lock(mutex_);
  if (destroyed) return false;
  // The last line was appended before the previous request returned: no race on `log`.
  if (fail_requests_after && !log.empty() && log.back() == *fail_requests_after) {
    throw std::runtime_error("the request failed");
  }
  tasks_.push_back({std::chrono::steady_clock::now(), next_sequence_++, [this, call, done] {
                      call();
                      std::lock_guard<std::mutex> inner(mutex_);
                      *done = true;
                      wake_.notify_all();
                    }});
  wake_.notify_all();
  wake_.wait(lock, [&] { return *done || destroyed; });
  return *done;
}

bool FakeWindow::run_one(std::unique_lock<std::mutex>& lock, bool wait_for_delayed,
                         std::chrono::steady_clock::time_point deadline) {
  while (true) {
    if (destroyed) return false;
    auto next = std::min_element(tasks_.begin(), tasks_.end(), [](const Task& a, const Task& b) {
      // Tasks due at the same instant run in the order they were queued: sequence 4 goes before 5.
      return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
    });
    const auto now = std::chrono::steady_clock::now();
    if (next != tasks_.end() && (next->due <= now || wait_for_delayed)) {
      if (next->due > now) {
        wake_.wait_until(lock, std::min(next->due, deadline));
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // The wait released the mutex, so the queue may have changed and `next` may be invalid;
        // search again.
        continue;
      }
      auto call = std::move(next->call);
      tasks_.erase(next);
      lock.unlock();
      call();
      lock.lock();
      return true;
    }
    if (now >= deadline) return false;
    if (next != tasks_.end()) {
      wake_.wait_until(lock, std::min(next->due, deadline));
    } else {
      wake_.wait_until(lock, deadline);
    }
  }
}

bool FakeWindow::run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    lock.unlock();
    const bool finished = done();
    lock.lock();
    if (finished) return true;
    if (!run_one(lock, true, deadline)) {
      // The loop was destroyed or ran out of time, but the condition may have come true meanwhile,
      // so it is asked once more.
      lock.unlock();
      const bool last = done();
      lock.lock();
      return last;
    }
  }
}

void FakeWindow::run_pending() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::unique_lock<std::mutex> lock(mutex_);
  while (!tasks_.empty() && !destroyed) {
    if (!run_one(lock, true, deadline)) break;
  }
}

std::string FakeWindow::log_text(std::size_t from) const {
  std::string out;
  for (std::size_t i = from; i < log.size(); ++i) {
    out += log[i];
    out += '\n';
  }
  return out;
}
