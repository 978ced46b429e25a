// The window as a Windows user meets it beyond the mouse, offscreen: what a screen reader finds
// (names, the event of a new status, the newest log line), the keyboard (access keys shown only
// with Alt, the Tab order, Escape while busy), the taskbar button over a run (on the emulated
// taskbar) and the app mode read from the registry.
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTextBlock>

#include <algorithm>
#include <cmath>
#include <future>
#include <string>
#include <vector>

#include "app/access_key_style.h"
#include "app/qt_window.h"
#include "platform/app_theme.h"
#include "tests/support/qt_app.h"

namespace {

// Every accessibility event sent while a recorder lives: its kind and the object's name.
struct RecordedEvent {
  QAccessible::Event type;
  QString object;
  // Stays empty for the other kinds.
  QString value;  // of a value change
};
// Global because installUpdateHandler takes a plain function pointer, which cannot carry a
// recorder. Two recorders alive at once would therefore share this list.
std::vector<RecordedEvent> recorded_events;
// Copies what the tests need out of the event, which is not kept after the call. An event without
// an object is recorded under an empty name.
void record_event(QAccessibleEvent* event) {
  QString value;
  if (event->type() == QAccessible::ValueChanged) {
    // The type check above is what makes this downcast valid.
    value = static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
  }
  recorded_events.push_back(
      {event->type(), event->object() ? event->object()->objectName() : "", value});
}
struct EventRecorder {
  EventRecorder() {
    // Drops what an earlier recorder left, so the counts start from zero.
    recorded_events.clear();
    // Events are delivered only while an assistive technology listens.
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
    QAccessible::installUpdateHandler(record_event);
  }
  ~EventRecorder() {
    // The handler and the active state belong to the whole process; left in place, they would go
    // on recording in later tests.
    QAccessible::installUpdateHandler(nullptr);
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
  }
  int count(QAccessible::Event type, const QString& object) const {
    int n = 0;
    // Each comparison adds 0 or 1.
    for (const auto& event : recorded_events) n += event.type == type && event.object == object;
    return n;
  }
  // The text that the last value change of `object` carried.
  QString last_value(const QString& object) const {
    // Searches from the end, so the first match is the newest.
    for (auto event = recorded_events.rbegin(); event != recorded_events.rend(); ++event) {
      if (event->type == QAccessible::ValueChanged && event->object == object) return event->value;
    }
    // A marker instead of an empty string, so that a missing event differs from an empty value.
    return "(none)";
  }
};

QString accessible(QObject* object, QAccessible::Text text) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
  // A missing interface becomes a readable text, so the caller's comparison fails with it instead
  // of following a null pointer.
  return iface ? iface->text(text) : QString("(no interface)");
}

// The window shown, active and through its first analysis.
void open(QtApp& qt) {
  qt.start();
  QVERIFY(qt.wait_for_log("Analysis complete."));
  // Keyboard focus and access keys work only in an active window, so the tests that send keys
  // depend on this.
  qt.top()->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(qt.top()));
}

// A pipeline that waits at a gate, logs `lines` and ends as the pipelines end.
struct GatedRun {
  // Can be set once, so a run is opened once. If a test leaves early, destroying the promise also
  // ends the wait, and the pipeline is not stuck.
  std::promise<void> gate;

  GatedRun(Trovane& app, std::vector<std::string> lines) {
    // A shared_future can be copied along with the lambda; a plain future would make the lambda
    // move-only.
    std::shared_future<void> opened = gate.get_future().share();
    // The pipeline waits while the test goes on, so it runs beside the test. It holds its own
    // copies of the future and the lines, but only a reference to app, which must outlive the run.
    app._start_processing([&app, opened, lines = std::move(lines)] {
      opened.wait();
      for (const auto& line : lines) app._log(line);
      // Scheduled after the last line, not called directly from the pipeline.
      app._schedule(&Trovane::_finish_processing);
    });
  }
  void open() { gate.set_value(); }
};

// Relative luminance of an sRGB colour, from 0 for black to 1 for white. Pure red gives 0.2126,
// the weight of its channel.
double luminance(const QColor& colour) {
  const auto channel = [](int value) {
    const double c = value / 255.0;
    // Undoes the sRGB gamma. Channel values up to 10 take the linear branch (10 / 255 = 0.039), 11
    // and above the power curve.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) +
         0.0722 * channel(colour.blue());
}
// The order of the colours does not matter. White against black gives 1.05 / 0.05 = 21, and equal
// colours give 1.
double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The data is passed as raw bytes whatever the type, so a test can also store a value whose type
// or length does not fit.
void set_app_mode(QtApp& qt, platform::RegistryType type, const std::string& data) {
  qt.env.windows.set_value(platform::RegistryRoot::current_user, platform::kPersonalizeKey,
                           "AppsUseLightTheme", type, data);
}
// The length is given because a constructor from a C string stops at the first zero byte: this
// value would be empty and the next one a single byte. The number's low byte comes first.
const std::string kDword0("\0\0\0\0", 4);
const std::string kDword1("\1\0\0\0", 4);
const QColor kDarkWindow(32, 32, 32);

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself
// but supplies the rows for the slot of the same name. Every test builds its own QtApp.
class WindowAccessTest : public QObject {
  Q_OBJECT

 private slots:
  void namesWhatAScreenReaderReads() {
    QtApp qt;
    // Only started, not opened: the description is still "Checking..." because the first analysis
    // has not run.
    qt.start();
    QCOMPARE(accessible(qt.status_label(), QAccessible::Name), QString("FFmpeg status"));
    QCOMPARE(accessible(qt.status_label(), QAccessible::Description), QString("Checking..."));
    QCOMPARE(accessible(qt.log_view(), QAccessible::Name), QString("Log"));
    QCOMPARE(accessible(qt.progress(), QAccessible::Name), QString("Progress"));
    // The buttons are read with the texts they show, and their access keys.
    const std::pair<const char*, const char*> buttons[] = {{"refresh_btn", "Refresh Status"},
                                                           {"install_btn", "Install / Update"},
                                                           {"uninstall_btn", "Uninstall"}};
    // In the same order as buttons; the loop reads both with one index.
    const char* keys[] = {"Alt+R", "Alt+I", "Alt+U"};
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
      QPushButton* button = qt.button(buttons[i].first);
      QCOMPARE(accessible(button, QAccessible::Name), QString(buttons[i].second));
      QCOMPARE(accessible(button, QAccessible::Accelerator), QString(keys[i]));
    }
  }

  void everyNewStatusIsAnnounced() {
    // Declared before the app, so it also records the events of building the window and is
    // destroyed after it.
    EventRecorder events;
    QtApp qt;
    qt.start();
    // Building the label may already have sent name changes, so counting goes on from here instead
    // of from zero.
    int expected = events.count(QAccessible::NameChanged, "status_label");
    QVERIFY(qt.wait_for_log("Analysis complete."));
    // The first analysis: "Checking..." becomes "Not Installed".
    QCOMPARE(events.count(QAccessible::NameChanged, "status_label"), ++expected);
    QCOMPARE(events.last_value("status_label"), QString("Not Installed"));
    // Name changes before the first analysis come from building the label.
    const int first = expected - 1;
    QCOMPARE(accessible(qt.status_label(), QAccessible::Description), QString("Not Installed"));
    const std::pair<const char*, StatusColour> statuses[] = {
        {"Installed (Ready)", StatusColour::green},
        {"Installed (Not working)", StatusColour::orange},
        // The same status again (Refresh Status): read again, the user asked for it.
        {"Installed (Not working)", StatusColour::orange},
        {"Not Installed", StatusColour::red}};
    for (const auto& [text, colour] : statuses) {
      qt.window.set_status(text, colour);
      QCOMPARE(events.count(QAccessible::NameChanged, "status_label"), ++expected);
      // Value changes start with the first analysis, so the name changes from before it are taken
      // off. In the first round expected - first is 2: one for the analysis and one for this
      // status.
      QCOMPARE(events.count(QAccessible::ValueChanged, "status_label"), expected - first);
      QCOMPARE(events.last_value("status_label"), QString(text));
      QCOMPARE(accessible(qt.status_label(), QAccessible::Description), QString(text));
      QCOMPARE(accessible(qt.status_label(), QAccessible::Name), QString("FFmpeg status"));
    }
  }

  void theNewestLogLineIsReachable() {
    QtApp qt;
    qt.start();
    // Many earlier lines, so the newest one has to be found from the end of a long log.
    for (int i = 0; i < 80; ++i) qt.window.append_log("[*] step " + std::to_string(i));
    const std::string newest = "[X] Download failed: timed out";
    qt.window.append_log(newest);
    QAccessibleInterface* log = QAccessible::queryAccessibleInterface(qt.log_view());
    QVERIFY(log && log->textInterface());
    QAccessibleTextInterface* text = log->textInterface();
    const int count = text->characterCount();
    int start = 0, end = 0;
    // The log ends with a line break at count - 1, so count - 2 is the last character of the
    // newest line.
    QString line = text->textAtOffset(count - 2, QAccessible::LineBoundary, &start, &end);
    // U+2060 is an invisible word joiner. It and the line break are removed to compare only the
    // readable text.
    line.remove(QChar(0x2060)).remove('\n');
    QCOMPARE(line, QString::fromStdString(newest));
    // And by keyboard: the log takes focus, Ctrl+End goes to its end.
    qt.log_view()->setFocus();
    QTest::keyClick(qt.log_view(), Qt::Key_End, Qt::ControlModifier);
    // Ctrl+End lands on the empty line after the last break; one step up is the newest line.
    QTest::keyClick(qt.log_view(), Qt::Key_Up);
    QCOMPARE(qt.log_view()->textCursor().block().text().remove(QChar(0x2060)),
             QString::fromStdString(newest));
  }

  void accessKeysShowOnlyWithAlt() {
    QtApp qt;
    open(qt);
    QWidget* top = qt.top();
    QPushButton* refresh = qt.button("refresh_btn");
    // The texts shown are the same with and without Alt; only the underline comes and goes.
    QCOMPARE(refresh->style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, refresh), 0);
    // Pressed without a release, so Alt counts as held during the next check.
    QTest::keyPress(top, Qt::Key_Alt, Qt::AltModifier);
    QCOMPARE(refresh->style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, refresh), 1);
    QTest::keyRelease(top, Qt::Key_Alt, Qt::NoModifier);
    QCOMPARE(refresh->style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, refresh), 0);
    // Alt held when another program is chosen: hidden again.
    QTest::keyPress(top, Qt::Key_Alt, Qt::AltModifier);
    // Without a parent this is a window of its own, so activating it deactivates the main window.
    // No release of Alt is sent, so losing the activation alone must hide the underlines.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QCOMPARE(refresh->style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, refresh), 0);
  }

  void accessKeysPressTheirButtons() {
    QtApp qt;
    open(qt);
    const std::pair<const char*, Qt::Key> keys[] = {
        {"refresh_btn", Qt::Key_R}, {"install_btn", Qt::Key_I}, {"uninstall_btn", Qt::Key_U}};
    for (const auto& [name, key] : keys) {
      // A question box of the round before may have taken the activation.
      qt.top()->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(qt.top()));
      // A new spy in each round, so the count covers this key only.
      QSignalSpy clicked(qt.button(name), &QAbstractButton::clicked);
      // Sent to the window and not to the button, so only the access key can cause the click.
      QTest::keyClick(qt.top(), key, Qt::AltModifier);
      // Polls, because the click need not have happened by the time keyClick returns.
      QTRY_COMPARE(clicked.count(), 1);
      // The next key must not meet a run still in progress.
      QVERIFY(qt.wait_until_idle());
    }
    // Install / Update and Uninstall asked their questions (answered "No").
    QVERIFY(qt.boxes().size() >= 2);
  }

  void tabGoesStatusButtonsLog() {
    QtApp qt;
    open(qt);
    qt.status_label()->setFocus();
    QCOMPARE(QApplication::focusWidget(), qt.status_label());
    QStringList order;
    // Five steps go once round the ring and end at the label they started from.
    for (int i = 0; i < 5; ++i) {
      // Sent to whichever widget has the focus, so the log must pass Tab on and not type it.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order, QStringList({"refresh_btn", "install_btn", "uninstall_btn", "log_text",
                                 "status_label"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("log_text"));
  }

  void escapeWhileBusyChangesNothing() {
    QtApp qt;
    open(qt);
    // The closed gate keeps the app busy for as long as the keys are tried.
    GatedRun run(*qt.app, {"[*] Downloading FFmpeg... (may take several minutes)"});
    // The casts give the list one element type, which the loop needs.
    for (QWidget* target : {static_cast<QWidget*>(qt.top()), static_cast<QWidget*>(qt.log_view()),
                            static_cast<QWidget*>(qt.status_label())}) {
      target->setFocus();
      QTest::keyClick(target, Qt::Key_Escape);
    }
    // Gives a close or a question that Escape might have queued time to show itself.
    QTest::qWait(50);
    QVERIFY(qt.top()->isVisible());
    QVERIFY(!qt.window.is_destroyed());
    QVERIFY(qt.app->is_processing);
    QVERIFY(qt.boxes().empty());
    // The run still ends and logs its line, so Escape did not cancel it either.
    run.open();
    QVERIFY(qt.wait_until_idle());
    QVERIFY(qt.wait_for_log("[*] Downloading FFmpeg... (may take several minutes)"));
  }

  // at_end holds all calls up to the end of the run, on_return only those added when the window
  // becomes active again.
  void theTaskbarButtonFollowsTheRun_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("in_background");
    QTest::addColumn<QStringList>("at_end");
    QTest::addColumn<QStringList>("on_return");
    // Contains an "[X]" line and still counts as a success, because the analysis at the end
    // reports a missing FFmpeg this way. An "[X]" anywhere in the log is therefore not enough for
    // an error.
    const QStringList done = {"[*] Cleaning up temporary files...",
                              "[OK] Cleanup complete",
                              "[*] Checking PATH...",
                              "[X] FFmpeg not found in PATH",
                              "[Assessment] FFmpeg not found.",
                              "Analysis complete."};
    // The "[X]" line is followed by details without that mark, so looking at the last line alone
    // would miss the failure.
    const QStringList failed = {"[*] Downloading FFmpeg... (may take several minutes)",
                                "[X] Download failed: Connection timed out",
                                "    after 300 seconds", "  - Check your connection"};
    QTest::newRow("success") << done << false << QStringList{"indeterminate", "none"}
                             << QStringList{};
    // The error stays on the button until the user returns, and then "none" clears it. After a
    // success nothing is left to clear.
    QTest::newRow("failure") << failed << false << QStringList{"indeterminate", "error"}
                             << QStringList{"none"};
    // The flash is expected only when the window is not active at the end of the run.
    QTest::newRow("success in the background")
        << done << true << QStringList{"indeterminate", "none", "flash"} << QStringList{};
    QTest::newRow("failure in the background")
        << failed << true << QStringList{"indeterminate", "error", "flash"} << QStringList{"none"};
  }
  void theTaskbarButtonFollowsTheRun() {
    QFETCH(QStringList, lines);
    QFETCH(bool, in_background);
    QFETCH(QStringList, at_end);
    QFETCH(QStringList, on_return);
    QtApp qt;
    open(qt);
    // The first analysis (not a run) leaves the button alone.
    QVERIFY(qt.taskbar.calls().empty());
    std::vector<std::string> run_lines;
    for (const QString& line : lines) run_lines.push_back(line.toStdString());
    GatedRun run(*qt.app, run_lines);
    // With the gate still closed, only the start of the run can have reached the taskbar.
    QCOMPARE(qt.taskbar.calls(), std::vector<std::string>{"indeterminate"});
    QWidget other;
    const auto turn_away = [&other] {
      other.show();
      other.activateWindow();
      return QTest::qWaitForWindowActive(&other);
    };
    // Must come before the gate opens, so that the end of the run finds the window inactive.
    if (in_background) QVERIFY(turn_away());
    run.open();
    QVERIFY(qt.wait_until_idle());
    std::vector<std::string> expected;
    for (const QString& call : at_end) expected.push_back(call.toStdString());
    // The calls add up over the whole test. A failure in the background has three here and, after
    // the return below, a fourth: indeterminate, error, flash, none.
    QCOMPARE(qt.taskbar.calls(), expected);
    // The user comes back (or, in the foreground, goes away and back).
    if (!in_background) QVERIFY(turn_away());
    qt.top()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(qt.top()));
    for (const QString& call : on_return) expected.push_back(call.toStdString());
    QCOMPARE(qt.taskbar.calls(), expected);
  }

  // Only a dword of four zero bytes means dark. The last two rows hold a zero of the wrong type or
  // length and stay light.
  void appModeFromTheRegistry_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("dark");
    using platform::RegistryType;
    QTest::newRow("0: dark") << int(RegistryType::dword) << QByteArray(kDword0.data(), 4) << true;
    QTest::newRow("1: light") << int(RegistryType::dword) << QByteArray(kDword1.data(), 4) << false;
    QTest::newRow("any other number: light")
        << int(RegistryType::dword) << QByteArray("\2\0\0\0", 4) << false;
    QTest::newRow("text 0: light") << int(RegistryType::sz) << QByteArray("0") << false;
    QTest::newRow("two bytes: light") << int(RegistryType::dword) << QByteArray("\0\0", 2) << false;
  }
  void appModeFromTheRegistry() {
    QFETCH(int, type);
    QFETCH(QByteArray, data);
    QFETCH(bool, dark);
    QtApp qt;
    // Written before the start, so the window has to come up in the right mode without a change
    // being noticed.
    set_app_mode(qt, static_cast<platform::RegistryType>(type), data.toStdString());
    open(qt);
    QCOMPARE(qt.top()->palette().color(QPalette::Window) == kDarkWindow, dark);
    // The colours and the style below are fixed for the dark mode only.
    if (!dark) return;
    QCOMPARE(qt.log_view()->palette().color(QPalette::Base), QColor(25, 25, 25));
    QCOMPARE(qt.log_view()->palette().color(QPalette::Text), QColor(255, 255, 255));
    // The application style is a proxy around the one that draws, so the name is asked of the base
    // style.
    const auto* style = qobject_cast<const QProxyStyle*>(QApplication::style());
    QVERIFY(style && style->baseStyle());
    QCOMPARE(style->baseStyle()->name().toLower(), QString("fusion"));
    // The status colours keep their values, and stay readable on the dark window: at least the
    // 3:1 that large and bold text asks for.
    const std::pair<StatusColour, QColor> colours[] = {{StatusColour::green, QColor(0, 128, 0)},
                                                       {StatusColour::orange, QColor(255, 165, 0)},
                                                       {StatusColour::red, QColor(255, 0, 0)}};
    for (const auto& [status, rgb] : colours) {
      qt.window.set_status("Installed (Ready)", status);
      const QColor shown = qt.status_label()->palette().color(QPalette::WindowText);
      QCOMPARE(shown, rgb);
      // Green is the closest case: against (32, 32, 32) it reaches about 0.204 / 0.064 = 3.2,
      // while red has about 4.1. A slightly lighter window would fail here.
      QVERIFY2(contrast(shown, qt.status_label()->palette().color(QPalette::Window)) >= 3.0,
               qPrintable(shown.name()));
    }
  }

  void appModeFollowsAChangeWhileOpen() {
    QtApp qt;
    open(qt);
    // Read from the running window, because the light colour is not a fixed value as the dark one
    // is.
    const QColor light = qt.top()->palette().color(QPalette::Window);
    // If the window were dark already, the first change below would prove nothing.
    QVERIFY(light != kDarkWindow);
    set_app_mode(qt, platform::RegistryType::dword, kDword0);
    // The change is noticed while events are processed, so the colour is polled for up to five
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(qt.top()->palette().color(QPalette::Window), kDarkWindow, 5000);
    set_app_mode(qt, platform::RegistryType::dword, kDword1);
    // Going back must restore the very colour from the start, not just any light one.
    QTRY_COMPARE_WITH_TIMEOUT(qt.top()->palette().color(QPalette::Window), light, 5000);
    // Access keys stay hidden until Alt in either mode.
    QCOMPARE(QApplication::style()->styleHint(QStyle::SH_UnderlineShortcut), 0);
  }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after
// it.
QTEST_MAIN(WindowAccessTest)
#include "window_access_test.moc"
