// The Qt window, offscreen: its layout and fonts, the log view, the busy state as shown,
// closing through the close box, and the worker bridge on Qt's own cross-thread calls.
#include <sys/types.h>
#include <unistd.h>
#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "app/log_font.h"
#include "app/qt_window.h"
#include "tests/support/qt_app.h"

using namespace std::chrono_literals;

namespace {

// In their order from left to right: layoutFollowsTheGrid steps from each button's right edge to
// the next one's left.
const char* const kButtons[] = {"refresh_btn", "install_btn", "uninstall_btn"};

// The rectangle is in the coordinates of `top`, however deep the widget is nested. An unknown name
// gives a null QRect, so a comparison fails instead of a null pointer being followed.
QRect geometry_of(QWidget* top, const char* name) {
  auto* widget = top->findChild<QWidget*>(name);
  return widget ? QRect(widget->mapTo(top, QPoint(0, 0)), widget->size()) : QRect();
}

// Whether thread `tid` of this process is asleep in the kernel (state "S": blocked on a futex, as
// a thread waiting for a semaphore is), read from /proc.
bool thread_is_asleep(pid_t tid) {
  // For a thread that has ended the file can't be opened; the text then stays empty and the answer
  // is false.
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text;
  std::getline(stat, text);
  // "TID (NAME) STATE ...": the name may hold blanks and parentheses.
  const auto name_end = text.rfind(')');
  // The state stands two characters after the last parenthesis: in "12 (a b) S 1" that is at index
  // 7 and the state at index 9.
  return name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] == 'S';
}

// Starts a worker that waits at a gate before running `then`; the future says it returned.
struct GatedWorker {
  // Can be fulfilled only once, so open() must not be called twice.
  std::promise<void> gate;
  std::future<void> returned;

  // `then` runs on the worker and mostly refers to locals of the test, so a test has to wait for
  // `returned` or for the idle state before it leaves its scope.
  GatedWorker(Trovane& app, std::function<void()> then) {
    // Shared with the lambda, which keeps the promise alive for as long as the worker needs it and
    // stays copyable, as a promise itself is not.
    auto done = std::make_shared<std::promise<void>>();
    returned = done->get_future();
    std::shared_future<void> opened = gate.get_future().share();
    app._start_processing([opened, then = std::move(then), done] {
      opened.wait();
      then();
      // Comes after then(), so `returned` is ready only when whatever then() asked of the window
      // has come back.
      done->set_value();
    });
  }
  void open() { gate.set_value(); }
};

}  // namespace

// Each test builds its own window, directly or through QtApp, so no log lines, answers or busy
// state pass from one to the next.
class QtWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void startsWithCheckingAndItsFonts() {
    QtApp qt;
    qt.start();
    QWidget* top = qt.top();
    QCOMPARE(top->windowTitle(), QString("Trovane v2.3.1"));
    QCOMPARE(top->size(), QSize(550, 600));
    QVERIFY(!top->windowIcon().availableSizes().isEmpty());
    // Nothing in this test waits for the first report, so the label still has its initial text and
    // the log is empty at the end.
    QCOMPARE(qt.status_label()->text(), QString("Checking..."));

    // Compared with the application's own font, since the default family differs between machines.
    const QString family = QApplication::font().family();
    const QFont status = qt.status_label()->font();
    QCOMPARE(status.family(), family);
    QCOMPARE(status.pointSize(), 13);
    QVERIFY(status.bold());
    for (const char* name : kButtons) QCOMPARE(qt.button(name)->font().pointSize(), 12);
    for (auto* group : top->findChildren<QGroupBox*>()) {
      QCOMPARE(group->font().family(), family);
      QCOMPARE(group->font().pointSize(), 12);
      QVERIFY(!group->font().bold());
    }
    // "Consolas", or where this machine lacks it a fixed-pitch face (log_font_test.cpp).
    QCOMPARE(qt.log_view()->font(), fixed_pitch_font("Consolas", 12));
    // The QFont holds only what was asked for; QFontInfo tells which face was really matched.
    QVERIFY(QFontInfo(qt.log_view()->font()).fixedPitch());
    QCOMPARE(qt.log_view()->font().pointSize(), 12);
    QCOMPARE(top->findChild<QGroupBox*>("status_frame")->title(), QString("FFmpeg Status"));
    QCOMPARE(top->findChild<QGroupBox*>("log_frame")->title(), QString("Log"));
    // The "&" before each access key is not drawn: the texts shown are these.
    QCOMPARE(qt.button("refresh_btn")->text(), QString("&Refresh Status"));
    QCOMPARE(qt.button("install_btn")->text(), QString("&Install / Update"));
    QCOMPARE(qt.button("uninstall_btn")->text(), QString("&Uninstall"));
    QVERIFY(qt.buttons_enabled());
    QVERIFY(!qt.progress_running());
    QVERIFY(qt.log().empty());
  }

  void refusesAFileThatIsNoIcon() {
    QtApp qt;
    const std::string path = (qt.env.dir.path() / "not_an_icon.ico").string();
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // set_icon reads it. The second path below names a file that does not exist.
    std::ofstream(path) << "plain text";
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, qt.window.set_icon(path));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, qt.window.set_icon(path + ".missing"));
  }

  void showsTheFirstReportAndSavesAScreenshot() {
    QtApp qt;
    qt.start();
    QVERIFY(qt.wait_for_log("Analysis complete."));
    QCOMPARE(qt.status_label()->text(), QString("Not Installed"));
    QCOMPARE(qt.status_label()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // A fixed name in the temporary folder: each run replaces the picture of the last one.
    const QString path = QDir(QDir::tempPath()).filePath("trovane-window-test.png");
    QVERIFY(qt.top()->grab().save(path));
    qInfo("Screenshot saved: %s", qPrintable(path));
  }

  // The colour travels as an int and is cast back in the test, so StatusColour needs no
  // registration as a Qt metatype.
  void colorsTheStatus_data() {
    QTest::addColumn<int>("colour");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("green") << int(StatusColour::green) << QColor(0, 128, 0);
    QTest::newRow("orange") << int(StatusColour::orange) << QColor(255, 165, 0);
    QTest::newRow("red") << int(StatusColour::red) << QColor(255, 0, 0);
  }
  void colorsTheStatus() {
    QFETCH(int, colour);
    QFETCH(QColor, expected);
    QtApp qt;
    qt.start();
    // The text is the same for each row, so the colour shown can only come from the second
    // argument.
    qt.window.set_status("Installed (Ready)", static_cast<StatusColour>(colour));
    QCOMPARE(qt.status_label()->text(), QString("Installed (Ready)"));
    QCOMPARE(qt.status_label()->palette().color(QPalette::WindowText), expected);
  }

  void theLogTakesNoTyping() {
    QtApp qt;
    qt.start();
    qt.window.append_log("[*] a line");
    QVERIFY(qt.log_view()->isReadOnly());
    qt.log_view()->setFocus();
    QTest::keyClicks(qt.log_view(), "typed");
    QTest::keyClick(qt.log_view(), Qt::Key_Return);
    // Return would add a line and Backspace would take a character away; the log must still be
    // exactly the one line appended.
    QTest::keyClick(qt.log_view(), Qt::Key_Backspace);
    QCOMPARE(qt.log(), std::vector<std::string>{"[*] a line"});
  }

  void theLogWrapsAndFollowsTheNewestLine() {
    QtApp qt;
    qt.start();
    QPlainTextEdit* view = qt.log_view();
    QCOMPARE(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(view->verticalScrollBar()->isVisible());
    for (int i = 0; i < 60; ++i) qt.window.append_log("[*] line " + std::to_string(i));
    QScrollBar* bar = view->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    // Also when the user had scrolled up.
    bar->setValue(0);
    const std::string long_line =
        "    Location: C:\\Program Files\\Some Long Folder Name\\Another Folder\\ffmpeg "
        "build with a long name\\bin\\ffmpeg.exe";
    qt.window.append_log(long_line);
    qt.window.append_log("");
    QCOMPARE(bar->value(), bar->maximum());
    // 60 numbered lines, the long one and the empty one make 62; counted from 0, the last two are
    // at 60 and 61. An empty string counts as a line of its own.
    QCOMPARE(qt.log().size(), 62u);
    QCOMPARE(qt.log()[60], long_line);
    QCOMPARE(qt.log()[61], std::string());
    // The long line is wrapped, not cut or scrolled sideways.
    const QTextBlock block = view->document()->findBlockByNumber(60);
    QVERIFY(block.layout()->lineCount() > 1);
    QVERIFY(!view->horizontalScrollBar()->isVisible());
  }

  void layoutFollowsTheGrid() {
    QtApp qt;
    qt.start();
    QWidget* top = qt.top();
    QVERIFY(QTest::qWaitForWindowExposed(top));
    const QRect status = geometry_of(top, "status_frame");
    const QRect buttons = geometry_of(top, "button_frame");
    const QRect log = geometry_of(top, "log_frame");
    const QRect bar = geometry_of(top, "progress");
    // The frame's margin of 10 around everything, and 10 between the rows.
    QCOMPARE(status.topLeft(), QPoint(10, 10));
    QCOMPARE(status.width(), 550 - 20);
    // QRect::bottom() is the last row inside the rectangle, so + 1 gives the first row below it
    // and + 10 the gap.
    QCOMPARE(buttons.top(), status.bottom() + 1 + 10);
    QCOMPARE(log.top(), buttons.bottom() + 1 + 10);
    QCOMPARE(bar.top(), log.bottom() + 1 + 10);
    // The rows of a window 600 high run from 0 to 599; a margin of 10 leaves 589 as the last row
    // of the bar.
    QCOMPARE(bar.bottom(), 600 - 1 - 10);
    QCOMPARE(bar.width(), 550 - 20);
    // The status text sits at the left of its group, inside its margin of 10.
    auto* status_frame = top->findChild<QGroupBox*>("status_frame");
    // contentsRect() is relative to the group itself, so it is moved by the group's position to
    // compare with the other rectangles.
    const QRect inside = status_frame->contentsRect().translated(status.topLeft());
    const QRect label = geometry_of(top, "status_label");
    QCOMPARE(label.left(), inside.left() + 10);
    QCOMPARE(label.top(), inside.top() + 10);
    QCOMPARE(label.bottom(), inside.bottom() - 10);
    // Each button: 5 pixels either side, its natural width plus an equal share.
    int x = buttons.left();
    // -1 means not yet known: the first button sets the share and the others are held against it.
    int share = -1;
    for (const char* name : kButtons) {
      const QRect b = geometry_of(top, name);
      QCOMPARE(b.left(), x + 5);
      x = b.right() + 1 + 5;
      const int extra = b.width() - qt.button(name)->sizeHint().width();
      if (share < 0) share = extra;
      // One pixel of difference is allowed because the spare width need not divide by three: 100
      // would be shared as 34, 33 and 33.
      QVERIFY2(std::abs(extra - share) <= 1, name);
    }
    // After the last button x is one past its outer gap, which must be the end of the row: no
    // width is left over.
    QCOMPARE(x, buttons.right() + 1);
    // The log view fills its group inside a margin of 5.
    const QRect log_inside =
        top->findChild<QGroupBox*>("log_frame")->contentsRect().translated(log.topLeft());
    QCOMPARE(geometry_of(top, "log_text"), log_inside.adjusted(5, 5, -5, -5));
  }

  void growingGivesTheHeightToTheLogAndSharesTheWidth() {
    QtApp qt;
    qt.start();
    QWidget* top = qt.top();
    QVERIFY(QTest::qWaitForWindowExposed(top));
    const char* names[] = {"status_frame", "button_frame", "log_frame",    "progress",
                           "refresh_btn",  "install_btn",  "uninstall_btn"};
    std::map<std::string, QRect> before;
    for (const char* name : names) before[name] = geometry_of(top, name);
    // 240 divides evenly by the three buttons, so each must gain exactly 80; the 300 of height
    // must all go to the log.
    top->resize(550 + 240, 600 + 300);
    QTRY_COMPARE(top->size(), QSize(790, 900));
    // The layout may follow the resize only in later events, so this check retries while events
    // run; the plain comparisons after it rely on the new layout being in place.
    QTRY_COMPARE(geometry_of(top, "log_frame").height(), before["log_frame"].height() + 300);
    for (const char* name : {"status_frame", "button_frame", "progress"}) {
      QCOMPARE(geometry_of(top, name).height(), before[name].height());
      QCOMPARE(geometry_of(top, name).width(), before[name].width() + 240);
    }
    QCOMPARE(geometry_of(top, "progress").top(), before["progress"].top() + 300);
    for (const char* name : kButtons) {
      QCOMPARE(geometry_of(top, name).width(), before[name].width() + 80);
      QCOMPARE(geometry_of(top, name).height(), before[name].height());
    }
  }

  void closingWhileIdleClosesAtOnce() {
    QtApp qt;
    Trovane& app = qt.start();
    QVERIFY(qt.wait_for_log("Analysis complete."));
    bool closed = false;
    QObject::connect(&qt.window, &QtWindow::closed, [&] { closed = true; });
    // close() returns false because the close event is not accepted, even though the window is
    // then taken down by the application itself.
    QVERIFY(!qt.top()->close());  // the close box: the application decides
    QVERIFY(closed);
    QVERIFY(qt.window.is_destroyed());
    QVERIFY(qt.boxes().empty());
    QVERIFY(!qt.env.system().files.exists(*app.icon_path));
    // The widget may go only when the event loop runs again, hence the retrying check.
    QTRY_VERIFY(qt.top() == nullptr);
  }

  void busyDisablesTheButtonsRunsTheProgressAndAsksBeforeClosing() {
    QtApp qt;
    Trovane& app = qt.start();
    QVERIFY(qt.wait_for_log("Analysis complete."));
    // Starts true and is cleared only when _log has returned, so false at the end shows that the
    // worker was not left hanging in that call.
    std::atomic<bool> logged_after_close{true};
    // The closed gate keeps the application busy through both attempts to close.
    GatedWorker worker(app, [&] {
      app._log("[*] after the window");
      logged_after_close = false;
    });
    QVERIFY(app.is_processing);
    QVERIFY(!qt.buttons_enabled());
    QVERIFY(qt.progress_running());
    // A click on a disabled button does nothing.
    const std::size_t lines = qt.log().size();
    QTest::mouseClick(qt.button("refresh_btn"), Qt::LeftButton);
    QCOMPARE(qt.log().size(), lines);

    // Answering No must change nothing: the window stays, the busy state goes on and the icon file
    // is kept.
    qt.answers = {false};
    qt.top()->close();
    QCOMPARE(qt.boxes().size(), 1u);
    QCOMPARE(qt.boxes()[0].title, std::string("Confirm Close"));
    QCOMPARE(qt.boxes()[0].text,
             std::string("Installation/Uninstallation is in progress.\n\n"
                         "Closing now may leave your system in an incomplete state.\n\n"
                         "Are you sure you want to close?"));
    QVERIFY(qt.boxes()[0].question);
    QVERIFY(!qt.window.is_destroyed());
    QVERIFY(qt.top()->isVisible());
    QVERIFY(!qt.buttons_enabled());
    QVERIFY(qt.progress_running());
    QVERIFY(qt.env.system().files.exists(*app.icon_path));

    qt.answers = {true};
    qt.top()->close();
    QCOMPARE(qt.boxes().size(), 2u);
    QVERIFY(qt.window.is_destroyed());
    QVERIFY(!qt.env.system().files.exists(*app.icon_path));
    // The worker goes on; what it asks of the window now is dropped at once.
    worker.open();
    // This wait blocks the GUI thread, which handles no events meanwhile, so the worker can return
    // only if its log call does not wait for that thread.
    QCOMPARE(worker.returned.wait_for(5s), std::future_status::ready);
    QVERIFY(!logged_after_close);
  }

  void aWorkerLineIsShownBeforeTheWorkerGoesOn() {
    QtApp qt;
    Trovane& app = qt.start();
    QVERIFY(qt.wait_for_log("Analysis complete."));
    // Counted on the GUI thread as the view's text changes.
    std::atomic<int> shown{0};
    QObject::connect(qt.log_view()->document(), &QTextDocument::contentsChanged,
                     [&] { shown = static_cast<int>(qt.log().size()); });
    const int before = static_cast<int>(qt.log().size());
    std::vector<int> seen;
    GatedWorker worker(app, [&] {
      for (int i = 0; i < 3; ++i) {
        app._log("[*] step " + std::to_string(i));
        // Read right after _log returns: if the line were merely posted, the count could lag
        // behind, as in 0, 0, 1 instead of 1, 2, 3.
        seen.push_back(shown - before);
      }
      app._schedule(&Trovane::_analyze_status);
      // Scheduled after the last write to `seen`, so the GUI thread can read the vector once the
      // busy state has ended.
      app._schedule(&Trovane::_finish_processing);
    });
    worker.open();
    QVERIFY(qt.wait_until_idle());
    QCOMPARE(seen, (std::vector<int>{1, 2, 3}));
    QVERIFY(qt.buttons_enabled());
    QVERIFY(!qt.progress_running());
    QCOMPARE(qt.log().back(), std::string("Analysis complete."));
  }

  void aWorkerQuestionIsAModalBoxWhileTheButtonsStayDisabled() {
    QtApp qt;
    Trovane& app = qt.start();
    QVERIFY(qt.wait_for_log("Analysis complete."));
    qt.answers = {true};
    std::atomic<bool> answer{false};
    // Starts true, and `answer` starts false, so both checks below fail unless the worker has
    // really set them.
    std::atomic<bool> on_gui_thread{true};
    const auto gui = std::this_thread::get_id();
    GatedWorker worker(app, [&] {
      on_gui_thread = std::this_thread::get_id() == gui;
      answer = app._ask_yes_no("Confirm Deletion", "Delete it?");
      app._schedule(&Trovane::_finish_processing);
    });
    worker.open();
    QVERIFY(qt.wait_until_idle());
    QVERIFY(!on_gui_thread);
    QVERIFY(answer);
    QCOMPARE(qt.boxes().size(), 1u);
    QCOMPARE(qt.boxes()[0].title, std::string("Confirm Deletion"));
    // Recorded while the box was open; by now the buttons are back in their idle state.
    QVERIFY(!qt.boxes()[0].buttons_enabled);
    QVERIFY(qt.boxes()[0].progress_running);
  }

  void aWaitingWorkerIsReleasedWhenTheWindowObjectGoes() {
    ensure_qt_application();
    auto window = std::make_unique<QtWindow>();
    std::promise<bool> result;
    auto answered = result.get_future();
    std::atomic<pid_t> worker_tid = 0;
    // The GUI thread never runs its loop here: the worker stays blocked until the window goes.
    std::thread worker([&] {
      // The kernel's thread id, which names the folder under /proc; std::thread::id would not
      // serve for that.
      worker_tid = gettid();
      result.set_value(window->call_and_wait([] {}));
    });
    // Nothing on the worker's way into the call sleeps but the wait for the GUI thread's answer;
    // the window may go only once the call has been posted, or the worker would find no window.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!(worker_tid != 0 && thread_is_asleep(worker_tid)) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    QVERIFY(worker_tid != 0 && thread_is_asleep(worker_tid));
    // Asleep and without a result: the worker is inside call_and_wait when the window is
    // destroyed.
    QCOMPARE(answered.wait_for(0ms), std::future_status::timeout);
    window.reset();
    QCOMPARE(answered.wait_for(5s), std::future_status::ready);
    // False tells the caller that its function was not run.
    QVERIFY(!answered.get());
    worker.join();
  }

  void callsAfterTheWindowIsGoneAreDropped() {
    QtWindow window;
    window.create_widgets({});
    bool ran = false;
    // Posted before destroy() but due only when events are handled, so it must be dropped as well
    // as the one posted afterwards.
    window.call_later(0ms, [&] { ran = true; });
    window.destroy();
    window.call_later(0ms, [&] { ran = true; });
    QCoreApplication::processEvents();
    QVERIFY(!ran);
    // Made from another thread while this one only waits, so the refusal must come without the
    // event loop.
    std::future<bool> from_worker =
        std::async(std::launch::async, [&] { return window.call_and_wait([&] { ran = true; }); });
    QCOMPARE(from_worker.wait_for(5s), std::future_status::ready);
    QVERIFY(!from_worker.get());
    QVERIFY(!ran);
  }

  void scheduledCallsRunInTheirOrder() {
    QtWindow window;
    std::vector<int> order;
    // Posted first but due last: the delay decides before the order of posting does.
    window.call_later(20ms, [&] { order.push_back(3); });
    window.call_later(0ms, [&] { order.push_back(1); });
    // The join ensures that this call is posted after the one above and before the event loop
    // runs; with equal delays the earlier one must go first, whichever thread posted it.
    std::thread([&] { window.call_later(0ms, [&] { order.push_back(2); }); }).join();
    QTRY_COMPARE(order.size(), 3u);
    QCOMPARE(order, (std::vector<int>{1, 2, 3}));
  }
};

// Supplies a main that creates the QApplication, which the tests with a bare QtWindow need too.
QTEST_MAIN(QtWindowTest)
#include "qt_window_test.moc"
