#include "app/log_view.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

LogView::LogView(QWidget* parent, int requested_lines)
    : QPlainTextEdit(parent), requested_lines_(requested_lines) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setUndoRedoEnabled(false);
}

void LogView::append_line(const std::string& line) {
  // A cursor of its own: the text goes to the end whatever the user has selected.
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  end.insertText(QString::fromStdString(line) + QLatin1Char('\n'));
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  // Painted now, not when the event loop next runs: the analysis and its child process keep
  // the GUI thread busy, and each line is to be seen as it comes.
  repaint();
}

QSize LogView::sizeHint() const {
  const QSize base = QPlainTextEdit::sizeHint();
  const int text = requested_lines_ * fontMetrics().lineSpacing() +
                   2 * static_cast<int>(document()->documentMargin());
  return {base.width(), text + 2 * frameWidth()};
}
