// The diagram's buttons: hit tests under the hidden and enabled flags, the indicator button's
// prototype and marker, the hover labels' styles and places, and the stenosis button's look.

#include <QPainter>
#include <cmath>

#include "CASRIndicatorButton.h"
#include "CASRIndicatorRepresentation.h"
#include "CASRLesion.h"
#include "CASRStenosisButton.h"
#include "CASRStent.h"
#include "ModelTestSupport.h"
#include "kit/testing/RecordingPaintDevice.h"

using namespace casr;
using kit::testing::RecordingPaintDevice;

namespace {

// Compares all four channels with an absolute tolerance of 1e-9, so that colours built from
// computed doubles still match the values in the tables.
bool sameColor(const n2::Color& a, const n2::Color& b) {
  return std::abs(a.r - b.r) < 1e-9 && std::abs(a.g - b.g) < 1e-9 && std::abs(a.b - b.b) < 1e-9 &&
         std::abs(a.a - b.a) < 1e-9;
}

// Each test draws on its own 921 by 508 recording device, which keeps every painted operation and
// text for the checks that follow.
class CASRButtons : public casr::test::ModelTest {
 protected:
  RecordingPaintDevice device{QSizeF(921, 508)};
};

}  // namespace

// A button gets its frame and contour only by being drawn, and then it hits only while it is both
// shown and enabled.
TEST_F(CASRButtons, HiddenOrDisabledButtonsContainNoPoint) {
  CASRIndicatorButton lesionButton(CASRLesion::lesionWithStenosis(1));
  CASRStenosisButton stenosisButton(1);
  // Never drawn: no contour, nothing hit.
  EXPECT_TRUE(lesionButton.frame().isEmpty());
  EXPECT_TRUE(stenosisButton.frame().isEmpty());
  EXPECT_FALSE(lesionButton.containsPoint(QPointF(0, 0)));
  EXPECT_FALSE(stenosisButton.containsPoint(QPointF(0, 0), QTransform()));
  {
    // The painter lives in its own scope, so painting ends before the hit tests. The two drawings
    // give the buttons the frames those tests rely on.
    QPainter p(&device);
    lesionButton.drawInRect(p, QRectF(10, 5, 35, 35));
    stenosisButton.drawInRect(p, QRectF(100, 100, 12, 12));
  }
  // Both points are the centres of the rects drawn above: 10 + 35/2 = 27.5 and 5 + 35/2 = 22.5 for
  // the lesion button, and 100 + 12/2 = 106 for the stenosis circle.
  const QPointF inLesion(27.5, 22.5), inStenosis(106, 106);
  // With a scale of 2, the stenosis button is asked about (212, 212), which maps back to (106,
  // 106). The point is therefore expected to give the same answer as the design point with no
  // transform.
  const QTransform twice = QTransform::fromScale(2, 2);
  struct State {
    bool hidden, enabled, hit;
  };
  // Only the shown and enabled row hits. Hiding, disabling, or both together make every test miss.
  for (const State& s : {State{false, true, true}, State{true, true, false},
                         State{false, false, false}, State{true, false, false}}) {
    // A failure is labelled with the two flags as digits, for example "01" for shown and enabled.
    SCOPED_TRACE(std::to_string(s.hidden) + std::to_string(s.enabled));
    lesionButton.setHidden(s.hidden);
    lesionButton.setEnabled(s.enabled);
    stenosisButton.setHidden(s.hidden);
    stenosisButton.setEnabled(s.enabled);
    EXPECT_EQ(lesionButton.containsPoint(inLesion), s.hit);
    EXPECT_EQ(stenosisButton.containsPoint(inStenosis, QTransform()), s.hit);
    EXPECT_EQ(stenosisButton.containsPoint(inStenosis * 2, twice), s.hit);
  }
  // Changing the flags never reset the frame, which still holds the rect of the last drawing.
  EXPECT_EQ(stenosisButton.frame(), QRectF(100, 100, 12, 12));
}

TEST_F(CASRButtons, PrototypeAndMarker) {
  std::shared_ptr<CASRIndicator> lesion = CASRLesion::lesionWithStenosis(3);
  CASRIndicatorButton button(lesion);
  CASRIndicatorRepresentation* marker = button.indicatorRepresentation();
  ASSERT_NE(marker, nullptr);
  EXPECT_NE(marker, lesion->representation()) << "the button draws a marker of its own";
  // The button's own marker never shows a label, whatever the lesion's marker does.
  EXPECT_FALSE(marker->displayLabel());
  EXPECT_EQ(button.name(), "70-99%");
  // Setting the same prototype again keeps the very same marker object.
  button.setIndicatorPrototype(lesion);
  EXPECT_EQ(button.indicatorRepresentation(), marker);
  // A prototype of another kind still gives a marker without a label, and the name follows the new
  // prototype.
  button.setIndicatorPrototype(CASRStent::stent());
  EXPECT_NE(button.indicatorRepresentation(), nullptr);
  EXPECT_FALSE(button.indicatorRepresentation()->displayLabel());
  EXPECT_EQ(button.name(), "Stent");
  EXPECT_EQ(button.indicatorPrototype()->index(), -1);
}

TEST_F(CASRButtons, IndicatorButtonDrawsItsMarkerFadedWhenDisabled) {
  CASRIndicatorButton button(CASRLesion::lesionWithStenosis(0));
  QPainter p(&device);
  button.setEnabled(false);
  button.drawInRect(p, QRectF(10, 5, 35, 35));
  // Disabled drawing fades the marker to 0.3, and enabled drawing restores 1.0. The frame and the
  // contour follow each drawing.
  EXPECT_EQ(button.indicatorRepresentation()->opacity(), 0.3);
  EXPECT_EQ(button.frame(), QRectF(10, 5, 35, 35));
  button.setEnabled(true);
  button.drawInRect(p, QRectF(55, 5, 35, 35));
  EXPECT_EQ(button.indicatorRepresentation()->opacity(), 1.0);
  EXPECT_EQ(button.contourPath().boundingRect(), QRectF(55, 5, 35, 35));
  // A hidden button records no paint operation and keeps the frame of its last visible drawing.
  const int before = device.ops().size();
  button.setHidden(true);
  button.drawInRect(p, QRectF(100, 5, 35, 35));
  EXPECT_EQ(device.ops().size(), before);
  EXPECT_EQ(button.frame(), QRectF(55, 5, 35, 35));
}

TEST_F(CASRButtons, HoverLabelStyles) {
  struct Row {
    const char* what;
    std::unique_ptr<CASRButton> button;
    const char* name;
    n2::Color text, background, border;
    double margin, top, left;
  };
  // White at 2/3 is the border shared by the base button and the stent button.
  const n2::Color lightGrey = n2::Color::white(2.0 / 3.0);
  // Expected styles by kind. The base button uses margins of 10. Indicator buttons use 5, and for
  // a lesion grade they take tints of that grade's colour. The stenosis circle uses a margin of 6,
  // text margins of 2 above and below and 4 at the sides.
  Row rows[] = {
      {"base", std::make_unique<CASRButton>(), "", n2::Color::rgba(0, 0, 0),
       n2::Color::rgba(1, 1, 1), lightGrey, 10, 10, 10},
      {"grade 2 button",
       CASRIndicatorButton::buttonWithIndicator(CASRLesion::lesionWithStenosis(2)), "50-69%",
       n2::Color::rgba(0.3, 0.201, 0.0), n2::Color::rgba(1.0, 0.934, 0.8),
       n2::Color::rgba(1.0, 0.67, 0.0), 5, 5, 5},
      {"stent button", CASRIndicatorButton::buttonWithIndicator(CASRStent::stent()), "Stent",
       n2::Color::rgba(0, 0, 0), n2::Color::rgba(1, 1, 1), lightGrey, 5, 5, 5},
      {"grade 4 circle", CASRStenosisButton::buttonWithStenosis(4), "100% (occlusion)",
       n2::Color::rgba(0, 0, 0), n2::Color::rgba(0.8, 0.8, 0.8), n2::Color::rgba(0, 0, 0), 6, 2, 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Each pair of text margins is checked as symmetric: top equals bottom, and left equals right.
    const CASRButtonNameLabelAttributes a = r.button->nameLabelAttributes();
    EXPECT_EQ(r.button->name(), QString::fromLatin1(r.name));
    EXPECT_TRUE(sameColor(a.text.color, r.text));
    EXPECT_TRUE(sameColor(a.backgroundColor, r.background));
    EXPECT_TRUE(sameColor(a.borderColor, r.border));
    EXPECT_EQ(a.margin, r.margin);
    EXPECT_EQ(a.textMarginTop, r.top);
    EXPECT_EQ(a.textMarginBottom, r.top);
    EXPECT_EQ(a.textMarginLeft, r.left);
    EXPECT_EQ(a.textMarginRight, r.left);
    // Every kind shares the same font, Helvetica at 12 points, centred horizontally.
    EXPECT_EQ(a.text.fontName, "Helvetica");
    EXPECT_EQ(a.text.fontSize, 12);
    EXPECT_EQ(a.text.alignment, Qt::AlignHCenter);
  }
  // The grade 2 button's label floats 5 units above it, centred over it.
  CASRIndicatorButton button(CASRLesion::lesionWithStenosis(2));
  // The mouse-over state is what makes the drawing below include the name label.
  button.setMouseOver(true);
  QPainter p(&device);
  button.drawInRect(p, QRectF(10, 5, 35, 35));
  const QRectF label = button.nameLabelRect(QRectF(10, 5, 35, 35), &device);
  // 45 is the far edge of the drawn rect, 5 + 35 = 40, plus the margin of 5 from the table.
  EXPECT_EQ(label.y(), 45.0);
  EXPECT_NEAR(label.center().x(), 27.5, 1e-9);
  bool drawn = false;
  // The label counts as drawn if any recorded text is the grade's name.
  for (const auto& t : device.texts()) drawn |= t.text == "50-69%";
  EXPECT_TRUE(drawn);
}

TEST_F(CASRButtons, StenosisButtonStrokeShowsTheMouse) {
  CASRStenosisButton button(2);
  EXPECT_EQ(button.name(), "50-69%");
  QPainter p(&device);
  button.drawInRect(p, QRectF(100, 100, 12, 12));
  const auto& plain = device.ops();
  // A plain drawing records exactly two operations: the fill in the grade 2 colour, then a stroke
  // 2 wide in white at half alpha.
  ASSERT_EQ(plain.size(), 2);
  EXPECT_TRUE(plain[0].fill);
  EXPECT_EQ(plain[0].brush.color(), QColor::fromRgbF(1.0f, 0.67f, 0.0f));
  EXPECT_EQ(plain[1].pen.widthF(), 2.0);
  EXPECT_EQ(plain[1].pen.color(), QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.5f));
  // Clearing the recorder lets the mouse-over drawing be checked on its own.
  device.clear();
  button.setMouseOver(true);
  button.drawInRect(p, QRectF(100, 100, 12, 12));
  // With the mouse over, the stroke takes the grade colour at half alpha, and the name becomes the
  // only recorded text.
  EXPECT_EQ(device.ops().last().pen.color(), QColor::fromRgbF(1.0f, 0.67f, 0.0f, 0.5f));
  ASSERT_EQ(device.texts().size(), 1);
  EXPECT_EQ(device.texts().first().text, "50-69%");
  // The label box starts 6 above the circle.
  EXPECT_EQ(button.nameLabelRect(QRectF(100, 100, 12, 12), &device).y(), 118.0);
}
