// Indicator markers: placement by drawing, the parts a lesion and a stent marker draw, the
// selection ring, opacity, the outside badge, the label box, the proximity tests and the PDF
// icon. Drawn on a recording device with no transform, so recorded coordinates are design units.

#include <QPainter>
#include <QRegularExpression>
#include <cmath>
#include <optional>

#include "CASRIndicatorRepresentation.h"
#include "CASRLesion.h"
#include "CASRLesionRepresentation.h"
#include "CASRSegment.h"
#include "CASRStent.h"
#include "CASRStentRepresentation.h"
#include "CASRTextDrawing.h"
#include "ModelTestSupport.h"
#include "kit/testing/RecordingPaintDevice.h"

using namespace casr;
using kit::testing::RecordingPaintDevice;

namespace {

// The selection ring colour passed to every drawing, against which the ring's pen is compared.
const n2::Color kRing = n2::Color::rgba(0.1, 0.2, 0.9);

// Turns a QColor into the n2 colour type so it can be compared channel by channel.
n2::Color colorOf(const QColor& c) {
  return n2::Color::rgba(c.redF(), c.greenF(), c.blueF(), c.alphaF());
}

bool near(const n2::Color& a, const n2::Color& b) {
  // QColor keeps 16 bits a channel.
  return std::abs(a.r - b.r) < 1e-4 && std::abs(a.g - b.g) < 1e-4 && std::abs(a.b - b.b) < 1e-4 &&
         std::abs(a.a - b.a) < 1e-4;
}

// Compares position and size, each within the tolerance, 1e-6 unless one is given.
bool near(const QRectF& a, const QRectF& b, double tolerance = 1e-6) {
  return std::abs(a.x() - b.x()) < tolerance && std::abs(a.y() - b.y()) < tolerance &&
         std::abs(a.width() - b.width()) < tolerance &&
         std::abs(a.height() - b.height()) < tolerance;
}

class CASRMarkers : public casr::test::ModelTest {
 protected:
  // Draws the marker in `rect` on a fresh recording device.
  RecordingPaintDevice& record(CASRIndicatorRepresentation& marker, const QRectF& rect) {
    // A new device for each drawing means the helpers below see only the operations of the last
    // record.
    device = std::make_unique<RecordingPaintDevice>(QSizeF(921, 508));
    QPainter p(device.get());
    marker.drawInRect(p, rect, kRing);
    return *device;
  }
  // The fills whose brush is opaque white (discs), in drawing order.
  QList<QRectF> whiteFills() const {
    QList<QRectF> out;
    // The brush must equal opaque white exactly, so a white at any other alpha is not counted.
    for (const auto& op : device->ops())
      if (op.fill && op.brush.color() == QColor(Qt::white)) out.append(op.path.boundingRect());
    return out;
  }
  std::optional<RecordingPaintDevice::Op> firstOp(bool fill, const QRectF& bounds) const {
    // Returns the first fill or stroke whose path bounds lie within 1e-3 of bounds, or nothing if
    // none does.
    for (const auto& op : device->ops())
      if (op.fill == fill && near(op.path.boundingRect(), bounds, 1e-3)) return op;
    return std::nullopt;
  }
  std::unique_ptr<RecordingPaintDevice> device;
};

}  // namespace

TEST_F(CASRMarkers, DrawingPlacesTheMarkerAndDrawKeepsItsSize) {
  CASRLesion lesion;
  CASRIndicatorRepresentation& marker = *lesion.representation();
  // A marker that was never drawn is not valid and contains no point at all.
  EXPECT_TRUE(marker.isAtDefaultPosition());
  EXPECT_FALSE(marker.isValid());
  for (const QPointF& p : {QPointF(0, 0), QPointF(17, 17), QPointF(-3, 5)})
    EXPECT_FALSE(marker.containsPoint(p, QTransform()));

  RecordingPaintDevice device(QSizeF(921, 508));
  QPainter painter(&device);
  // Drawing at a point gives the marker a 35 by 35 frame with that corner.
  marker.drawAtPoint(painter, QPointF(100, 200));
  EXPECT_EQ(marker.frame(), QRectF(100, 200, 35, 35));
  EXPECT_TRUE(marker.isValid());
  // (117.5, 217.5) is the centre, 100 + 17.5 and 200 + 17.5. (101, 201) lies inside the square
  // frame but outside the oval.
  EXPECT_TRUE(marker.containsPoint(QPointF(117.5, 217.5), QTransform()));
  EXPECT_FALSE(marker.containsPoint(QPointF(101, 201), QTransform()));  // outside the oval
  // Through the design-to-view transform: twice the size, moved.
  const QTransform toView = QTransform::fromTranslate(10, 20).scale(2, 2);
  // The view point is (10 + 235, 20 + 435) = (245, 455), which maps back to the centre.
  EXPECT_TRUE(marker.containsPoint(QPointF(10 + 2 * 117.5, 20 + 2 * 217.5), toView));

  // drawInRect takes on the given size, while draw goes back to 35 by 35 at the same origin.
  marker.drawInRect(painter, QRectF(100, 200, 50, 50));
  EXPECT_EQ(marker.frame(), QRectF(100, 200, 50, 50));
  marker.draw(painter);
  EXPECT_EQ(marker.frame(), QRectF(100, 200, 35, 35));
  // Invalidating puts the marker back at its default position.
  marker.invalidate();
  EXPECT_TRUE(marker.isAtDefaultPosition());
}

TEST_F(CASRMarkers, LumenDiscShrinksWithTheGradeAndUndeterminedShowsAQuestionMark) {
  // Grade 0, 1-24 %, leaves out a fifth of the lumen: inside its band.
  const std::optional<double> diameters[] = {28, 17.5, 10.5, 3.5, std::nullopt};
  for (qint64 grade = 0; grade <= 5; ++grade) {
    SCOPED_TRACE(grade);
    CASRLesion lesion;  // number -1: no number disc
    lesion.setStenosis(grade);
    record(*lesion.representation(), QRectF(100, 200, 35, 35));
    const QList<QRectF> discs = whiteFills();
    // Grades 0 through 3 draw exactly one white disc, centred on the marker at (117.5, 217.5).
    // Grades 4 and 5 draw none.
    if (grade < 5 && diameters[grade]) {
      ASSERT_EQ(discs.size(), 1);
      const double d = *diameters[grade];
      EXPECT_TRUE(near(discs[0], QRectF(117.5 - d / 2, 217.5 - d / 2, d, d), 1e-3));
    } else {
      EXPECT_TRUE(discs.isEmpty());
    }
    bool question = false;
    for (const auto& t : device->texts()) {
      if (t.text != "?") continue;
      question = true;
      EXPECT_EQ(t.font.bold(), true);
      // Its box stands on the marker's bottom, centred.
      EXPECT_NEAR(t.rect.center().x(), 117.5, 1e-6);
      EXPECT_NEAR(t.rect.top(), 200, 1e-6);
    }
    // Only grade 5 draws the bold question mark.
    EXPECT_EQ(question, grade == 5);
  }
}

TEST_F(CASRMarkers, NumberDiscLabelBorderAndSelectionRing) {
  CASRLesion lesion;
  lesion.setStenosis(2);
  lesion.setIndex(3);
  CASRIndicatorRepresentation& marker = *lesion.representation();
  record(marker, QRectF(100, 200, 35, 35));
  const n2::Color orange = n2::Color::rgba(1.0, 0.67, 0.0);
  // The number's white disc right of the marker, 16 above its bottom, drawn before the fill.
  EXPECT_TRUE(near(whiteFills().first(), QRectF(135, 216, 16, 16), 1e-3));
  bool number = false;
  for (const auto& t : device->texts()) number |= t.text == "3";
  EXPECT_TRUE(number);
  // Fill in the grade colour; border the colour blended 0.2 toward black, line width 1.
  const auto fill = firstOp(true, QRectF(100, 200, 35, 35));
  ASSERT_TRUE(fill);
  EXPECT_TRUE(near(colorOf(fill->brush.color()), orange));
  const auto border = firstOp(false, QRectF(100, 200, 35, 35));
  ASSERT_TRUE(border);
  // The border is the grade colour scaled by 0.8: (1.0, 0.67, 0) gives (0.8, 0.536, 0).
  EXPECT_TRUE(near(colorOf(border->pen.color()), n2::Color::rgba(0.8, 0.536, 0.0)));
  EXPECT_EQ(border->pen.widthF(), 1.0);
  // The label box: the grade text, centred under the marker, its bottom 22.75 below it.
  const QRectF labelRect(100 - 17.5, 200 - 22.75, 70, 22.75);
  const QRectF box = CASRLabelBoxRect(lesion.name(), labelRect,
                                      {QStringLiteral("Helvetica"), 12, {}, Qt::AlignHCenter},
                                      {2, 4, 2, 4}, device.get());
  EXPECT_NEAR(box.center().x(), 117.5, 1e-9);
  EXPECT_EQ(box.y(), 200 - 22.75);
  const auto labelFill = firstOp(true, box);
  ASSERT_TRUE(labelFill);
  // The label box is filled with a pale tint of the grade colour at alpha 0.8.
  EXPECT_TRUE(near(colorOf(labelFill->brush.color()), n2::Color::rgba(1.0, 0.934, 0.8, 0.8)));

  marker.setSelected(true);
  record(marker, QRectF(100, 200, 35, 35));
  // The ring's path lies 1.5 outside the frame on each side, half its pen width of 3: 100 - 1.5 =
  // 98.5 and 35 + 3 = 38.
  const auto ring = firstOp(false, QRectF(98.5, 198.5, 38, 38));
  ASSERT_TRUE(ring);
  EXPECT_EQ(ring->pen.widthF(), 3.0);
  EXPECT_TRUE(near(colorOf(ring->pen.color()), kRing));
  EXPECT_TRUE(near(colorOf(firstOp(true, QRectF(100, 200, 35, 35))->brush.color()), orange));
  // Selecting leaves the fill colour alone, and the contour stays the frame without the ring.
  EXPECT_EQ(marker.contourPath().boundingRect(), QRectF(100, 200, 35, 35));
}

TEST_F(CASRMarkers, OpacityFadesOnlyTheFillAndTheBorder) {
  CASRLesion lesion;
  lesion.setStenosis(0);
  lesion.setIndex(1);
  lesion.representation()->setOpacity(0.3);
  lesion.representation()->setOutside(true);
  record(*lesion.representation(), QRectF(100, 200, 35, 35));
  for (const auto& op : device->ops()) {
    // Alpha is read from the brush for fills and from the pen for strokes.
    const double alpha = (op.fill ? op.brush.color() : op.pen.color()).alphaF();
    const bool marker = near(op.path.boundingRect(), QRectF(100, 200, 35, 35), 1e-3);
    if (marker) {
      EXPECT_NEAR(alpha, 0.3, 1e-4);
    } else if (alpha > 0 && alpha < 0.99) {
      EXPECT_NEAR(alpha, 0.8, 1e-4) << "only the label box is translucent";
    }
  }
}

TEST_F(CASRMarkers, OutsideBadgeIsABlackDiscWithAWhiteCrossOnTheTopLeftCorner) {
  CASRStent stent;
  stent.representation()->setOutside(true);
  record(*stent.representation(), QRectF(100, 200, 35, 35));
  // The badge is 14 wide, centred on the frame's corner point (100, 235): 100 - 7 = 93 and 235 - 7
  // = 228.
  const auto disc = firstOp(true, QRectF(93, 228, 14, 14));
  ASSERT_TRUE(disc);
  EXPECT_EQ(disc->brush.color(), QColor(Qt::black));
  // The cross is inset by d ≈ 3.90 on each side of the disc's bounds, which leaves it about 6.2
  // wide.
  const double d = 7 * std::sqrt(2.0) - 7 + 1;
  const auto cross = firstOp(false, QRectF(93 + d, 228 + d, 14 - 2 * d, 14 - 2 * d));
  ASSERT_TRUE(cross);
  EXPECT_EQ(cross->pen.color(), QColor(Qt::white));
  EXPECT_EQ(cross->pen.capStyle(), Qt::RoundCap);
}

TEST_F(CASRMarkers, StentShowsItsMeshButNeitherNumberNorLabel) {
  CASRStent stent;
  stent.setIndex(2);
  stent.representation()->setDisplayLabel(true);
  record(*stent.representation(), QRectF(100, 200, 35, 35));
  // Even with a number and the label flag set, a stent draws no text and no white disc.
  EXPECT_TRUE(device->texts().isEmpty());
  EXPECT_TRUE(whiteFills().isEmpty());
  // 35 divided by the float nearest to the square root of 2 gives g ≈ 24.7487. The mesh is 0.6 g ≈
  // 14.85 wide, centred at 117.5.
  const double g = 35 / double(1.4142135381698608f);
  EXPECT_NEAR(g, 24.7487, 1e-4);
  const QRectF mesh = CASRStentRepresentation::meshRect(QRectF(100, 200, 35, 35));
  EXPECT_NEAR(mesh.width(), 0.6 * g, 1e-9);
  EXPECT_NEAR(mesh.center().x(), 117.5, 1e-9);
  const auto stroke = firstOp(false, mesh);
  ASSERT_TRUE(stroke);
  EXPECT_EQ(stroke->pen.color(), QColor(Qt::white));
  EXPECT_EQ(stroke->pen.capStyle(), Qt::RoundCap);
  // Grey fill like the base marker.
  EXPECT_TRUE(near(colorOf(firstOp(true, QRectF(100, 200, 35, 35))->brush.color()),
                   n2::Color::rgba(1.0 / 3, 1.0 / 3, 1.0 / 3)));
}

TEST_F(CASRMarkers, LabelWithSpacesStaysOnOneLineInABoxOfTheTextAndItsMargins) {
  setReportLanguage(QStringLiteral("fr"));  // "1-24 %": a space
  CASRLesion lesion;
  lesion.setStenosis(0);
  record(*lesion.representation(), QRectF(100, 200, 35, 35));
  int lines = 0;
  QRectF text;
  for (const auto& t : device->texts()) {
    // Counts the texts holding "24". A count of one means the label was not broken at its space.
    if (t.text.contains(QStringLiteral("24"))) ++lines, text = t.rect;
  }
  EXPECT_EQ(lines, 1);
  const QRectF box = CASRLabelBoxRect(lesion.name(), QRectF(82.5, 177.25, 70, 22.75),
                                      {QStringLiteral("Helvetica"), 12, {}, Qt::AlignHCenter},
                                      {2, 4, 2, 4}, device.get());
  // The box is the text plus margins of 4 at each side and 2 above and below, within 0.05.
  EXPECT_NEAR(box.width(), text.width() + 8, 0.05);
  EXPECT_NEAR(box.height(), text.height() + 4, 0.05);
}

TEST_F(CASRMarkers, ProximityTestsSampleExactlyOneHundredPointsOnTheCircle) {
  // The first of the 100 points lies at angle 0, (50 + 35, 50). Neighbours are 2 × 35 × sin(π/100)
  // ≈ 2.199 apart.
  const QVector<QPointF> points = CASRIndicatorRepresentation::proximityPoints(QPointF(50, 50), 35);
  ASSERT_EQ(points.size(), 100);
  EXPECT_EQ(points.first(), QPointF(85, 50));
  const QPointF gap = points[1] - points[0];
  EXPECT_NEAR(std::hypot(gap.x(), gap.y()), 2.2, 0.01);
  // A radius of 0 gives 100 copies of the centre.
  EXPECT_EQ(CASRIndicatorRepresentation::proximityPoints(QPointF(3, 4), 0),
            QVector<QPointF>(100, QPointF(3, 4)));

  // Builds a segment whose path is an axis-aligned square of the given side around c; the caller
  // owns it.
  auto square = [](QPointF c, double side) {
    auto* s = new CASRSegment;
    QPainterPath p;
    p.addRect(QRectF(c.x() - side / 2, c.y() - side / 2, side, side));
    s->setPath(p);
    return std::unique_ptr<CASRSegment>(s);
  };
  CASRLesion lesion;
  CASRIndicatorRepresentation& marker = *lesion.representation();
  marker.setFrame(QRectF(32.5, 32.5, 35, 35));  // centre (50, 50)
  // Inside the circle without covering a sample point: not found.
  EXPECT_FALSE(marker.intersectsSegment(square({50, 50}, 10).get()));
  EXPECT_FALSE(marker.isNearSegment(square({50, 50}, 10).get()));
  // Crossing the circles between two neighbouring points: not found.
  const double half = std::acos(-1.0) / 100;
  EXPECT_FALSE(
      marker.isNearSegment(square({50 + 35 * std::cos(half), 50 + 35 * std::sin(half)}, 1).get()));
  EXPECT_FALSE(marker.intersectsSegment(
      square({50 + 17.5 * std::cos(half), 50 + 17.5 * std::sin(half)}, 0.5).get()));
  // Over a sample point: found, at the half width by both, at the full width by isNear only.
  EXPECT_TRUE(marker.intersectsSegment(square({67.5, 50}, 1).get()));
  EXPECT_TRUE(marker.isNearSegment(square({67.5, 50}, 1).get()) == false);
  EXPECT_TRUE(marker.isNearSegment(square({85, 50}, 1).get()));
  EXPECT_FALSE(marker.intersectsSegment(square({85, 50}, 1).get()));
  // A marker never drawn tests its frame's origin only.
  marker.setDefaultPosition();
  EXPECT_TRUE(marker.isNearSegment(square({0, 0}, 1).get()));
  EXPECT_FALSE(marker.isNearSegment(square({3, 0}, 1).get()));
}

TEST_F(CASRMarkers, PDFIconIsOnePageOfThirtyNinePoints) {
  CASRStent stent;
  CASRIndicatorRepresentation& marker = *stent.representation();
  marker.setFrame(QRectF(500, 300, 35, 35));
  const QByteArray pdf = marker.PDFIconData();
  ASSERT_TRUE(pdf.startsWith("%PDF-"));
  EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page "), 1);
  const QRegularExpression box(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"));
  const QRegularExpressionMatch m = box.match(QString::fromLatin1(pdf));
  ASSERT_TRUE(m.hasMatch());
  // The page is 39 by 39, while the contour left by drawing the icon spans (1, 1) to (36, 36).
  EXPECT_DOUBLE_EQ(m.captured(1).toDouble(), 39);
  EXPECT_DOUBLE_EQ(m.captured(2).toDouble(), 39);
  // Making the icon leaves the frame as it was, but the contour is the one from the icon drawing.
  EXPECT_EQ(marker.frame(), QRectF(500, 300, 35, 35));
  EXPECT_EQ(marker.contourPath().boundingRect(), QRectF(1, 1, 35, 35));
}
