// The log's font: a family this machine lacks still gives a fixed-pitch face of the size asked.
#include <QApplication>
#include <QFontInfo>
#include <QTest>

#include "app/log_font.h"

class LogFontTest : public QObject {
  Q_OBJECT

 private slots:
  void missing_family_gives_a_fixed_pitch_face_data() {
    QTest::addColumn<QString>("family");
    QTest::newRow("Windows' own family") << "Consolas";
    QTest::newRow("no such family") << "Trovane No Such Face";
  }

  void missing_family_gives_a_fixed_pitch_face() {
    QFETCH(QString, family);
    const QFont font = fixed_pitch_font(family, 12);
    QVERIFY2(QFontInfo(font).fixedPitch(), qPrintable(QFontInfo(font).family()));
    QCOMPARE(QFontInfo(font).pointSize(), 12);
  }
};

QTEST_MAIN(LogFontTest)
#include "log_font_test.moc"
