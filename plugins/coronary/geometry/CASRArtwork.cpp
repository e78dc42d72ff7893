#include "CASRArtwork.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

#include "CASRDiagramGeometry.h"
#include "CASRFonts.h"
#include "CASRSegment.h"
#include "CASRTextDrawing.h"

namespace casr {

namespace {

// The platform's default stroke: butt caps, miter joins, miter limit 10.
QPen platformPen(const n2::Color& color, double width) {
  QPen pen(color.toQColor(), width);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  pen.setMiterLimit(10);
  return pen;
}

}  // namespace

void CASRArtwork::createSegments(QList<CASRSegment*>& segments, QObject* parent) {
  const CASRDiagramGeometry& geometry = CASRDiagramGeometry::shared();
  for (int n = 1; n <= CASRDiagramGeometry::kSegmentCount; ++n) {
    auto* segment = new CASRSegment(parent);
    segment->setPath(geometry.segment(n).toPainterPath());
    segment->setName(QString::number(n));
    segments.append(segment);
  }
}

void CASRArtwork::drawDeco(QPainter& painter) {
  const CASRDiagramGeometry& geometry = CASRDiagramGeometry::shared();
  const QBrush fill(decorationColor().toQColor());
  painter.save();
  for (int n = 1; n <= CASRDiagramGeometry::kDecorationCount; ++n) {
    painter.fillPath(geometry.decoration(n).toPainterPath(), fill);
  }
  painter.restore();
}

void CASRArtwork::drawSegments(QPainter& painter, const QList<CASRSegment*>& segments) {
  const QPen outline = platformPen(segmentStrokeColor(), 1.0);
  const QBrush white(Qt::white);
  painter.save();
  for (const CASRSegment* segment : segments) {
    QPainterPath path = segment->path();
    path.setFillRule(Qt::WindingFill);
    painter.fillPath(path, white);
    painter.strokePath(path, outline);
    if (segment->state() == CASRSegmentStateHighlighted) {
      painter.fillPath(path, QBrush(segment->backgroundColor().toQColor()));
    }
  }
  painter.restore();
}

void CASRArtwork::drawLimits(QPainter& painter) {
  const CASRDiagramGeometry& geometry = CASRDiagramGeometry::shared();
  const QPen pen = platformPen(limitColor(), limitLineWidth());
  painter.save();
  for (int n = 1; n <= CASRDiagramGeometry::kLimitCount; ++n) {
    painter.strokePath(geometry.limit(n).toPainterPath(), pen);
  }
  painter.restore();
}

QString CASRArtwork::titleText(const QString& cadrads) {
  return QStringLiteral("CAD-RADS ") + cadrads;
}

namespace {

// The width the title's text takes on one line at `size` design units.
double titleWidth(const QString& text, double size) {
  const QFont font = CASRFont(QStringLiteral("HelveticaNeue-Bold"), size);
  return QFontMetricsF(font).horizontalAdvance(text);
}

// The width the title may take: its rectangle's, less a little for the devices whose text
// layout rounds differently from the measure's.
double titleRoom() {
  const CASRDiagramGeometry::TextRow& row =
      CASRDiagramGeometry::textRows()[CASRDiagramGeometry::kTitleRow - 1];
  return row.rect.width() * 0.98;
}

}  // namespace

double CASRArtwork::titleFontSize(const QString& cadrads) {
  const QString text = titleText(cadrads);
  const double room = titleRoom();
  const double full = titleWidth(text, kTitleFontSize);
  if (full <= room) return kTitleFontSize;
  // Widths follow the size (unhinted type); a quarter unit at a time finds the rounding's last.
  double size = std::floor(kTitleFontSize * room / full * 4) / 4;
  while (size > kTitleMinimumFontSize && titleWidth(text, size) > room) size -= 0.25;
  return std::max(size, kTitleMinimumFontSize);
}

bool CASRArtwork::titleFits(const QString& cadrads) {
  return titleWidth(titleText(cadrads), kTitleMinimumFontSize) <= titleRoom();
}

void CASRArtwork::drawTitles(QPainter& painter, const QString& cadrads) {
  const QVector<CASRDiagramGeometry::TextRow>& rows = CASRDiagramGeometry::textRows();
  for (int i = 0; i < rows.size(); ++i) {
    const CASRDiagramGeometry::TextRow& row = rows[i];
    CASRTextAttributes attributes;
    attributes.fontName = QStringLiteral("HelveticaNeue-Bold");
    attributes.fontSize = row.fontSize;
    attributes.color = n2::Color::rgba(0, 0, 0, 1);
    attributes.alignment = Qt::AlignLeft;
    QString text = row.text;
    if (i + 1 == CASRDiagramGeometry::kTitleRow) {
      if (cadrads.isEmpty()) continue;
      text = titleText(cadrads);
      attributes.fontSize = titleFontSize(cadrads);
    }
    CASRDrawText(painter, text, CASRDiagramGeometry::drawnRect(row), attributes);
  }
}

}  // namespace casr
