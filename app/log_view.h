// The log view: read-only plain text with its vertical scroll bar always shown, asking for the
// height of a given number of lines. Lines wrap only at white space, so a path such as
// "C:\ffmpeg" stays whole; a word longer than a line is broken where it must be.
#pragma once

#include <QPlainTextEdit>
#include <string>

class LogView : public QPlainTextEdit {
 public:
  LogView(QWidget* parent, int requested_lines);

  // Appends `line` and a line break at the end, scrolls to the end and repaints at once. What
  // the user has selected stays selected, and nothing more.
  void append_line(const std::string& line);

  // The text as logged, without the marks that keep lines from breaking inside words.
  QString text() const;

  QSize sizeHint() const override;

 protected:
  // Copies the text as logged.
  QMimeData* createMimeDataFromSelection() const override;

 private:
  int requested_lines_;
};
