// The lesion icon's geometry and state: sizes from the icon size, the square it is drawn in,
// placement, the hit test on the last drawing, the outside badge, and the redraw request.

#include <QSignalSpy>
#include <QTransform>

#include "LSRLesion.h"
#include "LiverModelTest.h"

using namespace lsr;
using lsr::test::LiverModelTest;

namespace {
class LSRLesionRepresentationTest : public LiverModelTest {};
}  // namespace

TEST_F(LSRLesionRepresentationTest, SizesFollowTheIconSize) {
  const struct {
    float iconSize;
    double side, font, dd, radius, offset;
  } rows[] = {
      {0, 30, 18, 6.2132, 10, 4.3934},
      {25, 52.5, 22.5, 10.8731, 10.8731, 7.6884},
      {50, 75, 27, 15.5330, 15, 10.9835},
      {100, 120, 36, 24.8528, 15, 17.5736},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.iconSize);
    LSRLesion lesion;
    lesion.setIconSize(row.iconSize);
    LSRLesionRepresentation& icon = *lesion.representation();
    EXPECT_EQ(icon.viewSize(), QSizeF(row.side, row.side));
    EXPECT_FLOAT_EQ(icon.numberFontSize(), float(row.font));
    icon.setCenter({200, 100});
    const QRectF frame = icon.drawingRect();
    icon.setDrawnRect(frame);
    const LSRLesionRepresentation::Badge badge = icon.outsideBadge();
    EXPECT_NEAR(badge.radius, row.radius, 1e-4);
    // From the frame's top-left corner, right and down by the same offset.
    EXPECT_NEAR(badge.center.x() - frame.left(), row.offset, 1e-4);
    EXPECT_NEAR(frame.top() + frame.height() - badge.center.y(), row.offset, 1e-4);
    // The X's square is inset by R (sqrt 2 - 1) + 1 on every side.
    const double inset = badge.radius * std::sqrt(2.0) - badge.radius + 1;
    EXPECT_NEAR(badge.cross.width(), 2 * (badge.radius - inset), 1e-9);
    EXPECT_NEAR(badge.cross.center().x(), badge.center.x(), 1e-9);
    EXPECT_NEAR(badge.cross.center().y(), badge.center.y(), 1e-9);
  }
}

TEST_F(LSRLesionRepresentationTest, PlacementAndHitTest) {
  LSRLesion lesion;
  LSRLesionRepresentation& icon = *lesion.representation();
  EXPECT_TRUE(icon.isAtDefaultPosition());
  EXPECT_FALSE(icon.isValid());
  EXPECT_FALSE(icon.containsPoint({0, 0}, QTransform()));
  EXPECT_EQ(icon.opacity(), 1.0);
  EXPECT_FALSE(icon.selected());
  EXPECT_FALSE(icon.outside());

  for (const QPointF& placed : {QPointF(0, 5), QPointF(5, 0)}) {
    icon.setCenter(placed);
    EXPECT_TRUE(icon.isValid());
  }
  icon.setCenter({100, 100});
  EXPECT_EQ(icon.drawingRect(), QRectF(73.75, 73.75, 52.5, 52.5));
  // The centre alone moves nothing until the next drawing.
  EXPECT_TRUE(icon.frame().isNull());
  icon.setDrawnRect(icon.drawingRect());
  EXPECT_EQ(icon.frame(), QRectF(73.75, 73.75, 52.5, 52.5));

  // Hit tests map the disc into the view: here a scale of 2 and a shift of 10.
  const QTransform designToView = QTransform::fromTranslate(10, 10).scale(2, 2);
  EXPECT_TRUE(icon.containsPoint(designToView.map(QPointF(100, 100)), designToView));
  EXPECT_TRUE(icon.containsPoint(designToView.map(QPointF(100, 125)), designToView));
  EXPECT_FALSE(icon.containsPoint(designToView.map(QPointF(76, 76)), designToView));  // corner
  EXPECT_FALSE(icon.containsPoint(QPointF(100, 100), designToView));

  icon.invalidate();
  EXPECT_TRUE(icon.isAtDefaultPosition());
}

TEST_F(LSRLesionRepresentationTest, UpdateAsksTheLesionForARedraw) {
  LSRLesion lesion;
  QSignalSpy display(&lesion, &LSRLesion::displayNeeded);
  lesion.representation()->update();
  EXPECT_EQ(display.count(), 1);
  // The list's selection reaches the icon.
  lesion.setSelected(true);
  EXPECT_TRUE(lesion.representation()->selected());
}
