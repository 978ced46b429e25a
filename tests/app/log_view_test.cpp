// The log view, offscreen: where its lines wrap, and what appending does to a selection.
#include "app/log_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <memory>

#include "tests/support/qt_app.h"

namespace {

class LogViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_qt_application();
    view = std::make_unique<LogView>(nullptr, 15);
    QFont font("Consolas", 12);
    view->setFont(font);
    view->resize(400, 300);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }

  // Where the lines of block `number` start after the first, as text before each break.
  std::vector<QString> broken_after(int number) const {
    const QTextBlock block = view->document()->findBlockByNumber(number);
    std::vector<QString> before;
    for (int i = 1; i < block.layout()->lineCount(); ++i) {
      before.push_back(block.text().left(block.layout()->lineAt(i).textStart()));
    }
    return before;
  }

  std::unique_ptr<LogView> view;
};

// Lines break only after white space: never inside "C:\ffmpeg" or "Install / Update"'s
// neighbours, at any width where the longest word fits.
TEST_F(LogViewTest, LinesBreakOnlyAtWhiteSpace) {
  const QString line = "  - Click 'Install / Update' to install at C:\\ffmpeg";
  const int shortest = view->fontMetrics().horizontalAdvance("C:\\ffmpeg") + 40;
  const int longest = view->fontMetrics().horizontalAdvance(line) + 40;
  view->append_line(line.toStdString());
  EXPECT_EQ(view->text(), line + "\n");
  bool wrapped_before_path = false;
  for (int width = shortest; width <= longest; width += 2) {
    view->resize(width, 300);
    for (const QString& before : broken_after(0)) {
      ASSERT_TRUE(before.back().isSpace()) << width << ": \"" << before.toStdString() << "\"";
      wrapped_before_path |= before.endsWith("at ");
    }
  }
  // Somewhere the path itself went to the next line whole, where it used to be split.
  EXPECT_TRUE(wrapped_before_path);
}

// A word longer than the line is broken rather than cut off.
TEST_F(LogViewTest, AWordLongerThanTheLineStillBreaks) {
  view->resize(200, 300);
  const std::string word = "C:\\" + std::string(80, 'x') + "\\bin";
  view->append_line(word);
  EXPECT_GT(view->document()->findBlockByNumber(0).layout()->lineCount(), 1);
  EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
}

// Copying gives the text as logged.
TEST_F(LogViewTest, CopiesTheTextAsLogged) {
  view->append_line("[*] Removing external FFmpeg from PATH: C:\\tools/ffmpeg-6.1\\bin");
  view->selectAll();
  view->copy();
  EXPECT_EQ(QApplication::clipboard()->text(),
            "[*] Removing external FFmpeg from PATH: C:\\tools/ffmpeg-6.1\\bin\n");
}

// After Ctrl+A, lines appended later are not selected, and the view still follows them.
TEST_F(LogViewTest, AppendingLeavesTheSelectionAlone) {
  for (int i = 0; i < 5; ++i) view->append_line("[*] line " + std::to_string(i));
  QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
  const QString selected = view->textCursor().selectedText();
  ASSERT_TRUE(selected.startsWith("[*] line 0"));
  const int anchor = view->textCursor().anchor();
  const int position = view->textCursor().position();
  for (int i = 5; i < 60; ++i) view->append_line("[*] line " + std::to_string(i));
  EXPECT_EQ(view->textCursor().selectedText(), selected);
  EXPECT_EQ(view->textCursor().anchor(), anchor);
  EXPECT_EQ(view->textCursor().position(), position);
  QScrollBar* bar = view->verticalScrollBar();
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  // A selection in the middle stays as it was too.
  QTextCursor middle(view->document());
  middle.setPosition(3);
  middle.setPosition(12, QTextCursor::KeepAnchor);
  view->setTextCursor(middle);
  view->append_line("[*] one more");
  EXPECT_EQ(view->textCursor().anchor(), 3);
  EXPECT_EQ(view->textCursor().position(), 12);
}

}  // namespace
