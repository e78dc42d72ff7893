#pragma once
// The fixed geometry of the prostate map, as data: the 41 sector outlines, the 15 location
// segment outlines and the 79 artwork shapes with their drawing styles, in the map's design space
// (254 x 290 units, origin at the lower left, y upwards).
//
// Every outline is assembled from one table of shared edges per drawing group (three axial
// sections, the seminal-vesicle row and the circle mark, the sagittal and the coronal location
// view). Where two sectors, two location segments or a sector and an artwork shape meet, they use
// the same edge, so shared borders are the same curve and the sectors of a level tile it by
// construction. Sides are the patient's: the right side (PSRSegmentSideRight) is drawn on the
// left of the map.
//
// Built once on first use and immutable afterwards; safe to read from any thread.

#include <QString>
#include <QVector>

#include "kit/Path.h"

namespace psr {

class PSRMapGeometry {
 public:
  static constexpr int kSectorCount = 41;
  static constexpr int kLocationSegmentCount = 15;
  static constexpr int kShapeCount = 79;
  // Shapes 1-28 draw the axial sections, the seminal vesicles and the circle mark; 29-79 the
  // sagittal and the coronal location views.
  static constexpr int kAxialShapeCount = 28;
  static constexpr double kDesignWidth = 254;
  static constexpr double kDesignHeight = 290;

  enum FillRole { NoFill, FillTransition, FillPeripheral, FillUnknown };
  enum StrokeRole { NoStroke, StrokePrimary, StrokeSecondary, StrokeTransition };
  struct ShapeStyle {
    FillRole fill = NoFill;
    StrokeRole stroke = NoStroke;
    bool dashed = false;  // pattern 2, 2, 2, 2 design units, phase 0
    bool round = false;   // round line cap and join (else butt cap, miter join)
  };
  struct SectorAttributes {
    QString key;  // untranslated name key ("CZ", "PZpm", ... "SV", "Urethra")
    quint64 level, side, anteroposterior, zone;
  };
  struct LocationAttributes {
    quint64 level, side, anteroposterior;
    bool coronal;  // else sagittal
  };

  static const PSRMapGeometry& shared();

  // Numbers are 1-based, in creation (sectors, location segments) or drawing (shapes) order.
  const kit::Path& sector(int number) const { return m_sectors.at(number - 1); }
  const kit::Path& locationSegment(int number) const { return m_locations.at(number - 1); }
  const kit::Path& shape(int number) const { return m_shapes.at(number - 1); }

  static SectorAttributes sectorAttributes(int number);
  static LocationAttributes locationAttributes(int number);
  static ShapeStyle shapeStyle(int number);

 private:
  PSRMapGeometry();
  void buildAxialSections();
  void buildVesiclesAndCircle();
  void buildSagittalView();
  void buildCoronalView();

  QVector<kit::Path> m_sectors;    // 41
  QVector<kit::Path> m_locations;  // 15
  QVector<kit::Path> m_shapes;     // 79
};

}  // namespace psr
