// The finding image view's geometry: fit, pan, zoom, the scale floor, the stored transform, the
// report's crop and the places of the orientation letters. All y-up.
#include "TAVIImageTransform.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tavi;

namespace {

// The picture point under a view point.
QPointF pictureUnder(const TAVIImageTransform& t, const QPointF& viewPoint) {
  return t.pictureToView().inverted().map(viewPoint);
}

TEST(TAVIImageTransformTest, FitCoversTheViewAndCentres) {
  TAVIImageTransform t;
  // Twice as wide as the 600 x 450 view's aspect allows: the heights decide.
  t.fit(QSizeF(1200, 450), QSizeF(600, 450));
  EXPECT_FLOAT_EQ(t.scale(), 1.0f);
  EXPECT_FLOAT_EQ(t.translateY(), 0.0f);
  EXPECT_FLOAT_EQ(t.translateX(), -300.0f);
  // Taller than the view: the widths decide.
  t.fit(QSizeF(300, 900), QSizeF(600, 450));
  EXPECT_FLOAT_EQ(t.scale(), 2.0f);
  EXPECT_FLOAT_EQ(t.translateX(), 0.0f);
  EXPECT_FLOAT_EQ(t.translateY(), (450.0f - 1800.0f) / 2);
  // No picture: the identity.
  t.fit(QSizeF(), QSizeF(600, 450));
  EXPECT_FLOAT_EQ(t.scale(), 1.0f);
  EXPECT_FLOAT_EQ(t.translateX(), 0.0f);
  EXPECT_FLOAT_EQ(t.translateY(), 0.0f);
}

TEST(TAVIImageTransformTest, PanFollowsTheMouseAndZoomKeepsThePointUnderTheDrag) {
  TAVIImageTransform t;
  t.fit(QSizeF(400, 300), QSizeF(400, 300));
  t.beginPan(QPointF(10, 10));
  t.panTo(QPointF(35, -5));
  EXPECT_FLOAT_EQ(t.translateX(), 25.0f);
  EXPECT_FLOAT_EQ(t.translateY(), -15.0f);
  EXPECT_FLOAT_EQ(t.scale(), 1.0f);

  const QPointF start(120, 80);
  const QPointF under = pictureUnder(t, start);
  ASSERT_TRUE(t.beginZoom(start));
  t.zoomTo(start + QPointF(400, 30));  // a drag right by the picture's width: +1
  EXPECT_FLOAT_EQ(t.scale(), 2.0f);
  EXPECT_NEAR(pictureUnder(t, start).x(), under.x(), 1e-3);
  EXPECT_NEAR(pictureUnder(t, start).y(), under.y(), 1e-3);
  t.zoomTo(start + QPointF(0, -150));  // down by half the height: -0.5 (the larger step)
  EXPECT_FLOAT_EQ(t.scale(), 0.5f);
  t.zoomTo(start + QPointF(-4000, 0));  // far left: the floor
  EXPECT_FLOAT_EQ(t.scale(), 0.01f);
  EXPECT_NEAR(pictureUnder(t, start).x(), under.x(), 1e-2);
}

TEST(TAVIImageTransformTest, RightDragWithoutPictureIsIgnored) {
  TAVIImageTransform t;
  t.fit(QSizeF(), QSizeF(400, 300));
  EXPECT_FALSE(t.beginZoom(QPointF(10, 10)));
  t.zoomTo(QPointF(500, 500));
  EXPECT_FLOAT_EQ(t.scale(), 1.0f);
  EXPECT_FLOAT_EQ(t.translateX(), 0.0f);
  // A picture set afterwards is fitted as usual.
  t.fit(QSizeF(200, 150), QSizeF(400, 300));
  EXPECT_FLOAT_EQ(t.scale(), 2.0f);
}

TEST(TAVIImageTransformTest, StoredTransformTakesFiniteNumbersAndTheFloor) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    QVariantMap stored;
    float x, y, scale;
  } cases[] = {
      {"all three",
       {{"transformTranslateX", -12.5}, {"transformTranslateY", 3}, {"transformScale", 1.75}},
       -12.5f,
       3,
       1.75f},
      {"no scale keeps the fitted one", {{"transformTranslateX", 1.0}}, 1, 5, 2},
      {"zero scale", {{"transformScale", 0.0}}, 7, 5, 0.01f},
      {"negative scale", {{"transformScale", -3.0}}, 7, 5, 0.01f},
      {"at the floor", {{"transformScale", 0.01}}, 7, 5, 0.01f},
      {"NaN is refused", {{"transformScale", nan}, {"transformTranslateX", nan}}, 7, 5, 2},
      {"infinity is refused", {{"transformTranslateY", -inf}}, 7, 5, 2},
      {"beyond a float", {{"transformTranslateX", 1e39}}, 7, 5, 2},
      {"texts are refused", {{"transformScale", "3"}}, 7, 5, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TAVIImageTransform t;
    t.setTranslateX(7);
    t.setTranslateY(5);
    t.setScale(2);
    t.setFromDictionary(c.stored);
    EXPECT_FLOAT_EQ(t.translateX(), c.x);
    EXPECT_FLOAT_EQ(t.translateY(), c.y);
    EXPECT_FLOAT_EQ(t.scale(), c.scale);
  }
  TAVIImageTransform t;
  t.setTranslateX(1.1f);
  t.setScale(0.3f);
  const QVariantMap stored = t.dictionary();
  EXPECT_EQ(stored.value("transformTranslateX").toDouble(), double(1.1f));
  EXPECT_EQ(stored.value("transformScale").toDouble(), double(0.3f));
  TAVIImageTransform back;
  back.setFromDictionary(stored);
  EXPECT_EQ(back.dictionary(), stored);
}

TEST(TAVIImageTransformTest, CropIsTheVisiblePartAtMostAThousandPixelsASide) {
  const struct {
    QSizeF view;
    float scale;
    QSize size;
  } cases[] = {
      {{800, 600}, 0.5f, {1000, 750}},  // 1600 x 1200 reduced uniformly
      {{800, 600}, 2.0f, {400, 300}},  {{600, 800}, 0.25f, {750, 1000}},
      {{800, 600}, 1.0f, {800, 600}},  {{600, 450}, 3e38f, {1, 1}},  // never empty
  };
  for (const auto& c : cases) {
    TAVIImageTransform t;
    t.setScale(c.scale);
    t.setTranslateX(-40);
    t.setTranslateY(10);
    const TAVIImageTransform::Crop crop = t.crop(c.view);
    EXPECT_EQ(crop.size, c.size) << c.scale;
    EXPECT_FLOAT_EQ(crop.scale, c.scale * crop.factor);
    EXPECT_FLOAT_EQ(crop.translateX, -40 * crop.factor);
    EXPECT_FLOAT_EQ(crop.translateY, 10 * crop.factor);
  }
}

TEST(TAVIImageTransformTest, TopAndBottomLettersSitFlushLeftAndRightAreCentred) {
  const QSizeF view(400, 300);
  const QSizeF text(10, 17);
  const std::array<QRectF, 4> r = TAVIImageTransform::labelRects({text, text, text, text}, view);
  EXPECT_EQ(r[0], QRectF(0, 150 - 8.5, 10, 17));    // left, on the middle of its edge
  EXPECT_EQ(r[1], QRectF(390, 150 - 8.5, 10, 17));  // right
  EXPECT_EQ(r[2], QRectF(195, 300 - 17, 10, 17));   // top: its upper edge on the view's
  EXPECT_EQ(r[3], QRectF(195, 0, 10, 17));          // bottom: its lower edge on the view's
  // Whatever the text's height.
  const QSizeF tall(12, 40);
  const std::array<QRectF, 4> t = TAVIImageTransform::labelRects({tall, tall, tall, tall}, view);
  EXPECT_DOUBLE_EQ(t[2].bottom(), 300);  // QRectF's bottom is y + height: the top in y-up
  EXPECT_DOUBLE_EQ(t[3].top(), 0);
}

}  // namespace
