// Renders the breast diagram for inspection:
//   breast_diagram_render <output-folder>
// breast_diagram.png        both views with titles, segment states, markers, buttons (4x)
// breast_segments_marks.png every segment in its own colour, outline (red) and segment (blue)
//                           vertices marked (4x)
// breast_icons.png          the nine pictograms on grey markers (20x)
// breast_buttons.png        the lesion-type and characterization buttons with labels (6x)

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "../tests/BreastScene.h"
#include "foundation/CommandLine.h"

using namespace bsr;
using namespace bsr::testing;

namespace {

// The pixel size is width and height times scale, cut down to whole pixels. The fill is needed
// because a fresh ARGB32 image holds no defined pixels.
QImage blank(double width, double height, double scale) {
  QImage image(int(width * scale), int(height * scale), QImage::Format_ARGB32);
  image.fill(Qt::white);
  return image;
}

QImage diagram(double scale) {
  Segments segments;
  std::vector<std::unique_ptr<BSRLesion>> lesions;
  // Each lesion's index is its 1-based place in `lesions`. The returned reference stays valid
  // after later push_backs, because the vector moves only the owning pointers and not the lesions.
  // A null craniocaudal name leaves that view unset, so drawLesions draws only the oblique marker.
  auto lesion = [&](qint64 type, qint64 characterization, const char* oblique,
                    const char* craniocaudal, float distance) -> BSRLesion& {
    auto l = BSRLesion::lesionWithType(type);
    l->setIndex(lesions.size() + 1);
    l->setCharacterization(characterization);
    l->setObliqueSegment(segments.named(QString::fromLatin1(oblique)));
    if (craniocaudal) l->setCraniocaudalSegment(segments.named(QString::fromLatin1(craniocaudal)));
    l->setNippleDistance(distance);
    lesions.push_back(std::move(l));
    return *lesions.back();
  };
  for (int type = 0; type < 9; ++type) {
    static const char* oblique[9] = {"1", "5", "9", "13", "7", "2", "6", "10", "14"};
    static const char* cc[9] = {"15", "19", "21", "17", "27", "16", "20", "22", "28"};
    // Characterizations cycle -1, 0, 1, 2, 3, 4, -1, 0, 1 for types 0 to 8, and only type 2 gets a
    // nipple distance (4.5).
    lesion(type, type % 6 - 1, oblique[type], cc[type], type == 2 ? 4.5f : 0);
  }
  BSRLesion& hovered = lesion(3, 3, "29", "23", 0);
  hovered.setSize(12.5f);
  hovered.setComment(QStringLiteral("Irregular margins, compare with the prior study"));
  BSRLesion& dragged = lesion(7, 4, "11", nullptr, 0);
  segments.named("3")->highlight();
  // Segment 3 is highlighted and segments 4 and 12 are hidden, so the image shows those states
  // too.
  segments.named("4")->hide();
  segments.named("12")->hide();

  QImage image = blank(BSRBreastGeometry::kDesignWidth, BSRBreastGeometry::kDesignHeight, scale);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.save();
  applyDesignTransform(p, scale);
  BSRBreastArtwork::drawObliqueDiagram(p);
  BSRBreastArtwork::drawCraniocaudalDiagram(p);
  drawSegments(p, segments.all());
  BSRBreastArtwork::drawObliqueTitles(p);
  BSRBreastArtwork::drawCraniocaudalTitles(p);
  // A first pass places the markers; then one is hovered and one is dragged outside.
  drawLesions(p, lesions);
  hovered.obliqueRepresentation()->setMouseOver(true);
  dragged.obliqueRepresentation()->setOutside(true);
  // The shift of (-75, -20) is applied to the frame the first pass gave the marker, which is why
  // the first pass must come first.
  dragged.obliqueRepresentation()->setFrame(
      dragged.obliqueRepresentation()->frame().translated(-75, -20));
  // Restoring drops the design transform, so applying it again below does not compound it. The
  // fill then wipes the first pass, whose drawing was only needed to set the markers' frames.
  p.restore();
  image.fill(Qt::white);
  applyDesignTransform(p, scale);
  BSRBreastArtwork::drawObliqueDiagram(p);
  BSRBreastArtwork::drawCraniocaudalDiagram(p);
  drawSegments(p, segments.all());
  BSRBreastArtwork::drawObliqueTitles(p);
  BSRBreastArtwork::drawCraniocaudalTitles(p);
  drawLesions(p, lesions);
  // The characterization buttons over the hovered lesion's craniocaudal marker.
  const QRectF r = hovered.craniocaudalRepresentation()->frame();
  // The row spans 4 x 12 + 10 = 58 units, so starting 29 left of the marker's centre centres it.
  // The buttons sit 5 units above the frame, since y points up; the fourth one shows mouse-over.
  for (int c = 0; c < 5; ++c) {
    BSRCharacterizationButton button(c);
    button.setMouseOver(c == 3);
    BSRButtonPainter::drawInRect(
        p, button, QRectF(r.x() + r.width() / 2 - 29 + c * 12, r.y() + r.height() + 5, 10, 10));
  }
  p.end();
  return image;
}

QImage segmentsWithMarks(double scale) {
  Segments segments;
  QImage image = blank(BSRBreastGeometry::kDesignWidth, BSRBreastGeometry::kDesignHeight, scale);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  applyDesignTransform(p, scale);
  int i = 0;
  for (BSRSegment* s : segments.all()) {
    // The hue steps by 47 degrees, and since 47 shares no factor with 360, no hue repeats within
    // 360 segments: 0, 47, 94 and so on.
    p.fillPath(s->path(), QColor::fromHsv((i++ * 47) % 360, 70, 255));
  }
  BSRBreastArtwork::drawObliqueDiagram(p);
  BSRBreastArtwork::drawCraniocaudalDiagram(p);
  drawSegments(p, segments.all());
  for (BSRSegment* s : segments.all()) {
    QPointF c = s->path().boundingRect().center();
    p.save();
    p.translate(c.x() - 6, c.y() + 4);
    // Flips the y-up design space back so the name reads upright; the -6 and +4 offsets set the
    // text near the centre of the bounds.
    p.scale(1, -1);
    p.setPen(Qt::black);
    QFont f = p.font();
    f.setPixelSize(8);
    p.setFont(f);
    p.drawText(QPointF(0, 0), s->name());
    p.restore();
  }
  drawVertexMarks(p, scale);
  p.end();
  return image;
}

QImage icons(double scale) {
  const double size = BSRLesionIcons::kArtboardSize, gap = 3;
  QImage image = blank(9 * size + 10 * gap, size + 2 * gap, scale);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Makes y point up with its origin one gap in from the bottom-left corner; each pictogram is
  // size wide, with the 10 gaps between and around the nine.
  p.translate(gap * scale, (size + gap) * scale);
  p.scale(scale, -scale);
  for (int type = 0; type < 9; ++type) {
    auto lesion = BSRLesion::lesionWithType(type);
    BSRLesionRepresentationPainter::drawInRect(p, *lesion->obliqueRepresentation(),
                                               QRectF(type * (size + gap), 0, size, size));
  }
  p.end();
  return image;
}

QImage buttons(double scale) {
  QImage image = blank(400, 110, scale);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(0, 110 * scale);
  // A 400 x 110 design space with y up. Lesion buttons stand 40 apart, from x 25 to 375; type 5 is
  // disabled and type 3 hovered. Characterization buttons stand at y 75.
  p.scale(scale, -scale);
  for (int type = 0; type < 9; ++type) {
    BSRLesionButton button(BSRLesion::lesionWithType(type));
    button.setEnabled(type != 5);
    button.setMouseOver(type == 3);
    BSRButtonPainter::drawInRect(p, button, QRectF(25 + type * 40, 5, 30, 30));
  }
  for (int c = 0; c < 5; ++c) {
    BSRCharacterizationButton button(c);
    button.setMouseOver(c == 1);
    BSRButtonPainter::drawInRect(p, button, QRectF(60 + c * 60, 75, 10, 10));
  }
  p.end();
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  n2::CommandLine commandLine(
      QStringLiteral("Renders the breast diagram, its segments with their vertices marked, the "
                     "lesion icons and the buttons for inspection."));
  QString folder;
  // A returned value ends the program with that value as its exit code; otherwise `folder` has
  // been filled.
  if (const std::optional<int> ended =
          n2::readOutputFolder<QGuiApplication>(commandLine, argc, argv, &folder))
    return *ended;
  // A QGuiApplication has to exist before the images, whose text drawing needs fonts.
  QGuiApplication app(argc, argv);
  const QDir dir(folder);
  bool ok = diagram(4).save(dir.filePath("breast_diagram.png"));
  // With &= every image is still rendered and saved after a failed save; the exit code is 1 if any
  // save failed.
  ok &= segmentsWithMarks(4).save(dir.filePath("breast_segments_marks.png"));
  ok &= icons(20).save(dir.filePath("breast_icons.png"));
  ok &= buttons(6).save(dir.filePath("breast_buttons.png"));
  return ok ? 0 : 1;
}
