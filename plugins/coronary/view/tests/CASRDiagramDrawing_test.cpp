// The diagram's drawing pass: where the two button rows go, when the stenosis row shows, how
// unplaced markers are placed, the drawing order, renderings without buttons, and the kept
// bitmap giving the pixels of a full painting.

#include <random>

#include "CASRIndicatorButton.h"
#include "CASRStenosisButton.h"
#include "ViewTestSupport.h"

namespace casr::test {
namespace {

using Drawing = DiagramTest;

TEST_F(Drawing, IndicatorRowIsCentredInTheWholeViewWidthFiveAboveTheBottom) {
  struct Case {
    QSizeF view;
    double firstX;
  };
  // Row width 7 x 35 + 6 x 10 = 305, whatever the fit of the design space.
  const Case cases[] = {{{1000, 600}, 347.5}, {{1842, 508}, 768.5}, {{200, 500}, -52.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view.width());
    setViewSize(c.view);
    draw();
    const QList<CASRIndicatorButton*> buttons = diagram->indicatorButtons();
    ASSERT_EQ(buttons.size(), 7);
    for (int k = 0; k < 7; ++k)
      EXPECT_EQ(buttons[k]->frame(), QRectF(c.firstX + 45 * k, 5, 35, 35)) << k;
  }
}

TEST_F(Drawing, StenosisRowIsCentredOverTheOneSelectedLesion) {
  CASRLesion* lesion = addLesion(5);
  lesion->representation()->setFrame(QRectF(100, 100, 35, 35));
  lesions->setSelectedObjects({lesion});
  draw();
  const QList<CASRStenosisButton*> row = diagram->stenosisButtons();
  ASSERT_EQ(row.size(), 6);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(row[k]->frame(), QRectF(76.5 + 14 * k, 140, 12, 12)) << k;
    EXPECT_EQ(row[k]->stenosis(), k);
  }
}

TEST_F(Drawing, NoStenosisRowWithoutExactlyOneSelectedLesion) {
  CASRLesion* a = addLesion(5);
  CASRLesion* b = addLesion(6);
  CASRStent* s = addStent(7);
  CASRLesion* unplaced = addLesion(8);
  unplaced->setSegment(nullptr);
  struct Case {
    const char* name;
    QList<CASRIndicator*> lesionsSelected;
    QList<CASRIndicator*> stentsSelected;
  };
  const Case cases[] = {{"none", {}, {}},
                        {"two lesions", {a, b}, {}},
                        {"a stent only", {}, {s}},
                        {"a lesion without segment", {unplaced}, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lesions->setSelectedObjects(c.lesionsSelected);
    stents->setSelectedObjects(c.stentsSelected);
    for (CASRStenosisButton* button : diagram->stenosisButtons()) button->setFrame(QRectF());
    draw();
    for (CASRStenosisButton* button : diagram->stenosisButtons())
      EXPECT_TRUE(button->frame().isNull());
  }
}

TEST_F(Drawing, UnplacedMarkersAreCentredOnTheirSegmentsTightBounds) {
  CASRLesion* onSixteen = addLesion(16);
  CASRStent* noSegment = addStent(3);
  noSegment->setSegment(nullptr);
  noSegment->representation()->setFrame(QRectF(10, 10, 50, 50));
  draw();
  const QRectF f = onSixteen->representation()->frame();
  EXPECT_NEAR(f.x(), 424.63, 0.005);
  EXPECT_NEAR(f.y(), 321.08, 0.005);
  EXPECT_EQ(f.size(), QSizeF(35, 35));
  // Not drawn: the frame a drawing would reset to 35 x 35 stays as it was.
  EXPECT_EQ(noSegment->representation()->frame(), QRectF(10, 10, 50, 50));
  // Placed from then on: moving the segment's marker keeps it where it was put.
  onSixteen->representation()->setFrame(QRectF(400, 300, 35, 35));
  draw();
  EXPECT_EQ(onSixteen->representation()->frame(), QRectF(400, 300, 35, 35));
}

TEST_F(Drawing, LesionsLieOverStentsAndTheButtonsAreLeftOutOnRequest) {
  CASRStent* stent = addStent(6);
  CASRLesion* lesion = addLesion(6, 3);  // red
  const QRectF frame(700, 380, 35, 35);
  stent->representation()->setFrame(frame);
  lesion->representation()->setFrame(frame);
  lesions->setSelectedObjects({lesion});
  QImage image = draw();
  EXPECT_EQ(pixel(image, frame.center() + QPointF(14, 0)), QColor(191, 0, 0));
  // Both rows are drawn on screen, and left out of a rendering that leaves the window: that one
  // equals the screen's drawing with both rows hidden.
  const QImage offWindow = draw(false);
  diagram->hideAllIndicatorButtons();
  diagram->hideAllStenosisButtons();
  const QImage hidden = draw();
  EXPECT_NE(image, hidden);
  EXPECT_EQ(offWindow, hidden);
}

TEST_F(Drawing, KeptBitmapGivesThePixelsOfAFullPainting) {
  setViewSize(QSizeF(1000, 620));
  CASRLesion* lesion = addLesion(6, 2);
  CASRLesion* later = addLesion(13, 4);
  addStent(7);
  lesions->setSelectedObjects({lesion});
  CASRDiagramRenderer full;
  full.setKeepsBitmap(false);
  auto viewCentreOf = [&](const CASRIndicator* i) {
    return diagram->transform().map(i->representation()->frame().center());
  };
  auto paint = [&](CASRDiagramRenderer& r) {
    QImage image(1000, 620, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.translate(0, image.height());
    painter.scale(1, -1);
    r.drawView(painter, QRectF(0, 0, 1000, 620), n2::Color::rgba(1, 1, 1, 1), *diagram);
    return image;
  };
  struct Step {
    const char* name;
    std::function<void()> change;
    bool reused;
  };
  const Step steps[] = {
      {"first", [] {}, false},
      {"same", [] {}, true},
      {"a kept marker moved",
       [&] {
         lesion->representation()->setFrame({650, 400, 35, 35});
       },
       false},
      {"hover", [&] { diagram->indicatorButtons()[2]->setMouseOver(true); }, true},
      {"highlight", [&] { segment(9)->highlight(); }, false},
      {"highlight gone: the image before it", [&] { segment(9)->reset(); }, true},
      {"a kept marker changes", [&] { lesions->arrangedObjects()[1]->setIndex(7); }, false},
      {"the marker being dragged",
       [&] {
         diagram->mouseDown(diagram->transform().map(lesion->representation()->frame().center()));
       },
       false},
      {"drag step", [&] { diagram->mouseDragged(diagram->transform().map(QPointF(660, 410))); },
       true},
      // A later marker lies over the dragged one, as in a full painting.
      {"under a later marker", [&] { diagram->mouseDragged(viewCentreOf(later) + QPointF(9, 4)); },
       false},
      {"still under it", [&] { diagram->mouseDragged(viewCentreOf(later) + QPointF(10, 4)); },
       true},
      {"title", [&] { diagram->setCADRADS(QStringLiteral("4A")); }, false},
      {"refit", [&] { setViewSize(QSizeF(1000, 620.5)); }, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    const QImage kept = paint(renderer);
    EXPECT_EQ(renderer.lastDrawReusedKeptBitmap(), step.reused);
    EXPECT_EQ(kept, paint(full));
  }
}

// The kept pixels are the full painting's at every size and pixel ratio, outlines thinner than a
// device pixel included, and drawn again after invalidate().
TEST_F(Drawing, KeptBitmapGivesThePixelsOfAFullPaintingAtEverySize) {
  for (int n = 1; n <= 16; ++n) addLesion(n, n % 6);
  for (int n = 1; n <= 16; n += 3) addStent(n);
  segment(9)->highlight();
  CASRDiagramRenderer full;
  full.setKeepsBitmap(false);
  const struct {
    QSizeF size;
    int ratio;
  } cases[] = {{{900, 500}, 1},   {{700, 400}, 2},  {{1400, 780}, 1},
               {{1842, 1016}, 1}, {{1000, 620}, 2}, {{1842, 1016}, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 x %2 at %3")
                     .arg(c.size.width())
                     .arg(c.size.height())
                     .arg(c.ratio)
                     .toStdString());
    setViewSize(c.size);
    const QImage kept = drawAt(renderer, c.ratio);
    EXPECT_FALSE(renderer.lastDrawReusedKeptBitmap());
    EXPECT_TRUE(kept == drawAt(full, c.ratio));
    renderer.invalidate();
    EXPECT_TRUE(drawAt(renderer, c.ratio) == kept);  // drawn again in the same bitmaps
  }
}

// The kept layer is drawn in parts on several threads at once (the items whose pixels lie apart):
// wherever the markers lie, overlapping one another or the tree's parts, the pixels stay those
// of a full painting. Random scenes, the same at every run.
TEST_F(Drawing, KeptBitmapGivesThePixelsOfAFullPaintingWithMarkersAnywhere) {
  std::mt19937 random(7);
  const auto below = [&random](int n) { return int(random() % unsigned(n)); };
  for (int scene = 0; scene < 24; ++scene) {
    SCOPED_TRACE(scene);
    lesions->removeAllObjects();
    stents->removeAllObjects();
    const int markers = 1 + below(20);
    for (int k = 0; k < markers; ++k) {
      CASRIndicator* marker = k % 2
                                  ? static_cast<CASRIndicator*>(addLesion(1 + below(16), below(7)))
                                  : addStent(1 + below(16));
      // Most placed anywhere, the others on their segment.
      if (below(4) > 0) marker->representation()->setFrame(QRectF(below(900), below(500), 35, 35));
      marker->representation()->setOutside(below(5) == 0);
    }
    for (int n = 1; n <= 16; ++n) {
      if (below(5) == 0)
        segment(n)->highlight();
      else
        segment(n)->reset();
    }
    diagram->setCADRADS(below(2) ? QStringLiteral("4A/S") : QString());
    const int ratio = 1 + below(2);
    setViewSize(QSizeF(300 + below(1700), 200 + below(900)));
    CASRDiagramRenderer full;
    full.setKeepsBitmap(false);
    const QImage kept = drawAt(renderer, ratio);
    EXPECT_FALSE(renderer.lastDrawReusedKeptBitmap());
    EXPECT_TRUE(kept == drawAt(full, ratio));
  }
}

TEST_F(Drawing, AfterInvalidateTheKeptPixelsAreDrawnAgainInTheSameBitmap) {
  setViewSize(QSizeF(1000, 620));
  addLesion(6, 2);
  addStent(7);
  auto paint = [&](CASRDiagramRenderer& r) {
    QImage image(1000, 620, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.translate(0, image.height());
    painter.scale(1, -1);
    r.drawView(painter, QRectF(0, 0, 1000, 620), n2::Color::rgba(1, 1, 1, 1), *diagram);
    return image;
  };
  CASRDiagramRenderer full;
  full.setKeepsBitmap(false);
  const QImage first = paint(renderer);
  EXPECT_EQ(first, paint(full));
  const quintptr bits = quintptr(renderer.lastKeptImage().constBits());
  ASSERT_NE(bits, 0u);
  // A lit segment is kept apart; back to the first setting, its pixels are used again.
  segment(9)->highlight();
  EXPECT_EQ(paint(renderer), paint(full));
  EXPECT_NE(quintptr(renderer.lastKeptImage().constBits()), bits);
  segment(9)->reset();
  EXPECT_EQ(paint(renderer), first);
  EXPECT_TRUE(renderer.lastDrawReusedKeptBitmap());
  // Invalidated, the view's own bitmap is drawn again, not the lit one's.
  renderer.invalidate();
  EXPECT_EQ(paint(renderer), first);
  EXPECT_FALSE(renderer.lastDrawReusedKeptBitmap());  // drawn again
  EXPECT_EQ(quintptr(renderer.lastKeptImage().constBits()), bits);
  EXPECT_EQ(paint(renderer), first);
  EXPECT_TRUE(renderer.lastDrawReusedKeptBitmap());
}

}  // namespace
}  // namespace casr::test
