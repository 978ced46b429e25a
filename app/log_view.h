// The log view: read-only plain text that wraps at word boundaries (a word longer than a line
// is broken where it must be), with its vertical scroll bar always shown, asking for the
// height of a given number of lines.
#pragma once

#include <QPlainTextEdit>
#include <string>

class LogView : public QPlainTextEdit {
 public:
  LogView(QWidget* parent, int requested_lines);

  // Appends `line` and a line break at the end, scrolls to the end and repaints at once.
  void append_line(const std::string& line);

  QSize sizeHint() const override;

 private:
  int requested_lines_;
};
