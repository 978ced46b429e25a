#include "app/access_key_style.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

AccessKeyStyle::AccessKeyStyle(QStyle* base) : QProxyStyle(base) {}

int AccessKeyStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                              QStyleHintReturn* returned) const {
  if (hint == SH_UnderlineShortcut) return alt_held_ ? 1 : 0;
  return QProxyStyle::styleHint(hint, option, widget, returned);
}

void AccessKeyStyle::polish(QApplication* application) {
  QProxyStyle::polish(application);
  application->installEventFilter(this);
}

void AccessKeyStyle::unpolish(QApplication* application) {
  application->removeEventFilter(this);
  QProxyStyle::unpolish(application);
}

bool AccessKeyStyle::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      const auto* key = static_cast<QKeyEvent*>(event);
      // A release of Alt may still carry the modifier: the key itself says.
      if (key->key() == Qt::Key_Alt) {
        set_alt_held(event->type() == QEvent::KeyPress);
      } else {
        set_alt_held(key->modifiers().testFlag(Qt::AltModifier));
      }
      break;
    }
    case QEvent::ApplicationDeactivate:
    case QEvent::WindowDeactivate:
      // Alt+Tab away: the release comes to another program.
      set_alt_held(false);
      break;
    default:
      break;
  }
  return QProxyStyle::eventFilter(watched, event);
}

void AccessKeyStyle::set_alt_held(bool held) {
  if (held == alt_held_) return;
  alt_held_ = held;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->isVisible()) top->update();
  }
}
