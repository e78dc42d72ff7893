// Drawing the diagram's buttons: where they are hit afterwards, their faces, and the name label
// above them.

#include <gtest/gtest.h>

#include <QPainter>

#include "BSRButton.h"
#include "BSRButtonPainter.h"
#include "BSRLesion.h"
#include "BSRLesionRepresentation.h"
#include "BreastTestSupport.h"
#include "kit/testing/RecordingPaintDevice.h"

using namespace bsr;
using kit::testing::RecordingPaintDevice;
using P = QPointF;

namespace {

// Snapshot of what one drawing pass left on a recording device: the paint operations in order and
// the text runs. Both are copied out so the snapshot outlives the device.
struct Recording {
  QVector<RecordingPaintDevice::Op> ops;
  QVector<RecordingPaintDevice::Text> texts;
};

class BSRButtonDrawing : public test::BreastTest {
 protected:
  // The Qt GUI application is created before the shared set-up, since painting and font metrics
  // need one.
  void SetUp() override {
    test::guiApplication();
    BreastTest::SetUp();
  }
  template <typename Draw>
  static Recording record(Draw draw) {
    // The device size only bounds the drawing; each call makes a fresh device, so recordings never
    // share operations.
    RecordingPaintDevice device(QSizeF(738, 363));
    QPainter painter(&device);
    draw(painter);
    // The painter is ended before the device's lists are copied, so the snapshot holds everything
    // the draw callback issued.
    painter.end();
    return {device.ops(), device.texts()};
  }
};

TEST_F(BSRButtonDrawing, LesionButtonIsHitWhereItsFaceWasLastDrawn) {
  BSRLesionButton button(BSRLesion::lesionWithType(4));
  // Before any draw the frame is empty, so no point can hit the button.
  EXPECT_FALSE(button.containsPoint({15, 15}));  // never drawn
  record([&](QPainter& p) { BSRButtonPainter::drawInRect(p, button, {100, 5, 30, 30}); });
  EXPECT_EQ(button.frame(), QRectF(100, 5, 30, 30));
  EXPECT_TRUE(button.containsPoint({115, 20}));
  // These points are inside the 30 × 30 frame but outside its round face. For example, (101, 6)
  // lies hypot(14, 14) ≈ 19.8 from the centre (115, 20), which is beyond the radius of 15.
  for (const P& corner : {P(101, 6), P(129, 6), P(101, 34), P(129, 34)}) {
    EXPECT_FALSE(button.containsPoint(corner)) << corner.x() << ", " << corner.y();
  }
  // Hidden: nothing drawn, and the button keeps its last frame.
  button.setHidden(true);
  const Recording hidden = record([&](QPainter& p) {
    BSRButtonPainter::drawInRect(p, button, {200, 5, 30, 30});
  });
  // A hidden button issues no operations, and the 200-wide rect it was given is not stored.
  EXPECT_TRUE(hidden.ops.isEmpty());
  EXPECT_EQ(button.frame(), QRectF(100, 5, 30, 30));
}

TEST_F(BSRButtonDrawing, LesionButtonFaceIsTheGreyPrototypeFadedWhenDisabled) {
  auto prototype = BSRLesion::lesionWithType(0);
  prototype->setCharacterization(3);
  BSRLesionButton button(std::move(prototype));
  // The button replaces the prototype's characterization of 3 with -1, so the face is drawn in the
  // default colour.
  EXPECT_EQ(button.lesionPrototype()->characterization(), -1);
  button.setEnabled(false);
  const Recording r = record([&](QPainter& p) {
    BSRButtonPainter::drawInRect(p, button, {0, 0, 30, 30});
  });
  ASSERT_EQ(r.ops.size(), 5);  // disc, outline, three calcifications; no badge, no label
  // Only the disc is faded to alpha 0.3; operation 2, a calcification, keeps full alpha.
  EXPECT_EQ(r.ops[0].brush.color(),
            BSRLesion::defaultColorForCharacterization().withAlpha(0.3).toQColor());
  EXPECT_EQ(r.ops[2].brush.color().alphaF(), 1);
  EXPECT_TRUE(r.texts.isEmpty());
  // A disabled button is drawn but takes no hits.
  EXPECT_FALSE(button.containsPoint({15, 15}));  // disabled
}

TEST_F(BSRButtonDrawing, NameLabelsStandAboveTheButtonsOnOneLine) {
  BSRLesionButton lesionButton(BSRLesion::lesionWithType(3));
  lesionButton.setMouseOver(true);
  BSRCharacterizationButton characterizationButton(1);
  characterizationButton.setMouseOver(true);
  const Recording lesionLabel = record([&](QPainter& p) {
    BSRButtonPainter::drawInRect(p, lesionButton, {100, 5, 30, 30});
  });
  const Recording characterizationLabel = record([&](QPainter& p) {
    BSRButtonPainter::drawInRect(p, characterizationButton, {200, 100, 10, 10});
  });
  // `margin` is the gap from the button's bottom to the label's top. The four padding fields are
  // compared against the gaps between the label box and its text rectangle.
  struct Case {
    const Recording* recording;
    const BSRButton* button;
    QRectF rect;
    double margin, top, bottom, left, right;
    int fontSize;
    QString text;
  };
  // No-break spaces join the words so a multi-word name is laid out as the single line checked
  // below.
  const QString nbsp(QChar(0x00A0));
  const Case cases[] = {
      {&lesionLabel,
       &lesionButton,
       {100, 5, 30, 30},
       5,
       5,
       5,
       5,
       5,
       12,
       "Irregular" + nbsp + "or" + nbsp + "Ill-Defined" + nbsp + "Mass"},
      {&characterizationLabel,
       &characterizationButton,
       {200, 100, 10, 10},
       4,
       1,
       3,
       3,
       3,
       8,
       "Undetermined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    QRectF textRect;
    const QRectF label = BSRButtonPainter::nameLabelRect(*c.button, c.rect, &textRect);
    // For the lesion case the label's top is 35 + 5 = 40, and its centre x is 115, the button's.
    EXPECT_NEAR(label.top(), c.rect.bottom() + c.margin, 1e-9);
    EXPECT_NEAR(label.center().x(), c.rect.center().x(), 1e-9);
    EXPECT_NEAR(textRect.left() - label.left(), c.left, 1e-9);
    EXPECT_NEAR(label.right() - textRect.right(), c.right, 1e-9);
    EXPECT_NEAR(textRect.top() - label.top(), c.bottom, 1e-9);
    EXPECT_NEAR(label.bottom() - textRect.bottom(), c.top, 1e-9);
    // Drawn as one line in the label's text rectangle.
    ASSERT_EQ(c.recording->texts.size(), 1);
    EXPECT_EQ(c.recording->texts[0].text, c.text);
    EXPECT_EQ(c.recording->texts[0].font.pixelSize(), c.fontSize);
    // A tolerance of half a unit allows for where the recorded text rectangle starts after layout.
    EXPECT_NEAR(c.recording->texts[0].rect.left(), textRect.left(), 0.5);
    // The rounded box is filled, then outlined 0.5 wide.
    bool filled = false, outlined = false;
    for (const RecordingPaintDevice::Op& op : c.recording->ops) {
      // The box's fill and outline are picked out by their path bounds equalling the label
      // rectangle; all other operations are skipped.
      if (op.path.boundingRect() != label) continue;
      (op.fill ? filled : outlined) = true;
      if (!op.fill) {
        EXPECT_EQ(op.pen.widthF(), 0.5);
      }
    }
    EXPECT_TRUE(filled && outlined);
  }
  // The characterization label's colours follow its characterization.
  const BSRButton::NameLabelAttributes a = characterizationButton.nameLabelAttributes();
  const n2::Color c = BSRLesion::colorForCharacterization(1);
  EXPECT_EQ(a.textColor, c.blended(0.7, n2::Color::white(0)));
  EXPECT_EQ(a.backgroundColor, c.blended(0.8, n2::Color::white(1)));
  EXPECT_EQ(a.borderColor, c);
}

TEST_F(BSRButtonDrawing, CharacterizationButtonDiscRingAndHitTest) {
  BSRCharacterizationButton button(2);
  // Design points map to (1.5x + 30, 1.5y + 12). So design (45, 65) becomes view (97.5, 109.5),
  // which lies inside the frame drawn below.
  QTransform designToView;
  designToView.translate(30, 12);
  designToView.scale(1.5, 1.5);
  EXPECT_EQ(button.frame(), QRectF());
  EXPECT_FALSE(button.containsPoint(designToView.map(P(0, 0)), designToView));

  const Recording plain = record([&](QPainter& p) {
    BSRButtonPainter::drawInRect(p, button, {40, 60, 10, 10});
  });
  EXPECT_EQ(button.frame(), QRectF(40, 60, 10, 10));
  EXPECT_TRUE(button.containsPoint(designToView.map(P(45, 65)), designToView));
  // Unmapped, view (45, 65) goes back to design (10, about 35.3), which is outside the frame at
  // (40, 60).
  EXPECT_FALSE(button.containsPoint(P(45, 65), designToView));
  // Unhovered, the button is just the characterization-coloured disc and a 2-wide half-white ring.
  ASSERT_EQ(plain.ops.size(), 2);
  EXPECT_EQ(plain.ops[0].brush.color(), BSRLesion::colorForCharacterization(2).toQColor());
  EXPECT_EQ(plain.ops[1].pen.widthF(), 2);
  EXPECT_EQ(plain.ops[1].pen.color(), n2::Color::white(1, 0.5).toQColor());

  button.setMouseOver(true);
  const Recording over = record([&](QPainter& p) {
    BSRButtonPainter::drawInRect(p, button, {40, 60, 10, 10});
  });
  // Hovering recolours the ring to the characterization colour at half alpha.
  EXPECT_EQ(over.ops.last().pen.color(),
            BSRLesion::colorForCharacterization(2).withAlpha(0.5).toQColor());

  button.setHidden(true);
  EXPECT_TRUE(record([&](QPainter& p) {
                BSRButtonPainter::drawInRect(p, button, {0, 0, 10, 10});
              }).ops.isEmpty());
  // As with the lesion button, hiding keeps the last drawn frame.
  EXPECT_EQ(button.frame(), QRectF(40, 60, 10, 10));
}

TEST_F(BSRButtonDrawing, LabelFollowsTheReportLanguage) {
  BSRLesionButton button(BSRLesion::lesionWithType(4));
  button.setMouseOver(true);
  // Each call redraws the button, so the label reflects the language current at that moment.
  // `value(0)` yields an empty text, not a crash, if nothing was drawn.
  auto labelText = [&] {
    return record([&](QPainter& p) {
             BSRButtonPainter::drawInRect(p, button, {0, 0, 30, 30});
           })
        .texts.value(0)
        .text;
  };
  EXPECT_EQ(labelText(), "Spiculated");
  // Only the report language changes here; the name of lesion type 4 is taken from it on the next
  // draw.
  useReportLanguage("fr");
  EXPECT_EQ(labelText(), QStringLiteral("Spicul\u00e9e"));
}

}  // namespace
