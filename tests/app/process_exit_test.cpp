// The tool's process ends when its window is closed: at once while idle, and while a worker
// still runs without waiting for it. Each case runs the window in a child process of this
// program (offscreen), closes it through the close box and answers "Confirm Close" with Yes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "app/qt_window.h"
#include "app/run_window.h"
#include "app/trovane.h"
#include "platform/emulated/emulated_windows.h"
#include "platform/posix/child_process.h"
#include "platform/winpath.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kChildRole = "--close-window";

std::string icon_file(platform::emulated::EmulatedWindows& windows) {
  return platform::winpath::join(windows.files().temp_folder(), "trovane_icon.ico");
}

// The child: the window over the emulated Windows in `root`; when `busy`, a worker that never
// ends keeps writing log lines. Each question is told on standard output and answered Yes.
int close_window(int argc, char** argv, const std::string& root, bool busy) {
  QApplication qt(argc, argv);
  platform::emulated::EmulatedWindows windows(root);
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box->property("answered").toBool()) return;
    box->setProperty("answered", true);
    std::printf("asked: %s\n", qPrintable(box->windowTitle()));
    std::fflush(stdout);
    box->button(QMessageBox::Yes)->click();
  });
  answerer.start(10);
  const int code = run_window(windows.system(), [busy](Trovane& app, QtWindow& window) {
    if (busy) {
      app._start_processing([&app] {
        for (;;) {
          app._log("[*] working");
          std::this_thread::sleep_for(1ms);
        }
      });
    }
    QTimer::singleShot(300, window.widget(), [&window] { window.widget()->close(); });
  });
  std::printf("returned: %d\n", code);
  return code;
}

class ProcessExit : public ::testing::TestWithParam<bool> {};

TEST_P(ProcessExit, ClosingTheWindowEndsTheProcess) {
  const bool busy = GetParam();
  TempDir dir;
  const std::string root = (dir.path() / "windows").string();
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const auto started = std::chrono::steady_clock::now();
  const platform::ProcessResult run =
      platform::posix::run_child({self, kChildRole, root, busy ? "busy" : "idle"}, 60s);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  if (busy) {
    EXPECT_EQ(run.out, "asked: Confirm Close\n") << "ends without returning through main";
  } else {
    EXPECT_EQ(run.out, "returned: 0\n") << "no question while idle";
  }
  platform::emulated::EmulatedWindows windows(root);
  EXPECT_FALSE(windows.files().exists(icon_file(windows)));
}

INSTANTIATE_TEST_SUITE_P(IdleAndBusy, ProcessExit, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Busy" : "Idle"; });

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == kChildRole) {
    return close_window(argc, argv, argv[2], std::string(argv[3]) == "busy");
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
