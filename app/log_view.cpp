#include "app/log_view.h"

#include <QMimeData>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace {

// U+2060 WORD JOINER: no line break on either side of it, and nothing drawn.
constexpr char16_t kWordJoiner = 0x2060;

// Qt breaks lines wherever Unicode allows it, which is also inside a word: after the colon of
// "C:\ffmpeg", after a "/" or a "-". A word joiner at each such place leaves only the places
// after white space.
QString joined_words(const QString& line) {
  QString out;
  out.reserve(line.size() + 8);
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, line);
  qsizetype done = 0;
  for (qsizetype at = breaks.toNextBoundary(); at > 0 && at < line.size();
       at = breaks.toNextBoundary()) {
    if (line.at(at - 1).isSpace()) continue;
    out += QStringView(line).mid(done, at - done);
    out += QChar(kWordJoiner);
    done = at;
  }
  out += QStringView(line).mid(done);
  return out;
}

QString without_joiners(QString text) {
  return text.remove(QChar(kWordJoiner));
}

}  // namespace

LogView::LogView(QWidget* parent, int requested_lines)
    : QPlainTextEdit(parent), requested_lines_(requested_lines) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Word boundaries first; a word wider than the view is broken anywhere rather than cut off.
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setUndoRedoEnabled(false);
  // A caret for the keyboard (Ctrl+End reaches the newest line, and a screen reader reads the
  // line it stands on); Tab goes on to the next control rather than into the text.
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setTabChangesFocus(true);
}

void LogView::append_line(const std::string& line) {
  // A cursor of its own: the text goes to the end whatever the user has selected. The view's
  // own cursor moves along with text inserted where it stands (at the end after Ctrl+A), so it
  // is put back, or the new line would join the selection.
  const int anchor = textCursor().anchor();
  const int position = textCursor().position();
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  end.insertText(joined_words(QString::fromStdString(line)) + QLatin1Char('\n'));
  if (textCursor().anchor() != anchor || textCursor().position() != position) {
    QTextCursor kept(document());
    kept.setPosition(anchor);
    kept.setPosition(position, QTextCursor::KeepAnchor);
    setTextCursor(kept);
  }
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  // Painted now, not when the event loop next runs: the analysis and its child process keep
  // the GUI thread busy, and each line is to be seen as it comes.
  repaint();
}

QString LogView::text() const {
  return without_joiners(toPlainText());
}

QMimeData* LogView::createMimeDataFromSelection() const {
  auto* data = new QMimeData;
  data->setText(without_joiners(textCursor().selection().toPlainText()));
  return data;
}

QSize LogView::sizeHint() const {
  const QSize base = QPlainTextEdit::sizeHint();
  const int text = requested_lines_ * fontMetrics().lineSpacing() +
                   2 * static_cast<int>(document()->documentMargin());
  return {base.width(), text + 2 * frameWidth()};
}
