// Renders the coronary diagram for inspection: the tree, its labels and limits, with a
// CAD-RADS title. Writes diagram.png (3x) and diagram.svg into the output folder.
//   coronary_diagram_render <output-folder> [--grid]
// --grid adds a 10-unit grid and the outline vertices, for checking the drawing;
// --region x,y,w,h (design units, lower-left corner) also writes region.png of that part at 8x.

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>

#include "CASRArtwork.h"
#include "CASRDiagramGeometry.h"
#include "CASRSegment.h"

using namespace casr;

namespace {

void drawDiagram(QPainter& p, const QList<CASRSegment*>& segments, bool grid) {
  CASRArtwork::drawDeco(p);
  CASRArtwork::drawSegments(p, segments);
  CASRArtwork::drawLimits(p);
  CASRArtwork::drawTitles(p, QStringLiteral("4A"));
  if (!grid) return;
  p.save();
  for (int x = 0; x <= 920; x += 10) {
    p.setPen(QPen(QColor(0, 0, 255, x % 50 == 0 ? 90 : 30), 0));
    p.drawLine(QPointF(x, 0), QPointF(x, 508));
  }
  for (int y = 0; y <= 508; y += 10) {
    p.setPen(QPen(QColor(0, 0, 255, y % 50 == 0 ? 90 : 30), 0));
    p.drawLine(QPointF(0, y), QPointF(921, y));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::red);
  const CASRDiagramGeometry& g = CASRDiagramGeometry::shared();
  for (int n = 1; n <= CASRDiagramGeometry::kSegmentCount; ++n) {
    for (const kit::Path::Element& e : g.segment(n).elements()) {
      if (e.kind != kit::Path::Close) p.drawEllipse(e.p, 0.6, 0.6);
    }
  }
  p.restore();
}

}  // namespace

int main(int argc, char** argv) {
  // A render tool: no window is shown, so it needs no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: coronary_diagram_render <output-folder> [--grid]\n");
    return 2;
  }
  const QDir out(args.at(1));
  QDir().mkpath(out.absolutePath());
  const bool grid = args.contains(QStringLiteral("--grid"));
  QList<CASRSegment*> segments;
  CASRArtwork::createSegments(segments, &app);

  const double scale = 3;
  QImage image(int(921 * scale), int(508 * scale), QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(0, 508 * scale);
    p.scale(scale, -scale);
    drawDiagram(p, segments, grid);
  }
  image.save(out.filePath(QStringLiteral("diagram.png")));

  const int regionArg = int(args.indexOf(QStringLiteral("--region")));
  if (regionArg > 0 && regionArg + 1 < args.size()) {
    const QStringList v = args.at(regionArg + 1).split(QLatin1Char(','));
    if (v.size() == 4) {
      const QRectF r(v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble());
      const double s = 8;
      QImage part(int(r.width() * s), int(r.height() * s), QImage::Format_ARGB32);
      part.fill(Qt::white);
      QPainter p(&part);
      p.setRenderHint(QPainter::Antialiasing);
      p.translate(-r.left() * s, r.bottom() * s);
      p.scale(s, -s);
      drawDiagram(p, segments, grid);
      p.end();
      part.save(out.filePath(QStringLiteral("region.png")));
    }
  }

  QSvgGenerator svg;
  svg.setFileName(out.filePath(QStringLiteral("diagram.svg")));
  svg.setSize(QSize(921, 508));
  svg.setViewBox(QRectF(0, 0, 921, 508));
  svg.setResolution(72);
  {
    QPainter p(&svg);
    p.translate(0, 508);
    p.scale(1, -1);
    drawDiagram(p, segments, false);
  }
  return 0;
}
