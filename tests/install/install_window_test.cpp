// Install / Update in the real window, offscreen: while the pipeline runs the buttons stay
// disabled and the progress bar moves, and they come back only after the fresh report.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <algorithm>
#include <string>
#include <vector>

#include "tests/install/install_run.h"
#include "tests/support/https_server.h"
#include "tests/support/published_checksums.h"
#include "tests/support/qt_app.h"

namespace {

// The window's state each time the log view changed.
struct Shown {
  std::size_t lines;
  bool buttons_enabled;
  bool progress_running;
};

}  // namespace

class InstallWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void buttonsComeBackOnlyAfterTheFreshReport() {
    HttpsServer server;
    write_test_archive(server.serve_root() / "ffmpeg.zip");
    write_checksum_list(server.serve_root(), {"ffmpeg.zip"});
    QtApp qt;
    qt.env.set_user_path("D:\\bin");
    qt.env.windows.set_free_space(100 * 1073741824ull);
    Trovane::Settings settings = EmulatedApp::test_settings();
    settings.download_url = server.url("/files/ffmpeg.zip");
    settings.checksum_url = server.url("/files/checksums.sha256");
    settings.ca_bundle = server.ca_file();
    qt.start(settings);
    QVERIFY(qt.wait_for_log("Analysis complete."));
    QCOMPARE(qt.status_label()->text(), QString("Not Installed"));

    std::vector<Shown> shown;
    const auto watch =
        QObject::connect(qt.log_view()->document(), &QTextDocument::contentsChanged, [&] {
          shown.push_back({qt.log().size(), qt.buttons_enabled(), qt.progress_running()});
        });
    const std::size_t before = qt.log().size();
    qt.answers = {true};
    QTest::mouseClick(qt.button("install_btn"), Qt::LeftButton);
    QVERIFY(qt.wait_until_idle());
    QObject::disconnect(watch);

    // Every line of the run, its fresh report included, appeared while the window was busy.
    const auto log = qt.log();
    QCOMPARE(log.back(), std::string("Analysis complete."));
    QVERIFY(std::count(log.begin() + before, log.end(), "[OK] Download complete") == 1);
    QVERIFY(std::count(log.begin() + before, log.end(),
                       "[OK] SHA-256 matches the published checksum") == 1);
    QVERIFY(!shown.empty());
    QCOMPARE(shown.back().lines, log.size());
    for (const Shown& state : shown) {
      QVERIFY(!state.buttons_enabled);
      QVERIFY(state.progress_running);
    }
    QCOMPARE(qt.status_label()->text(), QString("Installed (Ready)"));
    QVERIFY(qt.buttons_enabled());
    QVERIFY(!qt.progress_running());
    QCOMPARE(qt.boxes().size(), std::size_t{1});
    QVERIFY(qt.boxes()[0].buttons_enabled);  // asked before the busy state began
  }
};

QTEST_MAIN(InstallWindowTest)
#include "install_window_test.moc"
