// Start-up time: from the start of the process to "Analysis complete." in the log view, offscreen,
// over a fresh emulated Windows. Each run is a new process (this program in its child role), so
// loading the libraries and Qt's platform plugin is counted. The baseline is a bare Qt program
// that shows an empty window and ends 100 ms later, the pause before the tool's first analysis
// (which counts from the start of the tool's start-up, so building its window falls inside it).
//
//   bench_startup [RUNS]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/qt_window.h"
#include "app/run_window.h"
#include "app/trovane.h"
#include "platform/system.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void report_done() {
  std::fputs("done\n", stdout);
  std::fflush(stdout);
  std::_Exit(0);
}

// The child: the tool's window over its machine, with a watch on the log for the end of the
// first analysis.
int run_tool(int argc, char** argv) {
  QApplication qt(argc, argv);
  auto machine = platform::open_native_machine();
  return run_window(machine->system(), [](Trovane&, QtWindow& window) {
    auto* log = window.widget()->findChild<QPlainTextEdit*>("log_text");
    QObject::connect(log->document(), &QTextDocument::contentsChanged, [log] {
      if (log->toPlainText().endsWith("Analysis complete.\n")) report_done();
    });
  });
}

int run_baseline(int argc, char** argv) {
  QApplication qt(argc, argv);
  QWidget window;
  window.resize(550, 600);
  window.show();
  QTimer::singleShot(100, [] { report_done(); });
  return qt.exec();
}

// Starts this program in `role` and gives the seconds until it reports "done".
double time_child(const char* self, const char* role) {
  int out[2];
  if (pipe(out) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // Qt's notes about the offscreen platform are not part of the figures.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char* args[] = {const_cast<char*>(self), const_cast<char*>(role), nullptr};
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, self, &actions, nullptr, args, environ) != 0) std::exit(1);
  close(out[1]);
  std::string text;
  char buffer[64];
  ssize_t n = 0;
  while (text.find("done") == std::string::npos && (n = read(out[0], buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  close(out[0]);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  if (text.find("done") == std::string::npos) {
    std::fprintf(stderr, "bench_startup: the %s run did not finish\n", role);
    std::exit(1);
  }
  return seconds;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--tool") == 0) return run_tool(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--baseline") == 0) return run_baseline(argc, argv);

  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  // A fresh emulated Windows of its own, made by a first run that is not counted.
  const auto home = std::filesystem::temp_directory_path() / "trovane-bench-startup";
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  time_child(self.c_str(), "--tool");

  std::vector<double> tool, baseline;
  for (int i = 0; i < runs; ++i) {
    tool.push_back(time_child(self.c_str(), "--tool"));
    baseline.push_back(time_child(self.c_str(), "--baseline"));
  }
  const double t = median(tool);
  const double b = median(baseline);
  std::printf(
      "start-up to \"Analysis complete.\" (offscreen, %d runs): median %.0f ms "
      "(min %.0f, max %.0f); goal under 1000 ms\n",
      runs, t * 1000, *std::min_element(tool.begin(), tool.end()) * 1000,
      *std::max_element(tool.begin(), tool.end()) * 1000);
  std::printf("bare Qt window ended after 100 ms: median %.0f ms; ratio %.2f\n", b * 1000, t / b);
  std::filesystem::remove_all(home);
  return 0;
}
