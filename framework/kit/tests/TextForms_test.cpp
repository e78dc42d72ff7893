// The stored text forms of points and rectangles: exact round trips, strict reading.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit/TextForms.h"

using namespace kit;

// Some values have no short exact decimal form (0.1, 1e-7, and 254.00000000000003, which needs 17
// significant digits), so equality shows that the written text reads back as the same double.
TEST(KitTextForms, PointsAndRectanglesRoundTripExactly) {
  for (const QPointF& p : {QPointF(0, 0), QPointF(12.5, -3), QPointF(0.1, 1e-7),
                           QPointF(123456.789012345, 254.00000000000003)}) {
    const std::optional<QPointF> back = pointFromString(pointString(p));
    ASSERT_TRUE(back) << pointString(p).toStdString();
    EXPECT_EQ(*back, p);
  }
  EXPECT_EQ(pointString(QPointF(12.5, -3)), QStringLiteral("{12.5, -3}"));
  const QRectF r(1.25, -2, 30, 0.1);
  EXPECT_EQ(rectString(r), QStringLiteral("{{1.25, -2}, {30, 0.1}}"));
  EXPECT_EQ(rectFromString(rectString(r)), r);
  // Spaces around the braces and commas are accepted when reading.
  EXPECT_EQ(rectFromString(QStringLiteral(" { {1,2} ,{3, 4} } ")), QRectF(1, 2, 3, 4));
}

TEST(KitTextForms, MalformedTextIsRefused) {
  // Refused: a wrong count of numbers, a missing brace, text after the form, a number out of range
  // or not finite, and a nested pair.
  for (const char* text : {"", "{}", "{1}", "{1, 2, 3}", "{1,2", "1, 2", "{a, 2}", "{1e999, 0}",
                           "{nan, 0}", "{inf, 1}", "{1,5, 2}", "{1, 2} x", "{{1, 2}, 3}"}) {
    EXPECT_FALSE(pointFromString(QString::fromLatin1(text))) << text;
  }
  for (const char* text : {"{1, 2}", "{{1, 2}, {3}}", "{{1, 2}, {-3, 4}}", "{{1, 2}, {3, 4}} x",
                           "{{1, 2}, {3, 4}, {5, 6}}", "{{{1, 2}}, {3, 4}}"}) {
    EXPECT_FALSE(rectFromString(QString::fromLatin1(text))) << text;
  }
}
