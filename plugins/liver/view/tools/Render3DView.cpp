// Renders the 3D liver segment view for inspection, through the view itself: at full strength
// (no highlight) and with each highlight index 1 to 9, at four times the design size on white,
// and the PDF that the view's copy puts on the clipboard.
//
//   liver_3d_view_render <output-folder> [--marks] [--region x y w h scale]
//
// Besides, liver-3d-vessels.png shows the vessels alone (no segment drawn over them).
//
// --marks adds a picture with every vertex of the segment and vessel outlines marked (segments
// in red, vessels in blue), for checking the outlines against their tables; --region adds a
// close-up of that part of the design space (lower-left corner, size) at that scale, marked.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>

#include "LSR3DDiagramView.h"
#include "LSR3DGeometry.h"
#include "foundation/CommandLine.h"

namespace {

constexpr int kScale = 4;

QImage onWhite(const QImage& image) {
  QImage out(image.size(), QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter p(&out);
  p.drawImage(0, 0, image);
  return out;
}

// Marks the vertices on an image of the design region `region` at `scale`.
void markVertices(QImage& image, const QRectF& region, double scale) {
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(0, image.height());
  p.scale(scale, -scale);
  p.translate(-region.left(), -region.top());
  p.setPen(Qt::NoPen);
  auto mark = [&](const kit::Path& path, const QColor& color, double r) {
    p.setBrush(color);
    r *= 4 / scale;
    p.drawEllipse(path.start(), r, r);
    for (const kit::Path::Element& e : path.elements()) {
      if (e.kind != kit::Path::Close) p.drawEllipse(e.p, r, r);
    }
  };
  const lsr::LSR3DGeometry& g = lsr::LSR3DGeometry::shared();
  for (const lsr::LSR3DGeometry::VesselPath& v : g.vessels()) mark(v.path, QColor(0, 0, 200), 0.4);
  for (const lsr::LSR3DGeometry::Segment& s : g.segments()) {
    for (const lsr::LSR3DGeometry::SegmentPath& sp : s.paths) mark(sp.path, Qt::red, 0.5);
  }
}

// The view with the nine members left out.
class VesselsOnly : public lsr::LSR3DDiagramView {
 public:
  void drawSegment1Highlighted(QPainter&, bool) override {}
  void drawSegment2Highlighted(QPainter&, bool) override {}
  void drawSegment3Highlighted(QPainter&, bool) override {}
  void drawSegment4aHighlighted(QPainter&, bool) override {}
  void drawSegment4bHighlighted(QPainter&, bool) override {}
  void drawSegment5Highlighted(QPainter&, bool) override {}
  void drawSegment6Highlighted(QPainter&, bool) override {}
  void drawSegment7Highlighted(QPainter&, bool) override {}
  void drawSegment8Highlighted(QPainter&, bool) override {}
};

}  // namespace

int main(int argc, char** argv) {
  n2::CommandLine commandLine(
      QStringLiteral("Renders the 3D liver view for inspection: whole, with each segment "
                     "highlighted, its vessels alone, and as the PDF of a copy."));
  const QCommandLineOption marksOption(
      QStringLiteral("marks"), QStringLiteral("Also the vertices marked (liver-3d-marks.png)."));
  const QCommandLineOption regionOption(
      QStringLiteral("region"),
      QStringLiteral(
          "Also this region of the design at SCALE, vertices marked (liver-3d-region.png)."),
      QStringLiteral("x,y,w,h,SCALE"));
  commandLine.addOptions({marksOption, regionOption});
  QRectF region;
  double regionScale = 0;
  const auto readRegion = [&]() -> std::optional<int> {
    if (!commandLine.isSet(regionOption)) return std::nullopt;
    const QStringList v = commandLine.value(regionOption).split(QLatin1Char(','));
    bool read = v.size() == 5;
    double numbers[5] = {};
    for (qsizetype i = 0; read && i < 5; ++i) numbers[i] = v[i].toDouble(&read);
    if (!read || numbers[2] <= 0 || numbers[3] <= 0 || numbers[4] <= 0)
      return commandLine.wrongUse(QStringLiteral("--region takes x,y,w,h,SCALE, not \"%1\"")
                                      .arg(commandLine.value(regionOption)));
    region = QRectF(numbers[0], numbers[1], numbers[2], numbers[3]);
    regionScale = numbers[4];
    return std::nullopt;
  };
  QString folder;
  if (const std::optional<int> ended =
          n2::readOutputFolder<QApplication>(commandLine, argc, argv, &folder, readRegion))
    return *ended;
  const bool marks = commandLine.isSet(marksOption);
  QApplication app(argc, argv);

  lsr::LSR3DDiagramView view;
  view.resize(int(lsr::LSR3DGeometry::kDesignWidth) * kScale,
              int(lsr::LSR3DGeometry::kDesignHeight) * kScale);
  for (int index = 0; index <= lsr::LSR3DGeometry::kSegmentCount; ++index) {
    view.setHighlightedSegment(index);
    QImage image = onWhite(view.image());
    if (index == 0 && marks) {
      QImage marked = image;
      markVertices(marked, QRectF(0, 0, 794, 500), kScale);
      marked.save(folder + QStringLiteral("/liver-3d-marks.png"));
    }
    const QString name = index == 0 ? QStringLiteral("liver-3d-full.png")
                                    : QStringLiteral("liver-3d-highlight-%1.png").arg(index);
    if (!image.save(folder + QLatin1Char('/') + name)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
      return 1;
    }
  }
  view.setHighlightedSegment(0);
  {
    VesselsOnly vessels;
    vessels.resize(view.size());
    onWhite(vessels.image()).save(folder + QStringLiteral("/liver-3d-vessels.png"));
  }
  if (regionScale > 0) {
    lsr::LSR3DDiagramView close;
    close.resize(int(794 * regionScale), int(500 * regionScale));
    const QImage whole = onWhite(close.image());
    const QRect crop(int(region.left() * regionScale),
                     int((500 - region.top() - region.height()) * regionScale),
                     int(region.width() * regionScale), int(region.height() * regionScale));
    QImage part = whole.copy(crop);
    markVertices(part, region, regionScale);
    part.save(folder + QStringLiteral("/liver-3d-region.png"));
  }
  QFile pdf(folder + QStringLiteral("/liver-3d-copy.pdf"));
  if (!pdf.open(QIODevice::WriteOnly) || pdf.write(view.dataWithPDFInsideRect(view.bounds())) < 0) {
    std::fprintf(stderr, "cannot write the PDF\n");
    return 1;
  }
  return 0;
}
