#pragma once
// The score disk: one score of one lesion for one score type, as a disk 18 units across in the
// colour of the score, carrying its digit or a drawn symbol ("-", "+" for DCE, "x" for 0). The
// geometry and drawing shared by the stand-alone control (PSRLesionScoreView) and the table
// delegate (PSRLesionScoreDelegate).
//
// Coordinates are the widget's (y downwards); the disk is symmetric, so only the text lift
// depends on it: a lift of 1 raises the text by one unit.
//
// The value: none (an invalid or null QVariant), a number (read as a 32-bit signed integer, the
// score), or a text drawn as it is, in black and without a disk. Main thread only (fonts).

#include <QRectF>
#include <QString>
#include <QVariant>

#include "foundation/Color.h"

class QPainter;

namespace psr {

class PSRLesionScoreDisk {
 public:
  enum class ValueKind { None, Number, Text, Other };
  struct Appearance {
    QString text;
    n2::Color diskColor;
    n2::Color textColor;
    bool drawsDisk;
  };

  static ValueKind kindOfValue(const QVariant& value);
  // Text, disk colour, text colour and whether a disk is drawn, for a value and score type.
  static Appearance appearance(const QVariant& value, quint64 scoreType);

  // `rect` inset by 3 on every side, its longer side cut to the shorter one, centred.
  static QRectF smallestCenteredSquareInRect(const QRectF& rect);
  // The 18 x 18 disk square centred in `frame`, whatever the frame's size.
  static QRectF diskRectInRect(const QRectF& frame);
  // Whether `point` lies in the disk (the oval in diskRectInRect) of `frame`.
  static bool diskContainsPoint(const QRectF& frame, const QPointF& point);

  // Draws the background (light grey at alpha 0.2 when highlighted), the disk with its border
  // and the symbol or text into `frame`.
  static void draw(QPainter& painter, const QRectF& frame, const QVariant& value, quint64 scoreType,
                   bool highlighted, double lift);

  // "<class> <sequence name> <value text>" for diagnostics.
  static QString description(const QString& className, const QVariant& value, quint64 scoreType);
};

}  // namespace psr
