// The seam between the application class and its window. The Qt window implements it; tests
// use a recording fake. Everything here runs on the GUI thread, except call_later with a delay
// of 0 and call_and_wait, which a worker may call.
#pragma once

#include <chrono>
#include <functional>
#include <string>

enum class StatusColour { green, orange, red };

struct WindowCommands {
  std::function<void()> refresh;
  std::function<void()> install;
  std::function<void()> uninstall;
  std::function<void()> close_request;  // the window manager's close box
};

class Window {
 public:
  virtual ~Window() = default;

  // --- Start-up ---
  virtual void set_title(const std::string& title) = 0;
  // Initial size in pixels; the user may resize in both directions.
  virtual void set_size(int width, int height) = 0;
  // Sets the window icon from an ICO file (native path). Throws std::runtime_error if refused.
  virtual void set_icon(const std::string& ico_file) = 0;
  // Builds the widget tree and wires the commands.
  virtual void create_widgets(WindowCommands commands) = 0;
  // The themed-widget style: the default family at 12 points for buttons, labels and titles.
  virtual void set_style_fonts() = 0;

  // --- Widgets ---
  virtual void set_status(const std::string& text, StatusColour colour) = 0;
  // Appends `line` and a line break, scrolls to the end and repaints at once.
  virtual void append_log(const std::string& line) = 0;
  virtual void set_buttons_enabled(bool enabled) = 0;
  virtual void set_progress_running(bool running) = 0;
  // Modal question; false for "No" and for a dismissed dialog.
  virtual bool ask_yes_no(const std::string& title, const std::string& text) = 0;
  virtual void show_info(const std::string& title, const std::string& text) = 0;
  // Destroys the window; the event loop then ends.
  virtual void destroy() = 0;

  // --- Threads ---
  // Runs `call` on the GUI thread after `delay`, behind the work already pending, in the order
  // scheduled. Dropped once the window is gone. From a worker only with a delay of 0.
  virtual void call_later(std::chrono::milliseconds delay, std::function<void()> call) = 0;
  // From a worker: runs `call` on the GUI thread and waits until it has run. Once the window is
  // gone it returns false at once without running it.
  virtual bool call_and_wait(std::function<void()> call) = 0;
};
