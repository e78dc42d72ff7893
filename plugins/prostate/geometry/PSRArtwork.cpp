/*
 * Builds the prostate map's segment objects from the shared geometry and paints its fixed parts:
 * zone fills, outlines, titles and sector labels. Segment building and shape painting both walk
 * PSRMapGeometry by 1-based number, taking outlines from shared() and roles from its static
 * attribute tables, while the colours come from the PSRMapColors passed to each call. All text
 * goes through drawText, which flips the y-up design space so glyphs read upright. Placements are
 * fixed tables built once, and fitLabel moves or shrinks a translated label within room measured
 * once from the sector outlines.
 */
#include "PSRArtwork.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPair>
#include <QPen>
#include <algorithm>

#include "PSRBundle.h"
#include "PSRMapGeometry.h"
#include "PSRSegment.h"
#include "kit/DiagramFonts.h"

namespace psr {

namespace {

// Stroke width in design units, and also the unit Qt measures dash lengths in, so the dash pattern
// below is divided by it.
constexpr double kLineWidth = 0.5;
constexpr double kMiterLimit = 10;  // the platform default; no shape sets its own
const QString& kFontName = kit::kDiagramFontFamily;

// NoFill, and any role not listed, falls through to the clear colour; drawDiagramShapes skips
// NoFill shapes before asking.
n2::Color fillColor(PSRMapGeometry::FillRole role, const PSRMapColors& c) {
  switch (role) {
    case PSRMapGeometry::FillTransition:
      return c.transitionZoneSegmentColor;
    case PSRMapGeometry::FillPeripheral:
      return c.peripheralZoneSegmentColor;
    case PSRMapGeometry::FillUnknown:
      return c.unknownZoneSegmentColor;
    case PSRMapGeometry::NoFill:
      break;
  }
  return n2::Color::clear();
}

// StrokeTransition reuses the transition fill colour, so those shapes are rimmed in their own fill
// colour.
n2::Color strokeColor(PSRMapGeometry::StrokeRole role, const PSRMapColors& c) {
  switch (role) {
    case PSRMapGeometry::StrokePrimary:
      return c.primaryStrokeColor;
    case PSRMapGeometry::StrokeSecondary:
      return c.secondaryStrokeColor;
    case PSRMapGeometry::StrokeTransition:
      return c.transitionZoneSegmentColor;
    case PSRMapGeometry::NoStroke:
      break;
  }
  return n2::Color::clear();
}

}  // namespace

// Sector n becomes the nth segment appended by this call, so its position after any existing
// entries is n - 1. The name is translated once here, at construction, while the key stays
// untranslated.
void PSRArtwork::create36Segments(QList<PSRSegment*>& segments, QObject* parent) {
  const PSRMapGeometry& geometry = PSRMapGeometry::shared();
  for (int n = 1; n <= PSRMapGeometry::kSectorCount; ++n) {
    const PSRMapGeometry::SectorAttributes a = PSRMapGeometry::sectorAttributes(n);
    auto* segment = new PSRSegment(parent);
    segment->setPath(geometry.sector(n).toPainterPath());
    segment->setName(reportLocalizedString(a.key));
    segment->setKey(a.key);
    segment->setLevel(a.level);
    segment->setSide(a.side);
    segment->setAnteroposterior(a.anteroposterior);
    segment->setZone(a.zone);
    segments.append(segment);
  }
}

// These segments get no name, key or zone; a zero side or half in the table leaves the segment's
// own default instead of setting zero.
void PSRArtwork::createLocationSegments(QList<PSRSegment*>& segmentsLocation, QObject* parent) {
  const PSRMapGeometry& geometry = PSRMapGeometry::shared();
  for (int n = 1; n <= PSRMapGeometry::kLocationSegmentCount; ++n) {
    const PSRMapGeometry::LocationAttributes a = PSRMapGeometry::locationAttributes(n);
    auto* segment = new PSRSegment(parent);
    segment->setPath(geometry.locationSegment(n).toPainterPath());
    segment->setLevel(a.level);
    if (a.side != 0) segment->setSide(a.side);
    if (a.anteroposterior != 0) segment->setAnteroposterior(a.anteroposterior);
    segmentsLocation.append(segment);
  }
}

void PSRArtwork::drawDiagram(QPainter& painter, const PSRMapColors& colors, bool strokes,
                             bool fill) {
  drawDiagramShapes(painter, colors, strokes, fill, 1, PSRMapGeometry::kShapeCount);
}

// Returns before save() when neither pass is wanted, so the painter is untouched. The range is
// clamped to 1..kShapeCount, and if first ends up greater than last nothing is painted. Each path
// is rebuilt from the geometry on every call.
void PSRArtwork::drawDiagramShapes(QPainter& painter, const PSRMapColors& colors, bool strokes,
                                   bool fill, int first, int last) {
  if (!strokes && !fill) return;
  const PSRMapGeometry& geometry = PSRMapGeometry::shared();
  painter.save();
  for (int n = std::max(first, 1); n <= std::min(last, PSRMapGeometry::kShapeCount); ++n) {
    const PSRMapGeometry::ShapeStyle style = PSRMapGeometry::shapeStyle(n);
    // A shape is painted only in the passes it has a role for: with both flags true, a NoFill
    // shape is still stroked.
    const bool filled = fill && style.fill != PSRMapGeometry::NoFill;
    const bool stroked = strokes && style.stroke != PSRMapGeometry::NoStroke;
    if (!filled && !stroked) continue;
    const QPainterPath path = geometry.shape(n).toPainterPath();
    // Fill goes first so the same shape's outline lies on top of it.
    if (filled) painter.fillPath(path, fillColor(style.fill, colors).toQColor());
    if (stroked) {
      QPen pen(strokeColor(style.stroke, colors).toQColor(), kLineWidth);
      // Non-round shapes use a flat cap and a miter join limited by kMiterLimit.
      pen.setCapStyle(style.round ? Qt::RoundCap : Qt::FlatCap);
      pen.setJoinStyle(style.round ? Qt::RoundJoin : Qt::MiterJoin);
      pen.setMiterLimit(kMiterLimit);
      if (style.dashed) {
        // 2, 2, 2, 2 design units; Qt counts dashes in pen widths.
        const double unit = 2 / kLineWidth;
        // With kLineWidth 0.5, unit is 2 / 0.5 = 4 pen widths, that is 2 design units for each
        // dash and each gap.
        pen.setDashPattern({unit, unit, unit, unit});
        pen.setDashOffset(0);
      }
      painter.strokePath(path, pen);
    }
  }
  painter.restore();
}

void PSRArtwork::installFontSubstitutions() {
  kit::installFontSubstitutions();
}

// Every font here comes through this method, so the family and the design-unit size are set in one
// place.
PSRArtwork::TextAttributes PSRArtwork::titleFontAttributes(const QString& fontName, int size,
                                                           const n2::Color& color,
                                                           Qt::Alignment alignment) {
  return {kit::diagramFont(fontName, size), color, alignment};
}

PSRArtwork::TextAttributes PSRArtwork::diagramTitleFontAttributes(const PSRMapColors& colors) {
  return diagramTitleFontAttributesWithAlignment(colors, Qt::AlignHCenter);
}

PSRArtwork::TextAttributes PSRArtwork::diagramTitleFontAttributesWithAlignment(
    const PSRMapColors& colors, Qt::Alignment alignment) {
  return titleFontAttributes(kFontName, 7, colors.segmentTitleFontColor, alignment);
}

// Labels are size 5, or size 3 for the small ones, both left-aligned in the label colour, while
// titles are size 7.
PSRArtwork::TextAttributes PSRArtwork::segmentsTitleFontAttributes(const PSRMapColors& colors) {
  return titleFontAttributes(kFontName, 5, colors.segmentFontColor, Qt::AlignLeft);
}

PSRArtwork::TextAttributes PSRArtwork::segmentsSmallTitleFontAttributes(
    const PSRMapColors& colors) {
  return titleFontAttributes(kFontName, 3, colors.segmentFontColor, Qt::AlignLeft);
}

// Rows give x, y as the lower-left corner in y-up units. Worked example: R at 41.5, width 7.61,
// inset -3 spans 38.5 to 52.11 (width 13.61) with y moved to 11.83, and SV, with inset 0, only
// moves up.
const QVector<PSRArtwork::TextPlacement>& PSRArtwork::titlePlacements() {
  // Base rectangles widened by their inset on both sides, then moved up by 3.
  struct Row {
    const char* key;
    double x, y, w, h, inset;
    bool left;
  };
  static const Row rows[] = {
      {"R", 41.5, 8.83, 7.61, 15.22, -3, false},
      {"L", 109, 8.58, 7.61, 15.22, -3, false},
      {"R", 153.17, 8.83, 7.61, 15.22, -3, false},
      {"L", 220.67, 8.58, 7.61, 15.22, -3, false},
      {"A", 153.17, 152.83, 7.61, 15.22, -3, false},
      {"P", 220.67, 152.58, 7.61, 15.22, -3, false},
      {"SV", 11, 252, 17, 15, 0, true},
      {"base", 8, 204, 17, 15, -8, false},
      {"mid", 8, 123, 17, 15, -3, false},
      {"apex", 8, 53, 17, 15, -8, false},
  };
  // Built on the first call and then shared, so later calls and drawing threads only read it.
  static const QVector<TextPlacement> placements = [] {
    QVector<TextPlacement> v;
    for (const Row& r : rows) {
      const QRectF rect =
          QRectF(r.x, r.y, r.w, r.h).adjusted(r.inset, 0, -r.inset, 0).translated(0, 3);
      v.append({r.key, rect, 7, r.left ? Qt::AlignLeft : Qt::AlignHCenter});
    }
    return v;
  }();
  return placements;
}

// Every label is 10 units tall, so its top edge is y + 10. Keys come in consecutive left/right
// pairs, and this order is the index used by fitLabel and labelRooms.
const QVector<PSRArtwork::TextPlacement>& PSRArtwork::labelPlacements() {
  // Drawn rectangles: the base rectangles moved up by 1.
  struct Row {
    const char* key;
    double x, y, w;
    int size;
  };
  static const Row rows[] = {
      {"AS", 68.33, 233.67, 10, 5}, {"AS", 80, 233.67, 10, 5},    {"TZa", 56, 215, 10, 5},
      {"TZa", 90, 215, 10, 5},      {"PZa", 36, 208, 10, 5},      {"PZa", 111, 208, 10, 5},
      {"PZpl", 38, 186, 10.5, 5},   {"PZpl", 107, 186, 10.5, 5},  {"PZpm", 57, 174, 10.5, 3},
      {"PZpm", 91, 174, 10.5, 3},   {"CZ", 63.25, 184.67, 10, 5}, {"CZ", 82.92, 184.67, 10, 5},
      {"TZp", 59, 198, 10, 5},      {"TZp", 87, 198, 10, 5},      {"AS", 68, 151.33, 10, 5},
      {"AS", 80.33, 151.33, 10, 5}, {"TZa", 56, 133, 10, 5},      {"TZa", 90, 133, 10, 5},
      {"PZa", 35, 127, 10, 5},      {"PZa", 112, 127, 10, 5},     {"PZpl", 35, 109, 10.5, 5},
      {"PZpl", 111, 109, 10.5, 5},  {"PZpm", 58, 99, 14, 5},      {"PZpm", 85, 99, 14, 5},
      {"TZp", 55, 115, 10, 5},      {"TZp", 92, 115, 10, 5},      {"AS", 70, 76.33, 10, 5},
      {"AS", 79, 76.33, 10, 5},     {"TZa", 62, 65, 10, 5},       {"TZa", 83, 65, 10, 5},
      {"TZp", 61, 55, 10, 5},       {"TZp", 85, 55, 10, 5},       {"PZa", 49, 66, 10, 5},
      {"PZa", 98, 66, 10, 5},       {"PZpl", 47, 43, 10.5, 5},    {"PZpl", 98, 43, 10.5, 5},
      {"PZpm", 63, 37, 14, 5},      {"PZpm", 80, 37, 14, 5},
  };
  static const QVector<TextPlacement> placements = [] {
    QVector<TextPlacement> v;
    for (const Row& r : rows) v.append({r.key, QRectF(r.x, r.y, r.w, 10), r.size, Qt::AlignLeft});
    return v;
  }();
  return placements;
}

// In y-up space the rectangle's top is rect.bottom(). Moving the origin there and flipping y gives
// a y-down box whose top is that edge, so Qt's top-aligned, wrapped layout runs down inside the
// rectangle. The clip intersects any existing clip, and restore() undoes the clip, transform, font
// and pen.
void PSRArtwork::drawText(QPainter& painter, const QString& text, const QRectF& rect,
                          const TextAttributes& attributes) {
  painter.save();
  painter.setClipRect(rect, Qt::IntersectClip);
  // The design space is y-up; text is laid out y-down from the rectangle's top edge.
  painter.translate(rect.left(), rect.bottom());
  painter.scale(1, -1);
  painter.setFont(attributes.font);
  painter.setPen(attributes.color.toQColor());
  painter.drawText(QRectF(0, 0, rect.width(), rect.height()),
                   int(attributes.alignment | Qt::AlignTop) | Qt::TextWordWrap, text);
  painter.restore();
}

void PSRArtwork::drawTitles(QPainter& painter, const PSRMapColors& colors) {
  // The table is found once for all the titles (finding it reads the settings).
  const n2::Bundle table = reportLanguageBundle();
  for (const TextPlacement& t : titlePlacements()) {
    const TextAttributes attributes =
        t.alignment == Qt::AlignLeft
            ? diagramTitleFontAttributesWithAlignment(colors, Qt::AlignLeft)
            : diagramTitleFontAttributes(colors);
    drawText(painter, table.localizedString(t.key), t.rect, attributes);
  }
}

namespace {

// The axial sections' midline (the map's sections mirror about 77.58 to 77.75).
constexpr double kMidline = 77.7;
// What a label keeps clear of its sector's outline.
constexpr double kLabelPadding = 0.5;
// The least a label is made smaller to fit its sector: three fifths, the size of the smallest
// labels.
constexpr double kLeastLabelScale = 0.6;

// The room of each sector label, by placement: where the sector (the one holding the
// placement's centre) is both at the middle of the label's letters and at their foot (their tops
// may touch a curved outline, as the English names' do).
const QVector<QPair<double, double>>& labelRooms() {
  // Worked example: TZa at y 215, size 5, has its top at 225, so the strips cut at about 222.25
  // and 220.5. A placement whose centre lies in no sector keeps its own edges as room, and only
  // the first sector containing the centre is measured.
  static const QVector<QPair<double, double>> rooms = [] {
    QVector<QPair<double, double>> v;
    const PSRMapGeometry& geometry = PSRMapGeometry::shared();
    for (const PSRArtwork::TextPlacement& t : PSRArtwork::labelPlacements()) {
      QPair<double, double> room(t.rect.left(), t.rect.right());
      for (int n = 1; n <= PSRMapGeometry::kSectorCount; ++n) {
        const QPainterPath sector = geometry.sector(n).toPainterPath();
        if (!sector.contains(t.rect.center())) continue;
        room = {-1e9, 1e9};
        // The line's middle and its baseline, in type sizes under its top.
        for (const double depth : {0.55, 0.9}) {
          QPainterPath line;
          line.addRect(QRectF(0, t.rect.bottom() - depth * t.fontSize - 0.01, 1000, 0.02));
          const QRectF across = sector.intersected(line).boundingRect();
          // A strip that misses the sector leaves the bounds alone; if both miss, the room stays
          // effectively unlimited.
          if (across.isEmpty()) continue;
          room.first = std::max(room.first, across.left() + kLabelPadding);
          room.second = std::min(room.second, across.right() - kLabelPadding);
        }
        break;
      }
      v.append(room);
    }
    return v;
  }();
  return rooms;
}

}  // namespace

// A left label keeps its right end at left + English width and grows toward least; a right one
// keeps its left edge and grows toward most. The scale is room / wide, never below
// kLeastLabelScale. Worked example: left at 36, English 20, text 30, least 30 gives room 26, scale
// 0.867 and a rectangle from 30 to 56.
PSRArtwork::LabelFit PSRArtwork::fitLabel(int index, const QString& text, const QFont& font) {
  const TextPlacement& placement = labelPlacements().at(index);
  // The placements fit the English names, which are the keys.
  LabelFit fit{placement.rect, 1};
  if (text == placement.key) return fit;
  const QFontMetricsF metrics(font);
  const double wide = metrics.horizontalAdvance(text);
  const double english = metrics.horizontalAdvance(placement.key);
  if (wide <= english) return fit;
  // A longer name grows away from the midline: a name left of it ends where the English name
  // ends, one right of it starts where the English name starts; where its sector has not the room
  // under its line, it is made smaller. It neither crosses the midline nor is cut.
  const auto [least, most] = labelRooms().at(index);
  const bool left = placement.rect.center().x() < kMidline;
  const double room = left ? placement.rect.left() + english - least : most - placement.rect.left();
  if (wide > room) fit.scale = std::max(kLeastLabelScale, room / wide);
  const double drawn = wide * fit.scale;
  if (left) {
    fit.rect.setLeft(placement.rect.left() + english - drawn);
    fit.rect.setWidth(std::max(drawn, english));
  } else {
    // Right labels only widen, never narrowing below the placement.
    fit.rect.setWidth(std::max(placement.rect.width(), drawn));
  }
  return fit;
}

void PSRArtwork::drawSegmentsTitles(QPainter& painter, const PSRMapColors& colors) {
  const n2::Bundle table = reportLanguageBundle();
  for (const TextPlacement& t : labelPlacements()) {
    const TextAttributes attributes = t.fontSize == 3 ? segmentsSmallTitleFontAttributes(colors)
                                                      : segmentsTitleFontAttributes(colors);
    const QString text = table.localizedString(t.key);
    // The index is recovered from the element's address, which holds because labelPlacements()
    // always returns the same static vector.
    const LabelFit fit = fitLabel(int(&t - labelPlacements().data()), text, attributes.font);
    if (fit.scale == 1) {
      drawText(painter, text, fit.rect, attributes);
      continue;
    }
    // Made smaller about its top left corner (y-up: the rectangle's left and top edges).
    painter.save();
    const QPointF corner(fit.rect.left(), fit.rect.bottom());
    painter.translate(corner);
    painter.scale(fit.scale, fit.scale);
    painter.translate(-corner);
    // fit.rect is the drawn size, so dividing it by the scale gives the unscaled layout box.
    // Worked example: width 26 at scale 0.867 lays out 30 wide, which is the text's natural width.
    const QSizeF size = fit.rect.size() / fit.scale;
    drawText(painter, text, QRectF(QPointF(corner.x(), corner.y() - size.height()), size),
             attributes);
    painter.restore();
  }
}

}  // namespace psr
