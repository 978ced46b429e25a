// A row of widgets in which each gets its natural width plus an equal share of the width left
// over (or gives up an equal share when the row is too narrow), with fixed space on both sides
// of each. Qt's own stretch factors share the whole width in proportion instead, which makes
// buttons of different text equally wide.
#pragma once

#include <QLayout>
#include <QList>

class ButtonRowLayout : public QLayout {
 public:
  // `side_space`: the pixels left free on the left and on the right of each widget.
  explicit ButtonRowLayout(QWidget* parent, int side_space);
  ~ButtonRowLayout() override;

  void addItem(QLayoutItem* item) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  QSize total(QSize (QLayoutItem::*size)() const) const;

  QList<QLayoutItem*> items_;
  int side_space_;
};
