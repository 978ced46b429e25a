// The uninstall in the Qt window (offscreen): the worker's "Confirm Deletion" is asked on the
// GUI thread as a modal question while the buttons stay disabled and the worker waits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/qt_window.h"
#include "tests/support/emulated_app.h"

namespace {

// The Qt application of one test, offscreen.
struct OffscreenQt {
  OffscreenQt() : app((qputenv("QT_QPA_PLATFORM", "offscreen"), argc), argv) {}
  int argc = 1;
  char name[24] = "uninstall_window_test";
  char* argv[2] = {name, nullptr};
  QApplication app;
};

// Runs the Qt event loop until `done` holds or `limit` passes.
bool run_until(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// What the window showed while a question was up.
struct Asked {
  std::string title;
  std::string text;
  std::vector<bool> buttons_enabled;
  bool progress_running;
  std::string last_log_line;
  bool log_still;  // the log did not grow while the question stayed up
};

TEST(UninstallWindow, ConfirmDeletionIsAskedWhileTheWorkerWaits) {
  OffscreenQt qt;
  EmulatedApp env;
  env.put("C:\\ffmpeg\\notes.txt", "my notes");
  env.set_user_path("C:\\ffmpeg\\bin");
  env.windows.offer_broadcast();

  QtWindow window;
  Trovane app(window, env.system(), EmulatedApp::test_settings());
  window.show();
  QWidget* top = window.widget();
  auto* log = top->findChild<QPlainTextEdit*>("log_text");
  auto* progress = top->findChild<QProgressBar*>("progress");
  std::vector<QPushButton*> buttons;
  for (const char* name : {"refresh_btn", "install_btn", "uninstall_btn"}) {
    buttons.push_back(top->findChild<QPushButton*>(name));
    ASSERT_NE(buttons.back(), nullptr) << name;
  }
  const auto log_lines = [&] { return log->toPlainText().split('\n'); };
  ASSERT_TRUE(run_until([&] { return log_lines().contains("Analysis complete."); }));

  // Answers each question as it comes up: Yes to "Confirm Uninstall", No to "Confirm Deletion",
  // after looking at the window and giving the worker time to go on if it did not wait.
  std::vector<Asked> asked;
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box->property("answered").toBool()) return;
    box->setProperty("answered", true);
    Asked seen{box->windowTitle().toStdString(),
               box->text().toStdString(),
               {},
               progress->maximum() == 0 && progress->minimum() == 0,
               "",
               false};
    for (auto* button : buttons) seen.buttons_enabled.push_back(button->isEnabled());
    const qsizetype lines_before = log_lines().size();
    seen.last_log_line = log_lines().value(lines_before - 2).toStdString();
    QApplication::processEvents(QEventLoop::AllEvents, 300);
    seen.log_still = log_lines().size() == lines_before;
    asked.push_back(seen);
    const bool yes = seen.title == "Confirm Uninstall";
    box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
  });
  answerer.start(20);

  buttons[2]->click();
  ASSERT_TRUE(run_until([&] { return !app.is_processing; }));
  answerer.stop();

  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].title, "Confirm Uninstall");
  EXPECT_EQ(asked[0].buttons_enabled, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(asked[1].title, "Confirm Deletion");
  EXPECT_EQ(asked[1].text,
            "The folder C:\\ffmpeg doesn't look like a standard FFmpeg installation.\n\nIt may "
            "contain your personal files.\n\nAre you sure you want to delete it?");
  EXPECT_EQ(asked[1].buttons_enabled, (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(asked[1].progress_running);
  EXPECT_EQ(asked[1].last_log_line, "    Expected: C:\\ffmpeg\\bin\\ffmpeg.exe");
  EXPECT_TRUE(asked[1].log_still) << "the worker went on while the question was up";

  // The answer reached the worker: nothing deleted, the PATH step ran, the buttons are back.
  const QStringList lines = log_lines();
  EXPECT_TRUE(lines.contains("[X] Folder deletion cancelled by user"));
  EXPECT_TRUE(lines.contains("[OK] Removed: C:\\ffmpeg\\bin"));
  EXPECT_TRUE(std::filesystem::exists(env.windows.host_path("C:\\ffmpeg\\notes.txt")));
  for (auto* button : buttons) EXPECT_TRUE(button->isEnabled());
  EXPECT_NE(progress->maximum(), 0);
  window.destroy();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
