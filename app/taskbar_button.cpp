/*
 * Turns the start, the log lines and the end of a run into taskbar states. Lines only set a flag
 * while busy; the end of the run reads it to choose the state.
 */
#include "app/taskbar_button.h"

#include <utility>

TaskbarButton::TaskbarButton(platform::Taskbar& taskbar, std::function<std::uintptr_t()> window,
                             std::function<bool()> in_foreground)
    : taskbar_(taskbar), window_(std::move(window)), in_foreground_(std::move(in_foreground)) {}

void TaskbarButton::busy_started() {
  busy_ = true;
  last_step_failed_ = false;
  show(platform::TaskbarState::indeterminate);
}

// A hint after an "[X]" line leaves the run failed; a later line with another bracketed mark
// clears that.
void TaskbarButton::line_logged(std::string_view line) {
  // Step lines begin with a mark in brackets; details, hints and banners do not.
  if (busy_ && line.starts_with('[')) last_step_failed_ = line.starts_with("[X]");
}

// Without a run under way this does nothing, so an error still shown stays.
void TaskbarButton::busy_ended() {
  if (!busy_) return;
  busy_ = false;
  show(last_step_failed_ ? platform::TaskbarState::error : platform::TaskbarState::none);
  if (!in_foreground_()) taskbar_.flash(window_());
}

void TaskbarButton::activated() {
  if (shown_ == platform::TaskbarState::error) show(platform::TaskbarState::none);
}

void TaskbarButton::show(platform::TaskbarState state) {
  shown_ = state;
  taskbar_.set_state(window_(), state);
}
