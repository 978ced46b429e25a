// The style of the tool's windows: the platform's (or Fusion in dark mode), with access keys
// underlined only while Alt is held, as Windows shows them. Fusion would underline them always.
#pragma once

#include <QProxyStyle>

class AccessKeyStyle : public QProxyStyle {
 public:
  // Takes `base` over (null: the platform's default style).
  explicit AccessKeyStyle(QStyle* base = nullptr);

  int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                const QWidget* widget = nullptr,
                QStyleHintReturn* returned = nullptr) const override;
  void polish(QApplication* application) override;
  void unpolish(QApplication* application) override;
  using QProxyStyle::polish;
  using QProxyStyle::unpolish;

  bool alt_held() const { return alt_held_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void set_alt_held(bool held);

  bool alt_held_ = false;
};
