// A window for tests: records what the application shows, answers questions from a script and
// stands in for the GUI event loop. The thread that calls run_until() plays the GUI thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/window.h"

class FakeWindow : public Window {
 public:
  struct Question {
    std::string title;
    std::string text;
    bool buttons_enabled;  // the buttons' state while it was asked
  };

  // --- What the application showed (read on the test thread) ---
  std::string title;
  int width = 0;
  int height = 0;
  std::string icon_file;
  bool refuse_icon = false;  // set_icon throws
  bool widgets_created = false;
  bool style_fonts_set = false;
  std::string status_text = "Checking...";
  std::optional<StatusColour> status_colour;
  std::vector<std::string> log;
  bool buttons_enabled = true;
  bool progress_running = false;
  bool destroyed = false;
  std::vector<Question> questions;
  std::vector<std::pair<std::string, std::string>> infos;  // title, text
  WindowCommands commands;
  // Answers to the next questions, in order; a question without an answer gets "No".
  std::deque<bool> answers;
  // Once the log ends with this line, a worker's next request to the GUI thread throws in the
  // worker: a failure that strikes a pipeline outside its steps' own handlers.
  std::optional<std::string> fail_requests_after;

  // Records the state each time the status line is set, to check what the buttons showed then.
  std::vector<bool> buttons_enabled_at_status;

  // --- Window ---
  void set_title(const std::string& text) override { title = text; }
  void set_size(int w, int h) override {
    width = w;
    height = h;
  }
  void set_icon(const std::string& ico_file) override;
  void create_widgets(WindowCommands c) override {
    commands = std::move(c);
    widgets_created = true;
  }
  void set_style_fonts() override { style_fonts_set = true; }
  void set_status(const std::string& text, StatusColour colour) override;
  void append_log(const std::string& line) override { log.push_back(line); }
  void set_buttons_enabled(bool enabled) override { buttons_enabled = enabled; }
  void set_progress_running(bool running) override { progress_running = running; }
  bool ask_yes_no(const std::string& title, const std::string& text) override;
  void show_info(const std::string& t, const std::string& text) override {
    infos.emplace_back(t, text);
  }
  void destroy() override;
  void call_later(std::chrono::milliseconds delay, std::function<void()> call) override;
  bool call_and_wait(std::function<void()> call) override;

  // --- Event loop ---
  // Runs queued calls on this thread, in order, until `done` holds after a call (or at once),
  // or `limit` passes (then it returns false). Delayed calls run when their time has come.
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(60));
  // Runs every call queued so far, including delayed ones (their delay is waited out).
  void run_pending();

  // The log from line `from` on, joined with "\n" (for readable failure output).
  std::string log_text(std::size_t from = 0) const;

 private:
  struct Task {
    std::chrono::steady_clock::time_point due;
    unsigned long sequence;
    std::function<void()> call;
  };
  bool run_one(std::unique_lock<std::mutex>& lock, bool wait_for_delayed,
               std::chrono::steady_clock::time_point deadline);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Task> tasks_;
  unsigned long next_sequence_ = 0;
};
