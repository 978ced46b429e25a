// A Trovane with its real Qt window on a fresh emulated Windows, for window-level tests: the
// window runs offscreen, message boxes are answered from a script and recorded, and the event
// loop is run until a condition holds.
//
//   QtApp qt;
//   qt.env.set_user_path(...);          // the machine: every EmulatedApp helper
//   qt.start();                          // the window is shown; the first analysis is queued
//   qt.wait_for_log("Analysis complete.");
//   qt.answers = {true};                 // the next question gets "Yes"
//   QTest::mouseClick(qt.button("uninstall_btn"), Qt::LeftButton);
//   qt.wait_until_idle();
//   qt.boxes()                           // every box shown: title, text, buttons' state then
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/qt_window.h"
#include "platform/emulated/emulated_taskbar.h"
#include "tests/support/emulated_app.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// Creates the QApplication once per process if there is none yet (offscreen unless
// QT_QPA_PLATFORM says otherwise). Test mains made by QTEST_MAIN have their own.
void ensure_qt_application();

class QtApp {
 public:
  struct Box {
    std::string title;
    std::string text;
    bool question = false;         // a yes/no question, else an information box
    bool buttons_enabled = false;  // the three buttons' state while it was shown
    bool progress_running = false;
    std::string last_log_line;  // the log's last line then ("" when empty)
  };

  QtApp();
  ~QtApp();
  QtApp(const QtApp&) = delete;
  QtApp& operator=(const QtApp&) = delete;

  // Creates the application object on the Qt window and shows the window, its taskbar button
  // recorded and its app mode read from the emulated registry.
  Trovane& start(Trovane::Settings settings = EmulatedApp::test_settings());

  // Runs the event loop until `done` holds or `limit` passes; gives `done()`.
  bool wait_until(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Until `line` is in the log view `count` times in all.
  bool wait_for_log(const std::string& line, int count = 1,
                    std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Until the busy state has ended.
  bool wait_until_idle(std::chrono::milliseconds limit = std::chrono::seconds(120));

  // --- The window as the user sees it ---
  QWidget* top() const { return window.widget(); }
  QLabel* status_label() const;
  QPlainTextEdit* log_view() const;
  QPushButton* button(const char* name) const;  // "refresh_btn", "install_btn", "uninstall_btn"
  QProgressBar* progress() const;
  std::vector<std::string> log() const;  // the lines of the log view
  bool buttons_enabled() const;          // all three enabled
  bool progress_running() const;         // the bar in its moving state

  // --- Message boxes ---
  // Answers to the next questions, in order; a question without an answer gets "No".
  // Information boxes are acknowledged.
  std::deque<bool> answers;
  std::vector<Box> boxes() const { return boxes_; }

 private:
  struct QtReady {
    QtReady() { ensure_qt_application(); }
  } qt_ready_;  // before the window

 public:
  EmulatedApp env;  // the machine and its helpers; its FakeWindow stays unused
  platform::emulated::EmulatedTaskbar taskbar;
  QtWindow window;
  std::unique_ptr<Trovane> app;

 private:
  class BoxAnswerer;
  std::unique_ptr<BoxAnswerer> answerer_;
  std::vector<Box> boxes_;
};
