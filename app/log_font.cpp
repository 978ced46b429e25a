#include "app/log_font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace {

bool is_fixed_pitch(const QFont& font) {
  return QFontInfo(font).fixedPitch();
}

}  // namespace

QFont fixed_pitch_font(const QString& family, int points) {
  // The hints steer the toolkit's own matching when the family is missing ("Consolas" exists
  // only on Windows); a machine without the toolkit's stand-in (Courier New, DejaVu Sans Mono)
  // still ends up with a proportional face, so the result is checked and replaced.
  QFont font(family, points);
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  if (is_fixed_pitch(font)) return font;

  QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  system.setPointSize(points);
  if (is_fixed_pitch(system)) return system;

  for (const QString& name : QFontDatabase::families()) {
    // "@" names the vertical form of an East Asian face on Windows: not for a text view.
    if (name.startsWith('@') || QFontDatabase::isPrivateFamily(name) ||
        !QFontDatabase::isFixedPitch(name)) {
      continue;
    }
    QFont candidate(name, points);
    if (is_fixed_pitch(candidate)) return candidate;
  }
  return font;  // no fixed-pitch face on this machine at all
}
