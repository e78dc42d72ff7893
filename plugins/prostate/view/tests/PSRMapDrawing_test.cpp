// What a drawing of the map leaves behind and shows: ellipse geometry, the colour sets, the
// outside badge and the anchors, and the score disk.

#include "PSRLesionRepresentation.h"
#include "PSRLesionRepresentationPainter.h"
#include "PSRLesionScoreDisk.h"
#include "ViewTestSupport.h"
#include "foundation/testing/QStringPrinting.h"
#include "kit/testing/LayerChecks.h"

namespace psr::test {
namespace {

// Truncates the design point and flips y, so with a 100-pixel-high image the design point (40.7,
// 40) reads pixel column 40, row 59.
QColor pixelAtDesign(const QImage& image, const QPointF& design) {
  // The test drawings use the identity fit into a bitmap of the design size, flipped.
  return image.pixelColor(int(design.x()), image.height() - 1 - int(design.y()));
}

// The most frequent colour of the pixels well inside a sector.
QRgb dominantColor(const QImage& image, const PSRSegment* s) {
  // Counts only the pixels inside the sector's bounding box, so colours from outside the sector
  // never win.
  QHash<QRgb, int> counts;
  const QRectF box = s->path().boundingRect();
  for (int x = int(box.left()); x <= int(box.right()); ++x)
    for (int y = int(box.top()); y <= int(box.bottom()); ++y) {
      // Samples each pixel at its centre, because pixel x covers [x, x+1).
      const QPointF p(x + 0.5, y + 0.5);
      // A pixel counts only when the points 1.5 units away on all four sides are also inside the
      // path, which leaves out antialiased edge pixels and outlines.
      bool deep = true;
      for (const QPointF& d :
           {QPointF(1.5, 0), QPointF(-1.5, 0), QPointF(0, 1.5), QPointF(0, -1.5)})
        deep = deep && s->path().contains(p + d);
      if (deep) ++counts[pixelAtDesign(image, p).rgb()];
    }
  // When no pixel is deep enough, counts stays empty and 0 comes back. Otherwise the first counted
  // colour beats the missing entry's count of 0. Ties go to whichever colour the hash yields
  // first.
  QRgb best = 0;
  for (auto it = counts.begin(); it != counts.end(); ++it)
    if (it.value() > counts.value(best)) best = it.key();
  return best;
}

class PSRViewDrawingTest : public MapTest {};

// Both sides are clamped by the drawing: width 3 rises to 8 and height 120 falls to 90. The frame
// then centres on (100, 150): 100 - 4 = 96 and 150 - 45 = 105.
TEST_F(PSRViewDrawingTest, TheEllipseIsClampedAndRecordedByTheDrawing) {
  PSRSegment* s = sector("TZa", PSRSegmentLevelMid, PSRSegmentSideLeft);
  std::unique_ptr<PSRLesion> refused;
  PSRLesion* lesion = lesions->addLesion(refused);
  lesion->setSegment(s);
  lesion->setPixelWidth(3);
  lesion->setPixelHeight(120);
  lesion->representation()->setCenter(QPointF(100, 150));
  draw();
  const PSRLesionRepresentation* r = lesion->representation();
  EXPECT_EQ(r->viewSize(), QSizeF(8, 90));
  EXPECT_EQ(r->frame(), QRectF(96, 105, 8, 90));
  ASSERT_TRUE(r->contourPath().has_value());
  // (100, 190) lies on the long axis, 40 above the centre and inside the 45 half-height.
  EXPECT_TRUE(r->containsPoint(QPointF(100, 190), QTransform()));
  // This point is inside the frame but near its corner, so it falls outside the ellipse;
  // containsPoint goes by the contour, not the frame.
  EXPECT_FALSE(r->containsPoint(QPointF(103.9, 105.5), QTransform()));
}

TEST_F(PSRViewDrawingTest, LightAndDarkSetsColourTheWholeMap) {
  const QImage light = draw(PSRMapColors::light());
  const QImage dark = draw(PSRMapColors::dark());
  const QPointF corner(2, 2);  // background only
  EXPECT_EQ(pixelAtDesign(light, corner), QColor(Qt::white));
  EXPECT_EQ(pixelAtDesign(dark, corner), QColor(Qt::black));
  // The peripheral-zone fill: grey 240 in the light set, 140 in the dark one (the label in the
  // middle of the sector aside).
  PSRSegment* pz = sector("PZpl", PSRSegmentLevelMid, PSRSegmentSideLeft);
  EXPECT_EQ(dominantColor(light, pz), QColor(240, 240, 240).rgb());
  EXPECT_EQ(dominantColor(dark, pz), QColor(140, 140, 140).rgb());
}

TEST_F(PSRViewDrawingTest, HighlightedSectorsAndLesionsArePainted) {
  PSRSegment* s = sector("PZpl", PSRSegmentLevelMid, PSRSegmentSideLeft);
  const QPointF inside = deepPoint(s);
  // The unlit colour is sampled first, and reset() below restores it, so the lesion check compares
  // against the plain sector.
  const QColor plain = pixelAtDesign(draw(), inside);
  s->highlight();
  const QColor lit = pixelAtDesign(draw(), inside);
  EXPECT_NE(lit, plain);
  s->reset();

  std::unique_ptr<PSRLesion> refused;
  PSRLesion* lesion = lesions->addLesion(refused);
  lesion->setSegment(s);
  lesion->setPixelWidth(10);
  lesion->setPixelHeight(10);
  lesion->setScoreT2(5);
  lesion->representation()->setCenter(inside + QPointF(0, 3));  // label off the sample point
  const QColor shown = pixelAtDesign(draw(), inside);
  const QColor expected = PSRLesion::colorForScore(5, PSRScoreTypeT2).toQColor();
  // The test expects the score colour over the sector in a 90 to 10 mix per channel, with 2 levels
  // of slack for rounding.
  EXPECT_NEAR(shown.red(), expected.red() * 0.9 + plain.red() * 0.1, 2);
  EXPECT_NEAR(shown.green(), expected.green() * 0.9 + plain.green() * 0.1, 2);

  // A lesion without a sector is not drawn.
  lesion->setSegment(nullptr);
  EXPECT_EQ(pixelAtDesign(draw(), inside), plain);
}

TEST_F(PSRViewDrawingTest, OutsideBadgeReplacesTheAnchors) {
  // A lesion outside any list is enough here, because only the representation painter is
  // exercised.
  PSRLesion lesion;
  lesion.setIndex(1);
  lesion.setPixelWidth(20);
  lesion.setPixelHeight(20);
  PSRLesionRepresentation* r = lesion.representation();
  r->setCenter(QPointF(50, 50));
  r->setSelected(true);
  auto render = [&] {
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The flip makes painter coordinates match pixelAtDesign, with y growing upward.
    painter.translate(0, 100);
    painter.scale(1, -1);
    PSRLesionRepresentationPainter::draw(painter, *r, PSRScoreTypeT2);
    return image;
  };
  // The badge sits on the outline toward the upper left corner: centre (40 + 0.7071 d, 60 - ...).
  const double d = (std::sqrt(2.0) - 1) * 10;
  const QPointF badge(40 + 0.70710678118 * d, 60 - 0.70710678118 * d);
  // In these y-up coordinates, (40, 40) is the frame's lower left corner, where an anchor is drawn
  // while the lesion is selected.
  const QPointF anchor(40, 40);  // lower left corner of the frame
  const QImage selected = render();
  EXPECT_NE(pixelAtDesign(selected, anchor), QColor(Qt::white));
  r->setOutside(true);
  const QImage outside = render();
  EXPECT_EQ(pixelAtDesign(outside, anchor), QColor(Qt::white));
  // The point 2.2 to the right of the badge centre lands on the dark ring rather than the white
  // cross.
  const QColor ring = pixelAtDesign(outside, badge + QPointF(2.2, 0));
  EXPECT_LT(ring.lightness(), 80);  // the black disc around the white cross
}

// Two renderers over one map: one keeps its layers, the other paints everything every time.
class PSRViewLayersTest : public MapTest {
 protected:
  static constexpr int kW = 500, kH = 575;

  void SetUp() override {
    MapTest::SetUp();
    // Fits the 254 x 290 design into 500 x 575 without distortion. s = min(1.9685, 1.9828) =
    // 1.9685. The width then fills exactly, and y is centred with an offset of about (575 - 570.9)
    // / 2 = 2.07.
    const float s = std::min(float(kW / 254.0), float(kH / 290.0));
    QTransform fit;
    fit.translate(float((kW - 254.0 * s) / 2), float((kH - 290.0 * s) / 2));
    fit.scale(s, s);
    map->setTransform(fit);
    // The full renderer repaints everything each time, so it serves as the reference for the one
    // that keeps its layers.
    full.setKeepsLayers(false);
    const char* keys[] = {"PZpl", "TZa", "PZa", "AS", "TZp"};
    // Five lesions on alternating sides, with even indexes on the right. Sizes run from 12 x 9 to
    // 28 x 21 and T2 scores from 1 to 5.
    for (int i = 0; i < 5; ++i)
      addLesion(
          sector(keys[i], PSRSegmentLevelMid, i % 2 ? PSRSegmentSideLeft : PSRSegmentSideRight),
          12 + 4 * i, 9 + 3 * i, 1 + i);
    // Selects the third lesion, the one in PZa, which is the one the first step of the layer test
    // moves.
    lesions->setSelectionIndexes({2});
  }

  PSRLesion* addLesion(PSRSegment* s, double width, double height, int t2) {
    std::unique_ptr<PSRLesion> refused;
    PSRLesion* lesion = lesions->addLesion(refused);
    lesion->setSegment(s);
    lesion->setPixelWidth(width);
    lesion->setPixelHeight(height);
    lesion->setScoreT2(t2);
    return lesion;
  }

  // The map painted as a widget at `offset` inside a larger window would be.
  QImage paint(PSRMapRenderer& r, const PSRMapColors& colors, QPoint offset = {}) {
    // The canvas is larger than the map by the offset plus a 7 by 5 margin. The green fill makes
    // any pixel the map leaves unpainted stand out.
    QImage image(kW + offset.x() + 7, kH + offset.y() + 5, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::green);
    QPainter painter(&image);
    // The offset comes first, so the flip happens inside the widget's own area, as it would in a
    // window.
    painter.translate(offset);
    painter.translate(0, kH);
    painter.scale(1, -1);
    r.drawView(painter, QRectF(0, 0, kW, kH), colors.background, colors, *map);
    return image;
  }

  // Paints with the kept layers and in full: they must agree as the layer cache promises, and
  // every layer must be what a first painting gives (no stale pixels from a partial redraw).
  // Answers the names of the layers drawn again.
  QStringList expectLikeAFullPainting(const PSRMapColors& colors = PSRMapColors::light(),
                                      QPoint offset = {}) {
    // The stats are read straight after the kept painting, so they describe that painting alone.
    const QImage a = paint(kept, colors, offset);
    const kit::LayerCache::PaintStats stats = kept.layers().lastPaint();
    const QImage b = paint(full, colors, offset);
    const auto comparison = kit::testing::compareComposedWithDirect(a, b, kept.layers(), offset);
    EXPECT_TRUE(stats.kept);
    EXPECT_TRUE(comparison.acceptable()) << comparison.describe().toStdString();
    // A renderer that has never painted draws every layer from scratch. Comparing layer images by
    // index shows whether a partial redraw left stale pixels in a kept layer.
    PSRMapRenderer fresh;
    paint(fresh, colors, offset);
    for (int i = 0; i < kept.layers().layerCount(); ++i)
      EXPECT_TRUE(kept.layers().layerImage(i) == fresh.layers().layerImage(i))
          << kept.layers().name(i).toStdString() << " differs from a first painting's";
    // Names follow the order of drawnLayers, and the expected lists are compared in that order.
    QStringList drawn;
    for (int i : stats.drawnLayers) drawn << kept.layers().name(i);
    return drawn;
  }

  PSRMapRenderer kept, full;
};

TEST_F(PSRViewLayersTest, RepaintsMatchAFullPaintingAndRedrawOnlyWhatChanged) {
  const QStringList all = {"artwork",       "sectors",   "location", "outlines",
                           "view outlines", "highlight", "labels",   "lesions"};
  const QStringList none;
  PSRSegment* pz = sector("PZpl", PSRSegmentLevelMid, PSRSegmentSideLeft);
  PSRSegment* tz = sector("TZa", PSRSegmentLevelMid, PSRSegmentSideLeft);
  struct Step {
    Step(const char* w, std::function<void()> c, QStringList d,
         PSRMapColors s = PSRMapColors::light(), QPoint o = {})
        : what(w), change(std::move(c)), drawn(std::move(d)), colors(s), offset(o) {}
    const char* what;
    std::function<void()> change;
    QStringList drawn;
    PSRMapColors colors;
    QPoint offset;
  };
  // The steps build on one another: each change starts from the state the previous steps left.
  // Reordering them changes what the next painting has to redraw.
  const std::vector<Step> steps = {
      {"first painting", [] {}, all},
      {"nothing changed", [] {}, none},
      {"the selected lesion moved",
       [&] {
         // This is the lesion selected in SetUp, moved by a fraction of a unit.
         PSRLesionRepresentation* r = lesions->selectedObjects().first()->representation();
         r->setCenter(r->center() + QPointF(0.37, -0.21));
       },
       none},
      {"hover over a seminal vesicle",
       [&] {
         map->mouseMoved(
             deepPoint(sector("SV", PSRSegmentLevelSeminalVesicles, PSRSegmentSideLeft)));
       },
       {"location"}},
      {"hover moves to another sector", [&] { map->mouseMoved(deepPoint(pz)); }, {"location"}},
      {"a sector lit by the table's selection", [&] { pz->highlight(); }, {"sectors", "highlight"}},
      {"the lit sector changes",
       [&] {
         // Reset comes before the new highlight so only one sector stays lit.
         pz->reset();
         tz->highlight();
       },
       {"sectors", "highlight"}},
      {"a table edit restyles an unselected lesion",
       [&] { lesions->arrangedObjects()[1]->setScoreT2(5); },
       {"lesions"}},
      {"a kept lesion resized",
       [&] { lesions->arrangedObjects()[0]->setPixelWidth(30); },
       {"lesions"}},
      {"a kept lesion moved",
       [&] {
         PSRLesionRepresentation* r = lesions->arrangedObjects()[3]->representation();
         r->setCenter(r->center() + QPointF(-4.2, 2.9));
       },
       {"lesions"}},
      {"a lesion added", [&] { addLesion(tz, 20, 14, 4); }, {"lesions"}},
      {"a lesion removed",
       [&] { lesions->removeObject(lesions->arrangedObjects()[3]); },
       {"lesions"}},
      {"another lesion selected", [&] { lesions->setSelectionIndexes({0}); }, {"lesions"}},
      {"nothing selected", [&] { map->unselectLesion(); }, {"lesions"}},
      {"another score type", [&] { map->setScoreType(PSRScoreTypePIRADS); }, {"lesions"}},
      {"a lesion dragged into another sector",
       [&] {
         PSRLesion* lesion = lesions->arrangedObjects()[0];
         const QPointF from = lesion->representation()->center();
         // The press lands on the lesion's centre, so it grabs that lesion. It is released only in
         // the next step, which expects the sector layers redrawn then.
         map->mouseDown(from);
         map->mouseDragged(deepPoint(tz), deepPoint(tz) - from, {});
       },
       {"location", "lesions"}},
      {"the drag ends", [&] { map->mouseUp(deepPoint(tz)); }, {"sectors", "highlight"}},
      {"dark appearance", [] {}, all, PSRMapColors::dark()},
      {"light again, inside a window", [] {}, all, PSRMapColors::light(), QPoint(31, 17)},
      {"moved inside the window", [] {}, none, PSRMapColors::light(), QPoint(40, 3)},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(expectLikeAFullPainting(step.colors, step.offset), step.drawn);
  }
}

TEST_F(PSRViewLayersTest, KeptEllipsesStillRecordTheirGeometryAndOverlaps) {
  paint(kept, PSRMapColors::light());
  PSRLesion* first = lesions->arrangedObjects()[0];
  // Clears what the last drawing recorded, so the next painting has to record it again.
  first->representation()->setDrawnRect(QRectF());  // forget the last drawing
  first->removeAllOverlappedSegments();
  paint(kept, PSRMapColors::light());
  // No layer is drawn again, yet the checks below expect the frame and the overlaps to be
  // restored, so recording happens even when every layer is kept.
  EXPECT_TRUE(kept.layers().lastPaint().drawnLayers.isEmpty());
  EXPECT_EQ(first->representation()->frame(), first->representation()->drawingRect());
  // Kept layers must give the same list that the calculator computes directly.
  EXPECT_EQ(first->overlappedSegments(),
            map->overlapCalculator().overlappedSegments(*first, map->segments()));
}

TEST(PSRViewScoreDiskTest, GeometryIsAnEighteenUnitDiskCentredInAnyFrame) {
  // An 18 x 18 square centred in the frame: (40 - 18) / 2 = 11 and (30 - 18) / 2 = 6. In a 10 x 10
  // frame it sticks out to -4.
  EXPECT_EQ(PSRLesionScoreDisk::diskRectInRect(QRectF(0, 0, 40, 30)), QRectF(11, 6, 18, 18));
  EXPECT_EQ(PSRLesionScoreDisk::diskRectInRect(QRectF(0, 0, 10, 10)), QRectF(-4, -4, 18, 18));
  // In both cases the square's side is 6 less than the shorter edge. For 20 x 50 the side is 14,
  // giving x = 10 + 3 = 13 and y = (50 - 14) / 2 = 18.
  EXPECT_EQ(PSRLesionScoreDisk::smallestCenteredSquareInRect(QRectF(0, 0, 40, 30)),
            QRectF(8, 3, 24, 24));
  EXPECT_EQ(PSRLesionScoreDisk::smallestCenteredSquareInRect(QRectF(10, 0, 20, 50)),
            QRectF(13, 18, 14, 14));
  EXPECT_TRUE(PSRLesionScoreDisk::diskContainsPoint(QRectF(0, 0, 40, 30), QPointF(20, 15)));
  // (12, 7) is inside the disk's square (11, 6, 18, 18). It is about 11.3 from the centre (20,
  // 15), beyond the radius of 9, so it is outside the disk.
  EXPECT_FALSE(PSRLesionScoreDisk::diskContainsPoint(QRectF(0, 0, 40, 30), QPointF(12, 7)));
}

class PSRViewScoreDiskAppearanceTest : public ModelTest {};

TEST_F(PSRViewScoreDiskAppearanceTest, ValuesGiveTheirTextsColoursAndDisks) {
  struct Case {
    QVariant value;
    quint64 type;
    QString text;
    bool disk;
  };
  // Numbers, including the double 4.0, show as digits on a disk. A null value shows a space on a
  // disk. A string shows as itself without a disk. A value of another kind gives empty text and no
  // disk.
  const Case cases[] = {
      {QVariant(-1), PSRScoreTypeDCE, QStringLiteral("-"), true},
      {QVariant(0), PSRScoreTypeDCE, QStringLiteral("\u00D7"), true},
      {QVariant(1), PSRScoreTypeDCE, QStringLiteral("+"), true},
      {QVariant(0), PSRScoreTypePIRADS, QStringLiteral("\u00D7"), true},
      {QVariant(3), PSRScoreTypeT2, QStringLiteral("3"), true},
      {QVariant(4.0), PSRScoreTypeDWI, QStringLiteral("4"), true},
      {QVariant(), PSRScoreTypeT2, QStringLiteral(" "), true},
      {QVariant(QStringLiteral("n/a")), PSRScoreTypeT2, QStringLiteral("n/a"), false},
      {QVariant(QSizeF(1, 1)), PSRScoreTypeT2, QString(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const auto look = PSRLesionScoreDisk::appearance(c.value, c.type);
    EXPECT_EQ(look.text, c.text);
    EXPECT_EQ(look.drawsDisk, c.disk);
  }
  const auto t2 = PSRLesionScoreDisk::appearance(QVariant(3), PSRScoreTypeT2);
  EXPECT_EQ(t2.diskColor, PSRLesion::colorForScore(3, PSRScoreTypeT2));
  EXPECT_EQ(t2.textColor, PSRLesion::textColorForBackgroundColor(t2.diskColor));
  // Text values get white text whatever the score type, here 0.
  const auto text = PSRLesionScoreDisk::appearance(QVariant(QStringLiteral("n/a")), 0);
  EXPECT_EQ(text.textColor, n2::Color::white(0));
  // The description joins the prefix, the score type's name and the value with single spaces.
  EXPECT_EQ(PSRLesionScoreDisk::description(QStringLiteral("PSRLesionScoreView"), QVariant(2),
                                            PSRScoreTypeT2),
            QStringLiteral("PSRLesionScoreView T2 2"));
}

TEST_F(PSRViewScoreDiskAppearanceTest, DrawingShowsTheDiskAndTheHighlight) {
  auto render = [](const QVariant& value, bool highlighted) {
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // There is no flip here, so the checks below use image pixels directly.
    PSRLesionScoreDisk::draw(painter, QRectF(0, 0, 40, 30), value, PSRScoreTypeT2, highlighted, 0);
    return image;
  };
  const QColor five = PSRLesion::colorForScore(5, PSRScoreTypeT2).toQColor();
  const QImage disk = render(QVariant(5), false);
  // (13, 15) is 7 from the disk centre (20, 15), inside the radius of 9 and clear of the digit in
  // the middle.
  EXPECT_EQ(disk.pixelColor(13, 15).rgb(), five.rgb());  // inside the disk, off the digit
  EXPECT_EQ(disk.pixelColor(3, 3), QColor(Qt::white));   // beside it
  const QImage lit = render(QVariant(5), true);
  EXPECT_LT(lit.pixelColor(3, 3).lightness(), 255);  // the light-grey background
  const QImage text = render(QVariant(QStringLiteral("x")), false);
  // The same pixel that was inside the disk stays white, because a text value draws no disk.
  EXPECT_EQ(text.pixelColor(13, 15), QColor(Qt::white));  // no disk for a text
}

}  // namespace
}  // namespace psr::test
