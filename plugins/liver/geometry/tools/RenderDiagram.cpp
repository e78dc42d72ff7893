// Renders the 2D liver diagram for inspection: the whole diagram at 2x, with and without the
// vertices of every outline (red), segment (blue) and decoration shape (green) marked, close-ups
// of the joins at 8x, and an SVG.
//   liver_diagram_render <output-folder>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

#include <memory>
#include <vector>

#include "../tests/DiagramRendering.h"
#include "LSRLesion.h"
#include "LSRLesionRepresentationPainter.h"
#include "foundation/CommandLine.h"

// Writes PNG renders and one SVG of the liver diagram into the folder named on the command line,
// and exits with 0 only when every file was written. A table of icon settings becomes six lesions,
// owned by a vector. A painter callback draws them over the diagram at 2x and in a 6x close-up.
// The diagram is also rendered plain, with vertex marks, and as close-ups of named regions. Each
// save result is ANDed into one flag, so a failed file does not stop the files after it.
int main(int argc, char** argv) {
  n2::CommandLine commandLine(
      QStringLiteral("Renders the 2D liver diagram for inspection: at 2x with and without the "
                     "vertices marked, close-ups of the joins at 8x, and an SVG."));
  QString folder;
  // When the folder reader yields a value, the program ends with that exit code before any
  // application object exists.
  if (const std::optional<int> ended =
          n2::readOutputFolder<QGuiApplication>(commandLine, argc, argv, &folder))
    return *ended;
  // Rendering with Qt's painter and fonts needs a gui application, so it is built before the first
  // render call.
  QGuiApplication app(argc, argv);
  const QDir dir(folder);
  using namespace lsr::testing;
  RenderOptions marks;
  marks.vertexMarks = true;
  // Icons of the four diagnostic classes at several icon sizes, one selected, one dragged
  // outside with its badge.
  struct Icon {
    QPointF center;
    float iconSize;
    qint64 diagnostic;
    qint32 number;
    bool selected, outside;
  };
  // The fifth icon, at (1000, 440), is the one drawn outside with its badge; the close-up region
  // below, {940, 380, 120, 120}, is centred on it, since 940 + 60 = 1000 and 380 + 60 = 440.
  const Icon icons[] = {
      {{200, 300}, 25, 0, 1, false, false}, {{480, 440}, 0, 1, 2, false, false},
      {{230, 110}, 50, 2, 3, true, false},  {{800, 300}, 100, 3, 4, false, false},
      {{1000, 440}, 25, 1, 5, false, true}, {{700, 70}, 75, 2, 99, false, false},
  };
  // The lesions must outlive every render that uses the callback below, because it captures this
  // vector by reference.
  std::vector<std::unique_ptr<lsr::LSRLesion>> lesions;
  for (const Icon& i : icons) {
    auto lesion = std::make_unique<lsr::LSRLesion>();
    lesion->setIconSize(i.iconSize);
    lesion->setDiagnostic(i.diagnostic);
    lesion->setNumber(i.number);
    lesion->representation()->setCenter(i.center);
    lesion->representation()->setSelected(i.selected);
    lesion->representation()->setOutside(i.outside);
    lesions.push_back(std::move(lesion));
  }
  RenderOptions withIcons;
  withIcons.highlighted = QStringLiteral("5");
  // The renderer calls this with its own painter; each lesion's representation is drawn through
  // the shared lesion painter.
  withIcons.extra = [&](QPainter& p) {
    for (auto& lesion : lesions) {
      lsr::LSRLesionRepresentationPainter::draw(p, *lesion->representation());
    }
  };
  // `&=` on a bool does not short-circuit, so every later save still runs after a failure.
  bool ok = true;
  ok &= renderImage(2, withIcons).save(dir.filePath("liver_diagram_icons_2x.png"));
  ok &= renderRegion(6, {940, 380, 120, 120}, withIcons).save(dir.filePath("icon_badge_6x.png"));
  ok &= renderImage(2).save(dir.filePath("liver_diagram_2x.png"));
  ok &= renderImage(2, marks).save(dir.filePath("liver_diagram_2x_marks.png"));
  const struct {
    const char* name;
    QRectF rect;
  } regions[] = {{"left", {0, 0, 615, 521}},
                 {"right", {610, 0, 647, 521}},
                 {"ellipse", {335, 195, 110, 100}},
                 {"tip8", {340, 200, 50, 40}},
                 {"notch_right", {900, 150, 150, 200}},
                 {"tip3", {1150, 250, 107, 200}},
                 {"tip2", {540, 400, 70, 121}},
                 {"lens5", {740, 355, 75, 65}},
                 {"top5", {610, 380, 110, 90}}};
  for (const auto& r : regions) {
    // Wide regions get a smaller scale: "left" is 615 wide and is drawn at 2.5, while "tip8" is 50
    // wide and is drawn at 8.
    const double scale = r.rect.width() > 300 ? 2.5 : 8;
    ok &=
        renderRegion(scale, r.rect, marks).save(dir.filePath(QString("region_%1.png").arg(r.name)));
  }
  QFile svg(dir.filePath("liver_diagram.svg"));
  // Here `&&` does short-circuit: nothing is written when the file cannot be opened, and a write
  // of zero bytes counts as failure.
  ok &= svg.open(QIODevice::WriteOnly) && svg.write(renderSvg()) > 0;
  return ok ? 0 : 1;
}
