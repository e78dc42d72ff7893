// Renders the prostate map for inspection: PNG at 8x with the vertices of every shape (red),
// sector (blue) and location segment (green) marked, in the light and the dark colour set, plus
// plain renderings and an SVG.
//   prostate_map_render <output-folder>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

#include "../tests/MapRendering.h"
#include "foundation/CommandLine.h"

int main(int argc, char** argv) {
  n2::CommandLine commandLine(
      QStringLiteral("Renders the prostate map for inspection: at 8x with the vertices marked, in "
                     "the light and the dark colour set, plain renderings and an SVG."));
  QString folder;
  // A returned value ends the program with that exit code before any application object exists;
  // otherwise `folder` has been filled from the command line.
  if (const std::optional<int> ended =
          n2::readOutputFolder<QGuiApplication>(commandLine, argc, argv, &folder))
    return *ended;
  QGuiApplication app(argc, argv);
  const QDir dir(folder);
  using namespace psr;
  using namespace psr::testing;
  // Only the 8x renderings and the region close-ups set vertexMarks; the 4x ones use the default
  // options.
  RenderOptions marks;
  marks.vertexMarks = true;
  // Each save is attempted even after an earlier one failed: `&=` keeps going, and ok stays false
  // if any file could not be written, which becomes exit code 1.
  bool ok = true;
  ok &= renderImage(PSRMapColors::light(), 8, marks)
            .save(dir.filePath("prostate_map_light_8x_marks.png"));
  ok &= renderImage(PSRMapColors::dark(), 8, marks)
            .save(dir.filePath("prostate_map_dark_8x_marks.png"));
  ok &= renderImage(PSRMapColors::light(), 4).save(dir.filePath("prostate_map_light_4x.png"));
  ok &= renderImage(PSRMapColors::dark(), 4).save(dir.filePath("prostate_map_dark_4x.png"));
  // Close-up rectangles, one per named view of the map. Each is rendered at 8x with vertex marks
  // in both colour sets, as region_<name>_light.png and region_<name>_dark.png.
  const struct {
    const char* name;
    QRectF rect;
  } regions[] = {{"sagittal", {148, 155, 96, 127}}, {"coronal", {130, 14, 116, 127}},
                 {"base", {30, 175, 95, 70}},       {"mid", {28, 96, 98, 69}},
                 {"apex", {42, 31, 72, 58}},        {"vesicles", {22, 2, 112, 278}}};
  for (const auto& r : regions) {
    ok &= renderRegion(PSRMapColors::light(), 8, r.rect, marks)
              .save(dir.filePath(QString("region_%1_light.png").arg(r.name)));
    ok &= renderRegion(PSRMapColors::dark(), 8, r.rect, marks)
              .save(dir.filePath(QString("region_%1_dark.png").arg(r.name)));
  }
  QFile svg(dir.filePath("prostate_map_light.svg"));
  // The SVG counts as written only when the file opens and the write reports more than zero bytes;
  // the file is closed when `svg` goes out of scope.
  ok &= svg.open(QIODevice::WriteOnly) && svg.write(renderSvg(PSRMapColors::light())) > 0;
  return ok ? 0 : 1;
}
