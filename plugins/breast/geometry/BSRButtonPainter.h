#pragma once
// Paints the diagram's own buttons: a lesion-type button is the marker of its prototype lesion
// (faded while disabled), a characterization button a small disc in its colour; either shows its
// name in a label above it while the pointer rests on it. Drawing records where the button was
// drawn, which is where it is hit. A hidden button draws nothing and keeps its last frame.
//
// Coordinates are the caller's (y upwards). The painter's state is left as it was found. Main
// thread only.

#include <QRectF>

class QPainter;

namespace bsr {

class BSRButton;
class BSRLesionButton;
class BSRCharacterizationButton;

class BSRButtonPainter {
 public:
  static void drawInRect(QPainter& painter, BSRLesionButton& button, const QRectF& rect);
  static void drawInRect(QPainter& painter, BSRCharacterizationButton& button, const QRectF& rect);

  // The button's name label centred above `rect`.
  static void drawNameAboveRect(QPainter& painter, const BSRButton& button, const QRectF& rect);
  // Where that label's box and its text stand.
  static QRectF nameLabelRect(const BSRButton& button, const QRectF& rect, QRectF* textRect);
};

}  // namespace bsr
