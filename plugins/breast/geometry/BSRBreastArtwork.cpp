/*
 * Builds and draws the two breast diagram views, oblique and craniocaudal, from the shared
 * BSRBreastGeometry. The create methods turn the geometry's segment data into BSRSegment objects
 * owned by the given parent. assignNipplePoints must run after them, giving each right or left
 * segment its view's nipple point. The draw methods stroke outlines and lines with one black pen
 * style and draw localized titles at fixed rectangles, each moved down a little by drawnRect.
 */
#include "BSRBreastArtwork.h"

#include <QPainter>
#include <QPen>

#include "BSRBreastGeometry.h"
#include "BSRBundle.h"
#include "BSRSegment.h"
#include "BSRText.h"

namespace bsr {

namespace {

// Used for every artwork pen in place of Qt's default of 2.
constexpr double kArtworkMiterLimit = 4;

// Black, the platform's default butt caps and miter joins, the artwork's miter limit.
QPen artworkPen(double width) {
  QPen pen(Qt::black, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  pen.setMiterLimit(kArtworkMiterLimit);
  return pen;
}

// Appends to the list without clearing it. The parent owns each new segment and deletes it.
void appendSegments(const QVector<BSRBreastGeometry::Segment>& data, QList<BSRSegment*>& segments,
                    QObject* parent) {
  for (const BSRBreastGeometry::Segment& s : data) {
    auto* segment = new BSRSegment(parent);
    segment->setPath(s.path.toPainterPath());
    segment->setMiterLimit(s.miterLimit);
    segment->setName(s.name);
    segment->setView(s.view);
    segment->setSide(s.side);
    segment->setAnteroposterior(s.anteroposterior);
    segments.append(segment);
  }
}

void drawTexts(QPainter& painter, const QVector<BSRBreastArtwork::TextPlacement>& placements) {
  // Bold placements get the 14-point bold face and the others the 12-point face; each text is
  // looked up by key and drawn left-aligned in its shifted rectangle.
  const QFont title = text::font(QStringLiteral("HelveticaNeue-Bold"), 14);
  const QFont label = text::font(QStringLiteral("HelveticaNeue"), 12);
  for (const BSRBreastArtwork::TextPlacement& t : placements) {
    text::draw(painter, reportLocalizedString(t.key), BSRBreastArtwork::drawnRect(t),
               t.bold ? title : label, n2::Color::white(0), Qt::AlignLeft);
  }
}

}  // namespace

void BSRBreastArtwork::createObliqueSegments(QList<BSRSegment*>& segments, QObject* parent) {
  appendSegments(BSRBreastGeometry::shared().obliqueSegments(), segments, parent);
}

void BSRBreastArtwork::createCraniocaudalSegments(QList<BSRSegment*>& segments, QObject* parent) {
  appendSegments(BSRBreastGeometry::shared().craniocaudalSegments(), segments, parent);
}

// Segments of any other side keep whatever nipple point they already had.
void BSRBreastArtwork::assignNipplePoints(const QList<BSRSegment*>& obliqueSegments,
                                          const QList<BSRSegment*>& craniocaudalSegments) {
  for (BSRSegment* s : obliqueSegments) {
    if (s->side() == BSRSegmentSideRight) {
      s->setNipplePoint(BSRBreastGeometry::obliqueRightNipplePoint());
    } else if (s->side() == BSRSegmentSideLeft) {
      s->setNipplePoint(BSRBreastGeometry::obliqueLeftNipplePoint());
    }
  }
  for (BSRSegment* s : craniocaudalSegments) {
    if (s->side() == BSRSegmentSideRight) {
      s->setNipplePoint(BSRBreastGeometry::craniocaudalRightNipplePoint());
    } else if (s->side() == BSRSegmentSideLeft) {
      s->setNipplePoint(BSRBreastGeometry::craniocaudalLeftNipplePoint());
    }
  }
}

void BSRBreastArtwork::drawObliqueDiagram(QPainter& painter) {
  const BSRBreastGeometry& g = BSRBreastGeometry::shared();
  // save and restore keep the caller's pen and brush; strokePath uses only the pen given to it.
  painter.save();
  painter.setBrush(Qt::NoBrush);
  painter.strokePath(g.obliqueOutline().toPainterPath(), artworkPen(1));
  painter.strokePath(g.obliqueCentreLine().toPainterPath(), artworkPen(1));
  QPen dashed = artworkPen(0.5);
  // 2, 2, 2, 2 design units from phase 0; Qt counts dashes in pen widths.
  dashed.setDashPattern({4, 4, 4, 4});
  dashed.setDashOffset(0);
  // Every pectoral line starts its dashes at the same phase.
  for (const kit::Path& line : g.pectoralLines()) {
    painter.strokePath(line.toPainterPath(), dashed);
  }
  painter.restore();
}

void BSRBreastArtwork::drawCraniocaudalDiagram(QPainter& painter) {
  const BSRBreastGeometry& g = BSRBreastGeometry::shared();
  // Centre line and outline use the same 1-unit pen as the oblique view.
  painter.save();
  painter.strokePath(g.craniocaudalCentreLine().toPainterPath(), artworkPen(1));
  painter.strokePath(g.craniocaudalOutline().toPainterPath(), artworkPen(1));
  painter.restore();
}

void BSRBreastArtwork::drawObliqueTitles(QPainter& painter) {
  drawTexts(painter, obliqueTitlePlacements());
}

void BSRBreastArtwork::drawCraniocaudalTitles(QPainter& painter) {
  drawTexts(painter, craniocaudalTitlePlacements());
}

const QVector<BSRBreastArtwork::TextPlacement>& BSRBreastArtwork::obliqueTitlePlacements() {
  // Built once on first use. Rectangles are x, y, width, height in design units; Left sits 223
  // units right of Right, and the craniocaudal set repeats this 400 units further on.
  static const QVector<TextPlacement> placements = {
      {QStringLiteral("Oblique"), {153, 334, 98, 28}, true},
      {QStringLiteral("Right"), {52, 304, 70, 28}, true},
      {QStringLiteral("Left"), {275, 304, 56, 28}, true},
      {QStringLiteral("Sup."), {52, 291, 48, 24}, false},
      {QStringLiteral("Sup."), {274, 291, 48, 24}, false},
      {QStringLiteral("Inf."), {52, 30.1, 48, 24}, false},
      {QStringLiteral("Inf."), {275, 30.1, 48, 24}, false},
  };
  return placements;
}

const QVector<BSRBreastArtwork::TextPlacement>& BSRBreastArtwork::craniocaudalTitlePlacements() {
  static const QVector<TextPlacement> placements = {
      {QStringLiteral("Craniocaudal"), {532, 334, 168, 28}, true},
      {QStringLiteral("Right"), {452, 304, 70, 28}, true},
      {QStringLiteral("Left"), {675, 304, 56, 28}, true},
      {QStringLiteral("Ext."), {452, 291, 48, 24}, false},
      {QStringLiteral("Ext."), {675, 291, 48, 24}, false},
      {QStringLiteral("Int."), {452, 30.1, 48, 24}, false},
      {QStringLiteral("Int."), {675, 30.1, 48, 24}, false},
  };
  return placements;
}

QRectF BSRBreastArtwork::drawnRect(const TextPlacement& placement) {
  // Bold titles move down 3 units and labels 4, so "Sup." at y 291 is drawn at y 295.
  return placement.rect.translated(0, placement.bold ? 3 : 4);
}

}  // namespace bsr
