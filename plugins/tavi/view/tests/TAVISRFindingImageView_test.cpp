// The finding image view as a widget: its letters' font, what it paints, the mouse, the crop
// for the report, and a whole window's views through the saved state and back.
#include "TAVISRFindingImageView.h"

#include <QApplication>
#include <QFontInfo>
#include <QMouseEvent>
#include <QPainter>
#include <array>
#include <memory>

#include "TAVISavedState.h"
#include "TAVITestSupport.h"
#include "foundation/PropertyList.h"

using namespace tavi;

namespace {

class TAVISRFindingImageViewTest : public tavitest::TAVITest {
 protected:
  void SetUp() override {
    TAVITest::SetUp();
    view.resize(600, 450);
  }

  QImage rendered() {
    QImage out(view.size(), QImage::Format_RGB32);
    QPainter painter(&out);
    view.drawView(painter, QSizeF(view.size()), true);
    return out;
  }

  void mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
             QPointF widgetPoint) {
    QMouseEvent event(type, widgetPoint, view.mapToGlobal(widgetPoint), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
  }
  void drag(Qt::MouseButton button, QPointF from, QPointF to) {
    mouse(QEvent::MouseButtonPress, button, button, from);
    mouse(QEvent::MouseMove, Qt::NoButton, button, to);
    mouse(QEvent::MouseButtonRelease, button, Qt::NoButton, to);
  }

  TAVISRFindingImageView view;
};

TEST_F(TAVISRFindingImageViewTest, LettersAreHelveticaFourteenResolvedToNimbusSans) {
  const QFont font = TAVISRFindingImageView::labelFont();
  EXPECT_EQ(font.family(), "Helvetica");
  EXPECT_EQ(font.pixelSize(), 14);
  // fontconfig names the face with its foundry: "Nimbus Sans [urw]".
  EXPECT_TRUE(QFontInfo(font).family().startsWith("Nimbus Sans"))
      << QFontInfo(font).family().toStdString();
}

// The picture is drawn upright: its top left corner (white in the test picture) is at the
// view's top left, with the picture exactly covering the view.
TEST_F(TAVISRFindingImageViewTest, PaintsThePictureUprightOnBlackAndGreyWithout) {
  EXPECT_EQ(rendered().pixel(5, 5), qRgb(85, 85, 85));
  view.setImage(tavitest::testPicture(300, 225));
  const QImage out = rendered();
  EXPECT_EQ(out.pixel(10, 10), qRgb(255, 255, 255));
  EXPECT_NE(out.pixel(10, 440), qRgb(255, 255, 255));
  EXPECT_GT(qRed(out.pixel(590, 225)), 240);  // the gradient runs left to right in red
  EXPECT_LT(qRed(out.pixel(80, 225)), 60);

  // Panned 100 points right: black appears on the left.
  view.setTransformFromDictionary({{"transformTranslateX", 100.0}});
  EXPECT_EQ(rendered().pixel(50, 225), qRgb(0, 0, 0));
  EXPECT_EQ(rendered().pixel(110, 10), qRgb(255, 255, 255));
}

TEST_F(TAVISRFindingImageViewTest, OnlyFourLettersAreDrawn) {
  view.setImage(tavitest::testPicture(300, 225));
  const QImage none = rendered();
  view.setOrientationStrings(QStringList{"R", "L", "A"});
  EXPECT_EQ(rendered(), none);
  view.setOrientationStrings(QStringList{"R", "L", "A", "P"});
  const QImage four = rendered();
  EXPECT_NE(four, none);
  // Each letter changes the picture near the middle of its own edge only.
  auto changed = [&](const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (four.pixel(x, y) != none.pixel(x, y)) return true;
    return false;
  };
  EXPECT_TRUE(changed(QRect(0, 215, 20, 20)));    // left
  EXPECT_TRUE(changed(QRect(580, 215, 20, 20)));  // right
  EXPECT_TRUE(changed(QRect(290, 0, 20, 18)));    // top, flush
  EXPECT_TRUE(changed(QRect(290, 432, 20, 18)));  // bottom, flush
  EXPECT_FALSE(changed(QRect(100, 100, 100, 100)));
}

TEST_F(TAVISRFindingImageViewTest, TheSamePictureKeepsTheFramingAnotherIsFittedAnew) {
  const QImage picture = tavitest::testPicture(300, 225);
  view.setImage(picture);
  drag(Qt::LeftButton, QPointF(100, 100), QPointF(130, 80));  // right 30, up 20 (y-up: +20)
  EXPECT_FLOAT_EQ(view.transform().translateX(), 30.0f);
  EXPECT_FLOAT_EQ(view.transform().translateY(), 20.0f);
  view.setImage(picture);
  EXPECT_FLOAT_EQ(view.transform().translateX(), 30.0f);
  view.setImage(picture.copy());  // equal, but another picture
  EXPECT_FLOAT_EQ(view.transform().translateX(), 0.0f);
  EXPECT_FLOAT_EQ(view.transform().scale(), 2.0f);
  view.setImage(QImage());
  EXPECT_FLOAT_EQ(view.transform().scale(), 1.0f);
}

TEST_F(TAVISRFindingImageViewTest, RightDragZoomsAndShowsNoMenu) {
  EXPECT_EQ(view.contextMenuPolicy(), Qt::PreventContextMenu);
  // Without a picture the drag does nothing.
  drag(Qt::RightButton, QPointF(100, 100), QPointF(400, 100));
  EXPECT_FLOAT_EQ(view.transform().scale(), 1.0f);
  EXPECT_FLOAT_EQ(view.transform().translateX(), 0.0f);

  view.setImage(tavitest::testPicture(300, 225));
  drag(Qt::RightButton, QPointF(100, 100), QPointF(400, 100));  // right by the picture's width
  EXPECT_FLOAT_EQ(view.transform().scale(), 3.0f);
  drag(Qt::RightButton, QPointF(300, 100), QPointF(300, 4000));  // far down: the floor
  EXPECT_FLOAT_EQ(view.transform().scale(), 0.01f);
}

TEST_F(TAVISRFindingImageViewTest, CropIsTheFramedPartWithoutLettersAndLeavesTheView) {
  EXPECT_EQ(view.croppedImage().pixel(3, 3), qRgb(255, 255, 255));  // no picture: white

  view.resize(800, 600);
  view.setImage(tavitest::testPicture(1600, 1200));  // fitted at 0.5
  view.setOrientationStrings(QStringList{"R", "L", "A", "P"});
  const QVariantMap before = view.transformParametersDictionary();
  const QImage crop = view.croppedImage();
  EXPECT_EQ(crop.size(), QSize(1000, 750));
  EXPECT_EQ(view.transformParametersDictionary(), before);
  EXPECT_EQ(view.size(), QSize(800, 600));
  view.setOrientationStrings(std::nullopt);
  EXPECT_EQ(view.croppedImage(), crop);  // the letters are not in it

  // Zoomed in on the picture's centre: the crop is its middle, and the crop's centre its centre.
  view.setTransformFromDictionary({{"transformScale", 2.0},
                                   {"transformTranslateX", 400.0 - 2 * 800},
                                   {"transformTranslateY", 300.0 - 2 * 600}});
  const QImage zoomed = view.croppedImage();
  EXPECT_EQ(zoomed.size(), QSize(400, 300));
  const QImage picture = tavitest::testPicture(1600, 1200);
  const QRgb expected = picture.pixel(800, 600);
  EXPECT_NEAR(qRed(zoomed.pixel(200, 150)), qRed(expected), 8);
  EXPECT_NEAR(qGreen(zoomed.pixel(200, 150)), qGreen(expected), 8);
}

// A whole window's views through the saved state and back: a state loaded into the views and
// written again unchanged is equal to the stored one, through the property-list file too, so
// the framework writes no new SR.
TEST_F(TAVISRFindingImageViewTest, UnchangedWindowStateWritesAnEqualDictionary) {
  TAVIWindowState state;
  std::array<std::unique_ptr<TAVISRFindingImageView>, kTAVIImageViewCount> views;
  for (auto& v : views) {
    v = std::make_unique<TAVISRFindingImageView>();
    v->resize(480, 360);
  }
  for (int i = 0; i < kTAVIFindingCount; ++i) {
    const auto kind = TAVIFinding(i);
    TAVISRFinding finding;
    for (const TAVIFindingPicture& p : TAVIFindingTable::pictures(kind)) {
      finding.setImage(tavitest::testPicture(200 + 10 * i, 150), p.imageName);
      TAVISRFindingImageView& v = *views[size_t(p.view)];
      v.setImage(finding.imageWithName(p.imageName));
      v.setTransformFromDictionary({{"transformTranslateX", -7.25 * i}, {"transformScale", 1.3}});
      if (kind != TAVIFinding::Tortuosity) v.setOrientationStrings(QStringList{"R", "L", "H", "F"});
    }
    for (const TAVIValueField& field : TAVIFindingTable::valueFields(kind)) {
      if (field.kind == TAVIValueKind::Text)
        finding.setParameterObject("note", field.parameter);
      else
        finding.setParameterNumber(1.25f + i, field.parameter);
    }
    state.finding(kind) = finding;
  }
  auto capture = [&](TAVIWindowState& s) {
    for (int i = 0; i < kTAVIImageViewCount; ++i) {
      TAVIViewState v;
      v.transform = views[size_t(i)]->transformParametersDictionary();
      v.orientation = views[size_t(i)]->orientationStrings();
      s.views[size_t(i)] = v;
    }
  };
  capture(state);
  state.text(TAVIControl::AorticValveCalcificationsPopUpButton) = "Mild";
  state.conclusion = "Line one\nLine two";
  const QVariantMap saved = TAVISavedState::dictionaryRepresentation(state);
  const QByteArray file = *n2::PropertyList::toXml(saved);

  // A new window opens on the stored file.
  const QVariantMap read = n2::PropertyList::fromXml(file)->toMap();
  TAVISavedState::Restored restored = TAVISavedState::restore(read);
  ASSERT_EQ(restored.dropped, 0);
  for (int i = 0; i < kTAVIImageViewCount; ++i) {
    views[size_t(i)] = std::make_unique<TAVISRFindingImageView>();
    views[size_t(i)]->resize(480, 360);
    const std::optional<TAVIViewState>& v = restored.state.views[size_t(i)];
    ASSERT_TRUE(v);
    views[size_t(i)]->setImage(v->image);
    views[size_t(i)]->setTransformFromDictionary(v->transform.value_or(QVariantMap()));
    views[size_t(i)]->setOrientationStrings(v->orientation);
  }
  TAVIWindowState again = restored.state;  // texts as the controls show them
  capture(again);
  const QVariantMap written = TAVISavedState::dictionaryRepresentation(again);
  EXPECT_TRUE(n2::PropertyList::equal(QVariant(written), QVariant(read)));
  EXPECT_EQ(*n2::PropertyList::toXml(written), file);
}

}  // namespace
