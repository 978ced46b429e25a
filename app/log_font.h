// The log view's font: the family asked for when this machine has it, else a fixed-pitch face
// of the same size, so that columns and the banner's width hold wherever the tool runs.
#pragma once

#include <QFont>
#include <QString>

QFont fixed_pitch_font(const QString& family, int points);
