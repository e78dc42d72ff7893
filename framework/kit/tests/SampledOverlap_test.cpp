// The sampled overlap measure: the larger share, the platform's rectangle rule, and the fast
// form giving exactly the reference's numbers.

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "kit/SampledOverlap.h"

using namespace kit;

namespace {

QPainterPath ellipse(const QRectF& r) {
  QPainterPath p;
  p.addEllipse(r);
  return p;
}

QPainterPath rect(const QRectF& r) {
  QPainterPath p;
  p.addRect(r);
  return p;
}

}  // namespace

TEST(KitSampledOverlap, SharesAndBounds) {
  const QPainterPath big = rect({0, 0, 100, 100});
  const struct {
    const char* name;
    QPainterPath other;
    float low, high;
  } cases[] = {
      {"inside", ellipse({40, 40, 10, 10}), 1, 1},      // all of the small one is in the big one
      {"covering", rect({-10, -10, 120, 120}), 1, 1},   // all of the big one is in the other
      {"half", rect({50, 0, 100, 100}), 0.49f, 0.52f},  // half of each
      {"touching", rect({100, 0, 50, 50}), 0, 0},       // edges only: no intersection
      {"apart", rect({200, 200, 5, 5}), 0, 0},         {"empty", QPainterPath(), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const float reference = sampledOverlapReference(big, c.other);
    EXPECT_GE(reference, c.low);
    EXPECT_LE(reference, c.high);
    EXPECT_EQ(sampledOverlap(FlattenedPath(big), FlattenedPath(c.other)), reference);
  }
  EXPECT_FALSE(rectsIntersect(QRectF(0, 0, 0, 5), QRectF(-1, -1, 9, 9)));
}

TEST(KitSampledOverlap, FastFormGivesTheReferencesNumbers) {
  QRandomGenerator random(42);
  auto r = [&](double lo, double hi) { return lo + random.generateDouble() * (hi - lo); };
  for (int n = 0; n < 200; ++n) {
    const QPainterPath a = ellipse({r(0, 50), r(0, 50), r(1, 40), r(1, 40)});
    QPainterPath b = ellipse({r(0, 50), r(0, 50), r(1, 60), r(1, 60)});
    b.addEllipse(QRectF(r(0, 50), r(0, 50), r(1, 20), r(1, 20)));  // a second lobe
    ASSERT_EQ(sampledOverlap(FlattenedPath(a), FlattenedPath(b)), sampledOverlapReference(a, b))
        << n;
  }
}
