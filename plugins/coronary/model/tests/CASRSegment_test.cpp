// A coronary segment: its highlight states and colour, and hit tests with the winding rule
// across open and closed sub-paths.

#include <QPainterPath>

#include "CASRSegment.h"
#include "ModelTestSupport.h"

using namespace casr;

TEST(CASRSegment, StatesAndHighlightColour) {
  CASRSegment segment;
  EXPECT_EQ(segment.state(), 0u);
  EXPECT_EQ(segment.backgroundColor(), n2::Color::clear());
  segment.highlight();
  EXPECT_EQ(segment.backgroundColor(), n2::Color::rgba(0.6, 0.0, 1.0, 0.2));
  segment.reset();
  EXPECT_EQ(segment.backgroundColor(), n2::Color::clear());
  segment.setState(2);
  EXPECT_EQ(segment.backgroundColor(), n2::Color::clear());
  segment.setName(QStringLiteral("10"));
  EXPECT_EQ(segment.description(), "10");
}

TEST(CASRSegment, HitTestsUseTheWindingRuleAndCloseOpenSubpaths) {
  // Two overlapping squares drawn the same way round (even-odd would leave a hole), and an open
  // run that a fill closes.
  QPainterPath path;
  path.addRect(QRectF(0, 0, 10, 10));
  path.addRect(QRectF(5, 5, 10, 10));
  path.moveTo(20, 0);
  path.lineTo(30, 0);
  path.lineTo(30, 10);
  path.setFillRule(Qt::OddEvenFill);
  CASRSegment segment;
  segment.setPath(path);
  EXPECT_TRUE(segment.containsPoint(QPointF(7, 7)));
  EXPECT_TRUE(segment.containsPoint(QPointF(29, 2)));
  EXPECT_FALSE(segment.containsPoint(QPointF(21, 8)));
  EXPECT_FALSE(segment.containsPoint(QPointF(-1, 5)));
  EXPECT_EQ(segment.bounds(), QRectF(0, 0, 30, 15));
  CASRSegment empty;
  EXPECT_FALSE(empty.containsPoint(QPointF(0, 0)));
}
