/*
 * Places items from left to right, each as high as the rectangle given. The summed natural sizes
 * serve both as the row's size hint and as the measure against which setGeometry finds the width
 * to share out. The row owns its items until takeAt hands one over.
 */
#include "app/button_row_layout.h"

#include <algorithm>

ButtonRowLayout::ButtonRowLayout(QWidget* parent, int side_space)
    : QLayout(parent), side_space_(side_space) {
  setContentsMargins(0, 0, 0, 0);
}

ButtonRowLayout::~ButtonRowLayout() {
  while (!items_.isEmpty()) delete items_.takeFirst();
}

void ButtonRowLayout::addItem(QLayoutItem* item) {
  items_.append(item);
}

// Out of range, value() gives null, which ends Qt's walks over a layout.
QLayoutItem* ButtonRowLayout::itemAt(int index) const {
  return items_.value(index);
}

QLayoutItem* ButtonRowLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize ButtonRowLayout::total(QSize (QLayoutItem::*size)() const) const {
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : items_) {
    const QSize s = (item->*size)();
    width += s.width() + 2 * side_space_;
    height = std::max(height, s.height());
  }
  return {width, height};
}

QSize ButtonRowLayout::sizeHint() const {
  return total(&QLayoutItem::sizeHint);
}

QSize ButtonRowLayout::minimumSize() const {
  return total(&QLayoutItem::minimumSize);
}

void ButtonRowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  if (items_.isEmpty()) return;
  const int n = static_cast<int>(items_.size());
  const int spare = rect.width() - sizeHint().width();
  // The leftover pixels of an uneven share go to the first columns, one each.
  const int share = spare >= 0 ? spare / n : -((-spare + n - 1) / n);
  // Rounding the share down keeps this within 0 to n - 1: for 3 items, a spare of 7 gives share 2
  // and leftover 1, a spare of -7 gives share -3 and leftover 2.
  int leftover = spare - share * n;
  int x = rect.x();
  for (QLayoutItem* item : items_) {
    int width = item->sizeHint().width() + share;
    if (leftover > 0) {
      ++width;
      --leftover;
    }
    // The minimum wins over the share, so in a very narrow row the items can run past the right
    // edge.
    width = std::max(width, item->minimumSize().width());
    item->setGeometry(QRect(x + side_space_, rect.y(), width, rect.height()));
    x += width + 2 * side_space_;
  }
}
