// Runs one status analysis on the machine it runs on and prints the report's lines: the Wine
// comparison (new_console_under_wine.sh) reads the real Win32 back end's report from here.
#include <cstdio>
#include <string>

#include "app/trovane.h"

namespace {

// A window that only prints the log; the tool's own scheduled analysis never runs.
class PrintingWindow : public Window {
 public:
  void set_title(const std::string&) override {}
  void set_size(int, int) override {}
  void set_icon(const std::string&) override {}
  void create_widgets(WindowCommands) override {}
  void set_style_fonts() override {}
  void set_status(const std::string&, StatusColour) override {}
  void append_log(const std::string& line) override { std::printf("%s\n", line.c_str()); }
  void set_buttons_enabled(bool) override {}
  void set_progress_running(bool) override {}
  bool ask_yes_no(const std::string&, const std::string&) override { return false; }
  void show_info(const std::string&, const std::string&) override {}
  void destroy() override {}
  void call_later(std::chrono::milliseconds, std::function<void()>) override {}
  bool call_and_wait(std::function<void()> call) override {
    call();
    return true;
  }
};

}  // namespace

int main() {
  auto machine = platform::open_native_machine();
  PrintingWindow window;
  Trovane app(window, machine->system());
  app._analyze_status();
  return 0;
}
