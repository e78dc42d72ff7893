// Renders the coronary diagram for inspection: the tree, its labels and limits with a CAD-RADS
// title, and over it sample markers of every kind (numbered, selected, faded, outside, a
// hovered one) and both button rows with their hover labels. Writes into the output folder:
//   diagram.png   the whole design space at 3x
//   diagram.svg   the same as SVG
//   markers.png   the marker samples and button rows at 8x
//   region.png    with --region x,y,w,h (design units, lower-left corner): that part at 8x
//   coronary_diagram_render <output-folder> [--grid] [--region x,y,w,h]
// --grid adds a 10-unit grid and the outline vertices, for checking the drawing.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <memory>
#include <vector>

#include "CASRArtwork.h"
#include "CASRDiagramGeometry.h"
#include "CASRIndicatorButton.h"
#include "CASRIndicatorRepresentation.h"
#include "CASRLesion.h"
#include "CASRSegment.h"
#include "CASRStenosisButton.h"
#include "CASRStent.h"
#include "foundation/CommandLine.h"
#include "kit/testing/Rendering.h"

using namespace casr;

namespace {

const QSizeF kDesign(CASRDiagramGeometry::kDesignWidth, CASRDiagramGeometry::kDesignHeight);

void drawGrid(QPainter& p) {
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

// Sample findings on the tree, in the order the diagram draws them (stents first).
struct Samples {
  std::vector<std::unique_ptr<CASRIndicator>> indicators;
  std::vector<std::unique_ptr<CASRIndicatorButton>> indicatorButtons;
  std::vector<std::unique_ptr<CASRStenosisButton>> stenosisButtons;
};

Samples makeSamples(const QList<CASRSegment*>& segments) {
  Samples s;
  auto stent = CASRStent::stent();
  stent->setIndex(1);
  stent->setSegment(segments[6]);  // "7"
  s.indicators.push_back(std::move(stent));
  // One lesion of each grade, numbered, on segments 3, 6, 8, 12, 13 and 16.
  const int on[] = {3, 6, 8, 12, 13, 16};
  for (qint64 grade = 0; grade < CASRLesion::kStenosisCount; ++grade) {
    auto lesion = CASRLesion::lesionWithStenosis(grade);
    lesion->setIndex(int(grade) + 1);
    lesion->setSegment(segments[on[grade] - 1]);
    s.indicators.push_back(std::move(lesion));
  }
  // The lesion on "8" selected (its stenosis row shown above it), the one on "12" dragged off
  // (outside badge), the one on "13" hovered.
  s.indicators[3]->representation()->setSelected(true);
  s.indicators[4]->representation()->setOutside(true);
  s.indicators[5]->representation()->setMouseOver(true);
  for (qint64 grade = 0; grade < CASRLesion::kStenosisCount; ++grade) {
    s.indicatorButtons.push_back(
        CASRIndicatorButton::buttonWithIndicator(CASRLesion::lesionWithStenosis(grade)));
    s.stenosisButtons.push_back(CASRStenosisButton::buttonWithStenosis(grade));
  }
  s.indicatorButtons.push_back(CASRIndicatorButton::buttonWithIndicator(CASRStent::stent()));
  s.indicatorButtons[2]->setMouseOver(true);  // hover label of "50-69%"
  s.indicatorButtons[6]->setMouseOver(true);  // and of "Stent"
  s.indicatorButtons[4]->setEnabled(false);   // a faded one
  s.stenosisButtons[1]->setMouseOver(true);
  return s;
}

void drawSamples(QPainter& p, Samples& s) {
  const n2::Color highlight = n2::Color::rgba(0.2, 0.45, 0.9);
  for (auto& indicator : s.indicators) {
    CASRIndicatorRepresentation* marker = indicator->representation();
    if (marker->isAtDefaultPosition()) {
      const QRectF b = indicator->segment()->bounds();
      marker->drawAtPoint(p, QPointF(b.x() + (b.width() - 35) / 2, b.y() + (b.height() - 35) / 2),
                          highlight);
    } else {
      marker->draw(p, highlight);
    }
  }
  // The stenosis row over the selected lesion: 12-unit circles 2 apart, 5 above the marker.
  const QRectF f = s.indicators[3]->representation()->frame();
  double x = f.x() + f.width() / 2 - (6 * 12 + 5 * 2) / 2.0;
  for (auto& button : s.stenosisButtons) {
    button->drawInRect(p, QRectF(x, f.y() + f.height() + 5, 12, 12));
    x += 14;
  }
  // The indicator row, here in design units under the tree: 35-unit buttons 10 apart.
  x = (CASRDiagramGeometry::kDesignWidth - 305) / 2;
  for (auto& button : s.indicatorButtons) {
    button->drawInRect(p, QRectF(x, 5, 35, 35));
    x += button->frame().width() + 10;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A render tool: no window is shown, so it needs no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  n2::CommandLine commandLine(
      QStringLiteral("Renders the coronary diagram with sample markers for inspection: PNG, SVG "
                     "and a close-up of the markers."));
  const QCommandLineOption gridOption(QStringLiteral("grid"),
                                      QStringLiteral("Draws a grid of design units over it."));
  const QCommandLineOption regionOption(
      QStringLiteral("region"), QStringLiteral("Also renders this region at 8x (region.png)."),
      QStringLiteral("x,y,w,h"));
  commandLine.addOptions({gridOption, regionOption});
  QRectF region;
  const auto readRegion = [&]() -> std::optional<int> {
    if (!commandLine.isSet(regionOption)) return std::nullopt;
    const QStringList v = commandLine.value(regionOption).split(QLatin1Char(','));
    bool read = v.size() == 4;
    double numbers[4] = {};
    for (qsizetype i = 0; read && i < 4; ++i) numbers[i] = v[i].toDouble(&read);
    if (!read || numbers[2] <= 0 || numbers[3] <= 0)
      return commandLine.wrongUse(QStringLiteral("--region takes x,y,w,h, not \"%1\"")
                                      .arg(commandLine.value(regionOption)));
    region = QRectF(numbers[0], numbers[1], numbers[2], numbers[3]);
    return std::nullopt;
  };
  QString folder;
  if (const std::optional<int> ended =
          n2::readOutputFolder<QGuiApplication>(commandLine, argc, argv, &folder, readRegion))
    return *ended;
  QGuiApplication app(argc, argv);
  const QDir out(folder);
  const bool grid = commandLine.isSet(gridOption);
  QList<CASRSegment*> segments;
  CASRArtwork::createSegments(segments, &app);
  segments[5]->highlight();  // "6" tinted, as under a dragged marker
  Samples samples = makeSamples(segments);

  const auto draw = [&](QPainter& p) {
    CASRArtwork::drawDeco(p);
    CASRArtwork::drawSegments(p, segments);
    CASRArtwork::drawLimits(p);
    CASRArtwork::drawTitles(p, QStringLiteral("4A/S"));
    drawSamples(p, samples);
    if (grid) drawGrid(p);
  };
  bool ok = kit::testing::renderImage(kDesign, 3, Qt::white, draw)
                .save(out.filePath(QStringLiteral("diagram.png")));
  QFile svg(out.filePath(QStringLiteral("diagram.svg")));
  ok =
      ok && svg.open(QIODevice::WriteOnly) && svg.write(kit::testing::renderSvg(kDesign, draw)) > 0;
  ok = ok && kit::testing::renderRegion(QRectF(300, 0, 500, 240), 4, Qt::white, draw)
                 .save(out.filePath(QStringLiteral("markers.png")));

  if (!region.isEmpty())
    ok = ok && kit::testing::renderRegion(region, 8, Qt::white, draw)
                   .save(out.filePath(QStringLiteral("region.png")));
  if (!ok)
    std::fprintf(stderr, "coronary_diagram_render: could not write into %s\n",
                 qPrintable(out.absolutePath()));
  return ok ? 0 : 1;
}
