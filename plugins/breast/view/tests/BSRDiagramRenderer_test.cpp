// The breast diagram's drawing: where the lesion pass puts markers, how segments are stroked and
// filled, and the kept layers, which must give the picture a painting in one pass gives through
// every kind of change (a drag over the segments, edits of lesions before, among and after the
// live ones, the selection, hover, the report language).
#include <QImage>
#include <functional>

#include "BSRBreastArtwork.h"
#include "ViewTestSupport.h"
#include "kit/testing/LayerChecks.h"
#include "kit/testing/RecordingPaintDevice.h"

namespace bsr {
namespace {

using testing::interiorPoint;

class RendererTest : public testing::ViewTest {
 protected:
  testing::DiagramScene scene;

  // The largest channel difference between the kept-layer painting and a painting in one pass,
  // and the number of pixels that differ by more than 2.
  struct Difference {
    int largest = 0;
    int pixels = 0;
  };
  Difference compareWithOnePass() {
    QImage layered = scene.paint();
    // A first painting is one pass; the next one is composed from the layers idle time kept.
    if (!scene.renderer.lastDrawingUsedLayers()) layered = scene.paint();
    EXPECT_TRUE(scene.renderer.lastDrawingUsedLayers());
    BSRDiagramRenderer onePass;
    onePass.setKeepsLayers(false);
    QImage direct(layered.size(), layered.format());
    {
      QPainter painter(&direct);
      painter.translate(0, direct.height());
      painter.scale(1, -1);
      onePass.drawView(painter, QRectF(QPointF(0, 0), scene.viewSize), scene.diagram);
    }
    Difference d;
    for (int y = 0; y < layered.height(); ++y) {
      const QRgb* a = reinterpret_cast<const QRgb*>(layered.constScanLine(y));
      const QRgb* b = reinterpret_cast<const QRgb*>(direct.constScanLine(y));
      for (int x = 0; x < layered.width(); ++x) {
        const int delta =
            std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                      std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
        d.largest = std::max(d.largest, delta);
        if (delta > 2) ++d.pixels;
      }
    }
    return d;
  }
};

TEST_F(RendererTest, MarkersAreDrawnInListOrderAndUnplacedOnesAtTheirSegmentsCentre) {
  BSRLesion* a = scene.addLesion(0, QStringLiteral("9"), QStringLiteral("15"));
  BSRLesion* b = scene.addLesion(1, QString(), QStringLiteral("16"));
  b->craniocaudalRepresentation()->setFrame(QRectF(600, 100, 30, 40));
  const QList<BSRDiagramRenderer::PlacedMarker> markers =
      BSRDiagramRenderer::markersToDraw(scene.diagram);
  ASSERT_EQ(markers.size(), 3);
  EXPECT_EQ(markers[0].marker, a->obliqueRepresentation().get());
  EXPECT_EQ(markers[1].marker, a->craniocaudalRepresentation().get());
  EXPECT_EQ(markers[2].marker, b->craniocaudalRepresentation().get());
  const QRectF box = scene.segment(QStringLiteral("9"))->path().boundingRect();
  EXPECT_EQ(markers[0].rect,
            QRectF(box.x() + (box.width() - 20) / 2, box.y() + (box.height() - 20) / 2, 20, 20));
  EXPECT_EQ(markers[2].rect, QRectF(600, 100, 20, 20));  // always drawn 20 x 20

  scene.paint();  // drawing places the unplaced ones
  EXPECT_EQ(a->obliqueRepresentation()->frame(), markers[0].rect);
  EXPECT_FALSE(b->obliqueRepresentation()->isValid());  // no oblique segment: not drawn
}

TEST_F(RendererTest, SegmentsAreStrokedThenFilledWithTheirStateColour) {
  scene.segment(QStringLiteral("9"))->highlight();
  scene.segment(QStringLiteral("10"))->hide();
  kit::testing::RecordingPaintDevice device(BSRDiagramController::initialSize());
  {
    QPainter painter(&device);
    BSRDiagramRenderer::drawSegments(painter, scene.diagram);
  }
  const QVector<kit::testing::RecordingPaintDevice::Op>& ops = device.ops();
  ASSERT_EQ(ops.size(), 30 + 2);
  int i = 0;
  for (const BSRSegment* s : scene.diagram.segments()) {
    const auto& stroke = ops[i++];
    EXPECT_FALSE(stroke.fill);
    EXPECT_DOUBLE_EQ(stroke.pen.widthF(), 0.5);
    EXPECT_EQ(stroke.pen.color(), QColor::fromRgbF(0, 0, 0, 0.5));
    EXPECT_EQ(stroke.pen.joinStyle(), Qt::MiterJoin);
    EXPECT_EQ(stroke.pen.capStyle(), Qt::FlatCap);
    EXPECT_DOUBLE_EQ(stroke.pen.miterLimit(), s->miterLimit());
    if (s->state() == BSRSegmentStateNormal) continue;
    const auto& fill = ops[i++];
    EXPECT_TRUE(fill.fill);
    EXPECT_EQ(fill.brush.color(), s->backgroundColor().toQColor()) << s->name().toStdString();
  }
}

// Records the whole view as the widget paints it (y-up view coordinates over a y-down device).
void recordView(testing::DiagramScene& scene, kit::testing::RecordingPaintDevice& device) {
  device.clear();
  QPainter painter(&device);
  painter.translate(0, scene.viewSize.height());
  painter.scale(1, -1);
  scene.renderer.drawView(painter, QRectF(QPointF(0, 0), scene.viewSize), scene.diagram);
  painter.end();
}

int indexOfFill(const kit::testing::RecordingPaintDevice& device, const QColor& color) {
  const auto& ops = device.ops();
  for (int i = 0; i < ops.size(); ++i)
    if (ops[i].fill && ops[i].brush.color() == color) return i;
  return -1;
}

// A lesion's distance label lies over every marker, whoever is selected: lesion 1's label is
// never covered by lesion 2's marker, whose badge would then stand beside it.
TEST_F(RendererTest, DistanceLabelsLieOverEveryMarker) {
  BSRLesion* first = scene.addLesion(0, QStringLiteral("9"), QString(), 0);  // benign, green
  first->setNippleDistance(4.5f);
  BSRLesion* second = scene.addLesion(1, QStringLiteral("10"), QString(), 3);  // red
  scene.paint();
  const BSRLesionRepresentation& marker = *first->obliqueRepresentation();
  const QPointF middle = (marker.nipplePoint() + marker.frame().center()) / 2;
  second->obliqueRepresentation()->setFrame(QRectF(middle - QPointF(10, 10), QSizeF(20, 20)));
  const QColor labelFill =
      BSRLesion::colorForCharacterization(0).blended(0.8, n2::Color::white(1)).toQColor();
  const QColor secondDisc = BSRLesion::colorForCharacterization(3).toQColor();
  for (const QList<BSRLesion*>& selection :
       {QList<BSRLesion*>{}, QList<BSRLesion*>{first}, QList<BSRLesion*>{second}}) {
    scene.lesions.setSelectedObjects(selection);
    kit::testing::RecordingPaintDevice device(scene.viewSize);
    recordView(scene, device);
    const int label = indexOfFill(device, labelFill);
    const int disc = indexOfFill(device, secondDisc);
    ASSERT_GE(label, 0);
    ASSERT_GE(disc, 0);
    EXPECT_GT(label, disc) << selection.size();
    bool written = false;
    for (const auto& t : device.texts()) written = written || t.text == "4.5 cm";
    EXPECT_TRUE(written);
  }
}

// The info box of a marker low in its view stands over it while the lesion-type buttons show
// along the bottom edge, and under it, as ever, where they do not (a snapshot).
TEST_F(RendererTest, TheInfoBoxOfALowMarkerKeepsClearOfTheTypeButtons) {
  testing::DiagramScene wide(QSizeF(1476, 726));
  BSRLesion* lesion = wide.addLesion(2, QString(), QStringLiteral("21"), 1);
  lesion->setComment(QStringLiteral("low in the view"));
  wide.paint();
  BSRLesionRepresentation& marker = *lesion->craniocaudalRepresentation();
  marker.setFrame(QRectF(QPointF(marker.frame().x(), 12), QSizeF(20, 20)));
  wide.lesions.setSelectedObjects({lesion});
  marker.setMouseOver(true);
  const QColor boxFill = n2::Color::white(0.95).toQColor();
  auto boxInView = [&] {
    kit::testing::RecordingPaintDevice device(wide.viewSize);
    recordView(wide, device);
    const int i = indexOfFill(device, boxFill);
    EXPECT_GE(i, 0);
    // Device y runs down: back to the y-up view.
    const QRectF r = i >= 0 ? device.ops()[i].path.boundingRect() : QRectF();
    return QRectF(r.x(), wide.viewSize.height() - r.bottom(), r.width(), r.height());
  };
  const QRectF markerInView = wide.diagram.transform().mapRect(marker.frame());
  const QRectF over = boxInView();
  EXPECT_GE(over.top(), markerInView.bottom() - 0.5);  // y up: its lower edge above the marker
  double buttonsTop = 0;
  for (const auto& button : wide.diagram.lesionButtons())
    buttonsTop = std::max(buttonsTop, button->frame().bottom());
  EXPECT_GT(over.top(), buttonsTop);
  wide.diagram.hideAllLesionButtons();
  const QRectF under = boxInView();
  EXPECT_LE(under.bottom(), markerInView.top() + 0.5);
}

// The kept layers through a session: each step changes something and the picture must stay what
// a painting in one pass gives.
TEST_F(RendererTest, KeptLayersGiveThePictureOfAPaintingInOnePass) {
  QList<BSRLesion*> lesions;
  const QList<BSRSegment*>& oblique = scene.diagram.obliqueSegments();
  const QList<BSRSegment*>& craniocaudal = scene.diagram.craniocaudalSegments();
  for (int i = 0; i < 12; ++i) {
    BSRLesion* l = scene.addLesion(i % 9, oblique[i]->name(), craniocaudal[i]->name(), i % 6 - 1);
    l->setNippleDistance(float(i % 3) * 2.5f);
    l->setComment(QStringLiteral("note %1").arg(i));
    lesions.append(l);
  }
  scene.lesions.setSelectedObjects({lesions[5]});
  scene.paint();

  const std::pair<const char*, std::function<void()>> steps[] = {
      {"idle, one lesion selected", [] {}},
      {"hover over the selected marker",
       [&] { scene.diagram.mouseMoved(scene.centreOf(*lesions[5]->obliqueRepresentation())); }},
      {"press and drag over the segments",
       [&] {
         scene.diagram.mouseDown(scene.centreOf(*lesions[5]->obliqueRepresentation()));
         scene.diagram.mouseDragged(
             scene.viewPoint(interiorPoint(*scene.segment(QStringLiteral("1")))));
       }},
      {"drag on", [&] { scene.diagram.mouseDragged(scene.viewPoint(QPointF(90, 200))); }},
      {"release", [&] { scene.diagram.mouseUp(scene.viewPoint(QPointF(90, 200))); }},
      {"edit of a lesion drawn before the live ones", [&] { lesions[1]->setCharacterization(3); }},
      {"edit of a lesion drawn after them", [&] { lesions[9]->setNippleDistance(4); }},
      {"edit of the selected lesion", [&] { lesions[5]->setType(8); }},
      {"another selection",
       [&] {
         scene.lesions.setSelectedObjects({lesions[2], lesions[10]});
       }},
      {"hover over a lesion-type button",
       [&] { scene.diagram.mouseMoved(scene.diagram.lesionButtons()[3]->frame().center()); }},
      {"buttons hidden", [&] { scene.diagram.hideAllLesionButtons(); }},
      {"report language",
       [&] {
         scene.diagram.showAllLesionButtons();
         n2::UserDefaults::standard().setValue(QStringLiteral("TandryPreferedLanguageForReports"),
                                               QStringLiteral("fr"));
       }},
  };
  for (const auto& [name, step] : steps) {
    step();
    const Difference d = compareWithOnePass();
    EXPECT_LE(d.largest, 8) << name;
    EXPECT_LE(d.pixels, 60) << name;
  }
}

// Whether a kept layer's bitmap holds any paint.
bool holdsPaint(const kit::LayerCache& layers, const QString& name) {
  const QImage image = layers.layerImage(layers.indexOf(name));
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (row[x]) return true;
  }
  return false;
}

// A first painting (the view's first, or after invalidate()) is one pass, straight onto the
// device; idle time then draws every kept layer, into the bitmaps of the last (same size), and the
// paintings after it are composed from them, drawing nothing again while nothing changes.
TEST_F(RendererTest, AFirstPaintingIsOnePassAndIdleTimeKeepsTheLayersInTheSameBitmaps) {
  const QList<BSRSegment*>& oblique = scene.diagram.obliqueSegments();
  const QList<BSRSegment*>& craniocaudal = scene.diagram.craniocaudalSegments();
  QList<BSRLesion*> lesions;
  for (int i = 0; i < 8; ++i) {
    lesions.append(scene.addLesion(i % 9, oblique[i]->name(), craniocaudal[i]->name(), i % 5));
    lesions.last()->setNippleDistance(1.5f * float(i));
  }
  scene.lesions.setSelectedObjects({lesions[3]});
  scene.idle = false;
  const kit::LayerCache& layers = scene.renderer.layers();
  QList<int> kept;
  for (int i = 0; i < layers.layerCount(); ++i)
    if (layers.kind(i) != kit::LayerCache::Kind::Live) kept.append(i);

  for (const bool again : {false, true}) {
    SCOPED_TRACE(again ? "after invalidate()" : "the view's first painting");
    QList<quintptr> bits;
    for (int i = 0; i < layers.layerCount(); ++i)
      bits.append(quintptr(layers.layerImage(i).constBits()));
    if (again) scene.renderer.invalidate();
    const QImage first = scene.paint();
    EXPECT_TRUE(layers.lastPaint().deferred);
    EXPECT_TRUE(layers.lastPaint().drawnLayers.isEmpty());
    EXPECT_FALSE(scene.renderer.lastDrawingUsedLayers());
    EXPECT_TRUE(scene.renderer.owesLayers());

    scene.keepLayers();
    EXPECT_FALSE(scene.renderer.owesLayers());
    EXPECT_EQ(layers.lastPaint().drawnLayers, kept);
    if (again) {
      for (int i = 0; i < layers.layerCount(); ++i)
        EXPECT_EQ(quintptr(layers.layerImage(i).constBits()), bits[i]) << i;
    }
    // The views' kept markers lie apart: each view's are on a layer of their own.
    EXPECT_TRUE(holdsPaint(layers, QStringLiteral("markers before, craniocaudal")));
    EXPECT_TRUE(holdsPaint(layers, QStringLiteral("markers after, craniocaudal")));

    // Composed from the kept layers, drawing nothing again: the first frame differed from it
    // only by the rounding of the composition, in few pixels.
    const QImage composed = scene.paint();
    EXPECT_TRUE(scene.renderer.lastDrawingUsedLayers());
    EXPECT_FALSE(layers.lastPaint().deferred);
    EXPECT_TRUE(layers.lastPaint().drawnLayers.isEmpty());
    const kit::testing::LayerComparison d =
        kit::testing::compareComposedWithDirect(composed, first, layers);
    EXPECT_LE(d.largest, 3) << d.describe().toStdString();
    EXPECT_LT(d.differing, composed.width() * composed.height() / 100)
        << d.describe().toStdString();
    EXPECT_EQ(scene.paint(), composed);
  }
}

TEST_F(RendererTest, MarkersOfBothViewsThatOverlapKeepTheListOrder) {
  // The second lesion's oblique marker is dragged onto the first one's craniocaudal marker: drawn
  // later in the list, it covers it, as in a painting in one pass.
  BSRLesion* a = scene.addLesion(2, QStringLiteral("9"), QStringLiteral("15"), 4);
  BSRLesion* b = scene.addLesion(5, QStringLiteral("3"), QStringLiteral("16"), 1);
  BSRLesion* selected = scene.addLesion(0, QStringLiteral("4"), QStringLiteral("17"));
  scene.lesions.setSelectedObjects({selected});
  scene.paint();
  b->obliqueRepresentation()->setFrame(a->craniocaudalRepresentation()->frame());
  const Difference d = compareWithOnePass();
  EXPECT_LE(d.largest, 8);
  EXPECT_LE(d.pixels, 60);
  // Both views' kept markers are on one layer.
  EXPECT_FALSE(holdsPaint(scene.renderer.layers(), QStringLiteral("markers before, craniocaudal")));

  // Dragged back into its view, the views are split again.
  b->obliqueRepresentation()->setFrame(QRectF());
  const Difference back = compareWithOnePass();
  EXPECT_LE(back.largest, 8);
  EXPECT_LE(back.pixels, 60);
  EXPECT_TRUE(holdsPaint(scene.renderer.layers(), QStringLiteral("markers before, craniocaudal")));
}

}  // namespace
}  // namespace bsr
