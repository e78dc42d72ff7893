/*
 * Holds the prostate map's fixed outlines in three lists (sectors, location segments and artwork
 * shapes), plus the static tables giving each sector and location segment its report attributes
 * and each shape its fill, stroke, dash and round styling. Every lookup takes a 1-based number.
 * The constructor fills the lists through four build steps and then splits each outline to its
 * reference element counts. The object returned by shared() is therefore complete and constant
 * once built.
 */
#include "PSRMapGeometry.h"

#include "PSRSegment.h"

namespace psr {

namespace {

// Straight and curved elements of each outline in the reference drawing. The outlines are built
// from the shared edges and then split to these counts (kit::Path::withCounts): a piece of a split
// curve is part of the same cubic, so an edge that one outline holds in more pieces than its
// neighbour still runs along the same course, and an outline that already has its counts (the
// vesicles, the circle, segments 12 and 13) stays element for element as built.
struct ElementCounts {
  int lines, curves;
};
// Entry i holds the counts for sector i + 1, and the two tables below are indexed the same way.
constexpr ElementCounts kSectorCounts[PSRMapGeometry::kSectorCount] = {
    {2, 3},  {1, 1},  {6, 2},  {10, 20}, {1, 3},  {2, 1},  {3, 2},  {8, 19}, {5, 28},
    {7, 22}, {5, 28}, {6, 24}, {11, 41}, {7, 64}, {2, 2},  {13, 6}, {4, 5},  {5, 2},
    {10, 6}, {6, 6},  {4, 8},  {4, 8},   {4, 15}, {4, 14}, {3, 14}, {4, 15}, {3, 19},
    {3, 19}, {3, 8},  {6, 10}, {6, 3},   {4, 22}, {4, 22}, {6, 2},  {2, 14}, {4, 7},
    {2, 8},  {3, 4},  {0, 14}, {0, 14},  {0, 4},
};
constexpr ElementCounts kLocationCounts[PSRMapGeometry::kLocationSegmentCount] = {
    {1, 15}, {9, 4}, {8, 5}, {1, 15}, {9, 3}, {7, 6}, {2, 23}, {2, 24},
    {1, 19}, {2, 4}, {2, 7}, {3, 1},  {2, 2}, {2, 7}, {3, 3},
};
constexpr ElementCounts kShapeCounts[PSRMapGeometry::kShapeCount] = {
    {0, 11}, {2, 24}, {0, 11}, {0, 14}, {6, 34}, {4, 29}, {11, 7}, {6, 74}, {17, 26}, {0, 8},
    {0, 8},  {0, 16}, {4, 32}, {0, 45}, {0, 14}, {0, 14}, {0, 3},  {0, 3},  {0, 4},   {0, 3},
    {0, 14}, {0, 14}, {0, 3},  {0, 3},  {0, 4},  {0, 3},  {0, 4},  {0, 4},  {2, 19},  {0, 4},
    {2, 2},  {0, 4},  {3, 0},  {4, 0},  {4, 0},  {0, 23}, {1, 0},  {1, 0},  {1, 0},   {0, 5},
    {0, 4},  {0, 2},  {0, 7},  {1, 4},  {0, 25}, {0, 5},  {0, 5},  {0, 4},  {1, 4},   {2, 2},
    {1, 4},  {0, 1},  {0, 1},  {0, 1},  {0, 1},  {0, 1},  {0, 1},  {0, 1},  {0, 1},   {0, 4},
    {1, 4},  {2, 2},  {1, 4},  {0, 1},  {0, 1},  {0, 1},  {0, 1},  {0, 1},  {0, 1},   {0, 1},
    {0, 1},  {0, 21}, {1, 29}, {0, 2},  {0, 21}, {1, 29}, {0, 2},  {1, 0},  {1, 0},
};

}  // namespace

// A function-local static: the constructor runs once, on the first call, and every caller gets the
// same constant object.
const PSRMapGeometry& PSRMapGeometry::shared() {
  static const PSRMapGeometry geometry;
  return geometry;
}

PSRMapGeometry::PSRMapGeometry() {
  // The lists are sized first so the build steps can fill entries by index. The split to counts
  // runs after all four builds, so each outline is split as finally built.
  m_sectors.resize(kSectorCount);
  m_locations.resize(kLocationSegmentCount);
  m_shapes.resize(kShapeCount);
  buildAxialSections();
  buildVesiclesAndCircle();
  buildSagittalView();
  buildCoronalView();
  for (int i = 0; i < kSectorCount; ++i) {
    // withCounts returns a new outline, which replaces the built one in its slot.
    m_sectors[i] = m_sectors[i].withCounts(kSectorCounts[i].lines, kSectorCounts[i].curves);
  }
  for (int i = 0; i < kLocationSegmentCount; ++i) {
    m_locations[i] = m_locations[i].withCounts(kLocationCounts[i].lines, kLocationCounts[i].curves);
  }
  for (int i = 0; i < kShapeCount; ++i) {
    m_shapes[i] = m_shapes[i].withCounts(kShapeCounts[i].lines, kShapeCounts[i].curves);
  }
}

// number must be from 1 to kSectorCount, since table[number - 1] is read directly. Worked example:
// sectorAttributes(1) is CZ, base, right, posterior, central zone. Zero means no value: the
// vesicles have no half or zone, and the urethra has no side either.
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

// Entries 1-8 give a side and no half, 10-15 give a half and no side, and 9 gives neither; these
// are the zeros that createLocationSegments skips.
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

// Fill, stroke, dash and round are decided separately, so a shape can combine any of them, and
// shapes absent from the fill switch keep ShapeStyle's default fill. Worked example: 30 is
// transition-filled and transition-rimmed, 31 gets a secondary, round stroke, and 37 a primary,
// dashed one.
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
  // All five dashed shapes fall through to the primary stroke above.
  s.dashed = n == 37 || n == 38 || n == 39 || n == 78 || n == 79;
  // The round shapes are the secondary detail ranges 31-35, 52-54 and 64-66, plus the
  // transition-rimmed 46 and 47.
  s.round =
      (n >= 31 && n <= 35) || n == 46 || n == 47 || (n >= 52 && n <= 54) || (n >= 64 && n <= 66);
  return s;
}

}  // namespace psr
