#include "PSRMapGeometry.h"

#include "PSRSegment.h"

namespace psr {

const PSRMapGeometry& PSRMapGeometry::shared() {
  static const PSRMapGeometry geometry;
  return geometry;
}

PSRMapGeometry::PSRMapGeometry() {
  m_sectors.resize(kSectorCount);
  m_locations.resize(kLocationSegmentCount);
  m_shapes.resize(kShapeCount);
  buildAxialSections();
  buildVesiclesAndCircle();
  buildSagittalView();
  buildCoronalView();
}

PSRMapGeometry::SectorAttributes PSRMapGeometry::sectorAttributes(int number) {
  constexpr quint64 SV = PSRSegmentLevelSeminalVesicles, B = PSRSegmentLevelBase,
                    M = PSRSegmentLevelMid, A = PSRSegmentLevelApex, U = PSRSegmentLevelUrethra;
  constexpr quint64 L = PSRSegmentSideLeft, R = PSRSegmentSideRight;
  constexpr quint64 Ant = PSRSegmentAnterior, Post = PSRSegmentPosterior;
  constexpr quint64 ZAS = PSRZoneAnteriorStroma, ZC = PSRZoneCentral, ZP = PSRZonePeripheral,
                    ZT = PSRZoneTransition;
  static const SectorAttributes table[kSectorCount] = {
      {"CZ", B, R, Post, ZC},   {"PZpm", B, R, Post, ZP}, {"TZp", B, R, Post, ZT},
      {"TZa", B, R, Ant, ZT},   {"CZ", B, L, Post, ZC},   {"PZpm", B, L, Post, ZP},
      {"TZp", B, L, Post, ZT},  {"TZa", B, L, Ant, ZT},   {"PZpl", B, L, Post, ZP},
      {"PZa", B, L, Ant, ZP},   {"PZpl", B, R, Post, ZP}, {"PZa", B, R, Ant, ZP},
      {"AS", B, R, Ant, ZAS},   {"AS", B, L, Ant, ZAS},   {"PZpl", M, R, Post, ZP},
      {"PZpm", M, R, Post, ZP}, {"TZp", M, R, Post, ZT},  {"PZpl", M, L, Post, ZP},
      {"PZpm", M, L, Post, ZP}, {"TZp", M, L, Post, ZT},  {"TZa", M, R, Ant, ZT},
      {"TZa", M, L, Ant, ZT},   {"PZa", M, R, Ant, ZP},   {"PZa", M, L, Ant, ZP},
      {"AS", M, L, Ant, ZAS},   {"AS", M, R, Ant, ZAS},   {"TZa", A, R, Ant, ZT},
      {"TZa", A, L, Ant, ZT},   {"AS", A, L, Ant, ZAS},   {"AS", A, R, Ant, ZAS},
      {"PZpl", A, R, Post, ZP}, {"PZa", A, R, Ant, ZP},   {"PZa", A, L, Ant, ZP},
      {"PZpl", A, L, Post, ZP}, {"PZpm", A, R, Post, ZP}, {"TZp", A, R, Post, ZT},
      {"PZpm", A, L, Post, ZP}, {"TZp", A, L, Post, ZT},  {"SV", SV, R, 0, 0},
      {"SV", SV, L, 0, 0},      {"Urethra", U, 0, 0, 0},
  };
  return table[number - 1];
}

PSRMapGeometry::LocationAttributes PSRMapGeometry::locationAttributes(int number) {
  constexpr quint64 SV = PSRSegmentLevelSeminalVesicles, B = PSRSegmentLevelBase,
                    M = PSRSegmentLevelMid, A = PSRSegmentLevelApex;
  constexpr quint64 L = PSRSegmentSideLeft, R = PSRSegmentSideRight;
  constexpr quint64 Ant = PSRSegmentAnterior, Post = PSRSegmentPosterior;
  static const LocationAttributes table[kLocationSegmentCount] = {
      {B, R, 0, true},    {A, R, 0, true},     {M, R, 0, true},     {B, L, 0, true},
      {A, L, 0, true},    {M, L, 0, true},     {SV, R, 0, true},    {SV, L, 0, true},
      {SV, 0, 0, false},  {A, 0, Post, false}, {B, 0, Post, false}, {M, 0, Post, false},
      {A, 0, Ant, false}, {B, 0, Ant, false},  {M, 0, Ant, false},
  };
  return table[number - 1];
}

PSRMapGeometry::ShapeStyle PSRMapGeometry::shapeStyle(int n) {
  ShapeStyle s;
  // Fill roles.
  switch (n) {
    case 1:
    case 3:
    case 9:
    case 10:
    case 11:
    case 30:
    case 46:
    case 47:
      s.fill = FillTransition;
      break;
    case 5:
    case 8:
    case 12:
    case 14:
    case 29:
      s.fill = FillPeripheral;
      break;
    case 2:
    case 4:
    case 6:
    case 7:
    case 13:
    case 15:
    case 21:
    case 27:
      s.fill = FillUnknown;
      break;
    default:
      break;
  }
  // Stroke roles: the fill-only shapes have none; the location views' zone shapes are rimmed in
  // their own colour and their detail lines in the secondary colour.
  if (n == 15 || n == 21 || n == 29) {
    s.stroke = NoStroke;
  } else if (n == 30 || n == 46 || n == 47) {
    s.stroke = StrokeTransition;
  } else if ((n >= 31 && n <= 35) || (n >= 48 && n <= 71)) {
    s.stroke = StrokeSecondary;
  } else {
    s.stroke = StrokePrimary;
  }
  s.dashed = n == 37 || n == 38 || n == 39 || n == 78 || n == 79;
  s.round =
      (n >= 31 && n <= 35) || n == 46 || n == 47 || (n >= 52 && n <= 54) || (n >= 64 && n <= 66);
  return s;
}

}  // namespace psr
