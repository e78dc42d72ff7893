#pragma once
// The pictograms of the nine lesion types, drawn white on every lesion marker (and so on the
// lesion-type buttons, whose faces are markers).
//
// Each pictogram lives in an artboard of 29 x 29 units, origin at the lower left, y upwards;
// the marker maps the artboard onto its rectangle. A pictogram is a list of closed paths, each
// filled once with the icon colour under the non-zero winding rule (a ring is two sub-paths of
// opposite direction); nothing is stroked. The paths are built once, on first use, and shared.
//
// Drawing is main-thread only (it paints); the path tables may be read from any thread.

#include <QVector>

#include "foundation/Color.h"
#include "kit/Path.h"

class QPainter;

namespace bsr {

class BSRLesionIcons {
 public:
  static constexpr double kArtboardSize = 29;
  static constexpr int kTypeCount = 9;

  // The paths of the pictogram of lesion type 0..8 in drawing order; empty for any other type.
  static const QVector<kit::Path>& pathsForType(qint64 type);

  // Fills the pictogram of `type` in the painter's current coordinates (the artboard). Types
  // outside 0..8 (-1, not set, included) draw nothing and leave the painter as it was.
  static void drawIconForType(QPainter& painter, qint64 type, const n2::Color& iconColor);

  static void drawTypeBenignCalcifications(QPainter& painter, const n2::Color& iconColor);
  static void drawTypePleomorphicCalcifications(QPainter& painter, const n2::Color& iconColor);
  static void drawTypeRoundCircumscribedMass(QPainter& painter, const n2::Color& iconColor);
  static void drawTypeIrregularOrIllDefinedMass(QPainter& painter, const n2::Color& iconColor);
  static void drawTypeSpiculated(QPainter& painter, const n2::Color& iconColor);
  static void drawTypeArchitecturalDistortion(QPainter& painter, const n2::Color& iconColor);
  static void drawTypeAsymmetricalDensity(QPainter& painter, const n2::Color& iconColor);
  static void drawTypePreexistingMass(QPainter& painter, const n2::Color& iconColor);
  static void drawTypeOther(QPainter& painter, const n2::Color& iconColor);
};

}  // namespace bsr
