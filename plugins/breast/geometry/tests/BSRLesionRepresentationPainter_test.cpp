// Drawing a lesion's marker: placement by drawing, the disc, pictogram, badge and outside sign,
// the nipple line and its label, and the info box.

#include <gtest/gtest.h>

#include <QObject>
#include <QPainter>
#include <cmath>

#include "BSRLesion.h"
#include "BSRLesionRepresentation.h"
#include "BSRLesionRepresentationPainter.h"
#include "BSRSegment.h"
#include "BreastTestSupport.h"
#include "kit/testing/RecordingPaintDevice.h"

using namespace bsr;
using kit::testing::RecordingPaintDevice;
using P = QPointF;

namespace {

struct LesionRecording {
  QVector<RecordingPaintDevice::Op> ops;
  QVector<RecordingPaintDevice::Text> texts;
  QTransform transformAfter;
};

class BSRMarkerDrawing : public test::BreastTest {
 protected:
  void SetUp() override {
    test::guiApplication();
    BreastTest::SetUp();
    segment.setNipplePoint({5, 111});
    segment.setSide(BSRSegmentSideRight);
  }

  template <typename Draw>
  static LesionRecording record(Draw draw) {
    RecordingPaintDevice device(QSizeF(738, 363));
    QPainter painter(&device);
    draw(painter);
    LesionRecording r{device.ops(), device.texts(), painter.transform()};
    painter.end();
    r.ops = device.ops();
    r.texts = device.texts();
    return r;
  }

  static QColor qcolor(const n2::Color& c) { return c.toQColor(); }

  // A numbered, characterized lesion of type 2 with its oblique marker in `segment`.
  std::unique_ptr<BSRLesion> makeLesion(quint64 index = 3, float distance = 0) {
    auto lesion = BSRLesion::lesionWithType(2);
    lesion->setIndex(index);
    lesion->setCharacterization(2);
    lesion->setNippleDistance(distance);
    lesion->setObliqueSegment(&segment);
    return lesion;
  }

  BSRSegment segment;
};

TEST_F(BSRMarkerDrawing, DrawingPlacesTheMarkerAtTheMarkerSize) {
  auto lesion = makeLesion();
  BSRLesionRepresentation& marker = *lesion->obliqueRepresentation();
  EXPECT_FALSE(marker.isValid());
  EXPECT_TRUE(marker.isAtDefaultPosition());
  record([&](QPainter& p) { BSRLesionRepresentationPainter::draw(p, marker); });
  EXPECT_TRUE(marker.isValid());
  EXPECT_EQ(marker.frame(), QRectF(0, 0, 20, 20));

  marker.setFrame({40, 50, 30, 40});
  record([&](QPainter& p) { BSRLesionRepresentationPainter::draw(p, marker); });
  EXPECT_EQ(marker.frame(), QRectF(40, 50, 20, 20));
  ASSERT_TRUE(marker.contourPath());
  EXPECT_EQ(marker.contourPath()->boundingRect(), QRectF(40, 50, 20, 20));
}

TEST_F(BSRMarkerDrawing, DiscPictogramBadgeInOrderAndTheTransformRestored) {
  auto lesion = makeLesion(3);
  const LesionRecording r = record([&](QPainter& p) {
    p.translate(7, 9);
    BSRLesionRepresentationPainter::drawInRect(p, *lesion->obliqueRepresentation(),
                                               {10, 20, 20, 20});
  });
  const n2::Color suspect = BSRLesion::colorForCharacterization(2);
  ASSERT_EQ(r.ops.size(), 4);
  // Disc filled in the characterization colour, outlined 1 wide in it darkened by a fifth.
  EXPECT_TRUE(r.ops[0].fill);
  EXPECT_EQ(r.ops[0].brush.color(), qcolor(suspect));
  EXPECT_EQ(r.ops[0].path.boundingRect(), QRectF(17, 29, 20, 20));
  EXPECT_FALSE(r.ops[1].fill);
  EXPECT_EQ(r.ops[1].pen.widthF(), 1);
  EXPECT_EQ(r.ops[1].pen.color(), qcolor(suspect.blended(0.2, n2::Color::white(0))));
  // The white pictogram, then the white badge right of the disc in its upper half.
  EXPECT_EQ(r.ops[2].brush.color(), QColor(Qt::white));
  EXPECT_EQ(r.ops[3].brush.color(), QColor(Qt::white));
  const QRectF badge = r.ops[3].path.boundingRect();
  EXPECT_NEAR(badge.left(), 7 + 10 + 20 - 0.5, 1e-9);
  EXPECT_NEAR(badge.top(), 9 + 20 + 10 + 0.5, 1e-9);
  EXPECT_NEAR(badge.width(), 10, 1e-9);
  EXPECT_NEAR(badge.height(), 10, 1e-9);
  ASSERT_EQ(r.texts.size(), 1);
  EXPECT_EQ(r.texts[0].text, "3");
  EXPECT_EQ(r.texts[0].font.pixelSize(), 7);
  EXPECT_NEAR(r.texts[0].rect.center().x(), badge.center().x(), 0.5);
  EXPECT_EQ(r.transformAfter, QTransform::fromTranslate(7, 9));
}

TEST_F(BSRMarkerDrawing, NoBadgeWithoutANumber) {
  auto lesion = makeLesion(0);
  const LesionRecording r = record([&](QPainter& p) {
    BSRLesionRepresentationPainter::drawInRect(p, *lesion->obliqueRepresentation(),
                                               {10, 20, 20, 20});
  });
  EXPECT_EQ(r.ops.size(), 3);
  EXPECT_TRUE(r.texts.isEmpty());
}

TEST_F(BSRMarkerDrawing, OpacityFadesOnlyTheDisc) {
  auto lesion = makeLesion(1);
  lesion->obliqueRepresentation()->setOpacity(0.3);
  const LesionRecording r = record([&](QPainter& p) {
    BSRLesionRepresentationPainter::drawInRect(p, *lesion->obliqueRepresentation(),
                                               {10, 20, 20, 20});
  });
  ASSERT_EQ(r.ops.size(), 4);
  EXPECT_NEAR(r.ops[0].brush.color().alphaF(), 0.3, 1e-3);
  EXPECT_NEAR(r.ops[1].pen.color().alphaF(), 0.3, 1e-3);
  EXPECT_EQ(r.ops[2].brush.color().alphaF(), 1);  // pictogram
  EXPECT_EQ(r.ops[3].brush.color().alphaF(), 1);  // badge
}

TEST_F(BSRMarkerDrawing, OutsideSignOnTheUpperLeftCornerAndNoNippleLine) {
  auto lesion = makeLesion(0, 4.5f);
  BSRLesionRepresentation& marker = *lesion->obliqueRepresentation();
  marker.setOutside(true);
  const LesionRecording r = record([&](QPainter& p) {
    BSRLesionRepresentationPainter::drawInRect(p, marker, {100, 50, 20, 20});
  });
  ASSERT_EQ(r.ops.size(), 5);  // disc, outline, pictogram, black disc, white cross
  EXPECT_TRUE(r.ops[3].fill);
  EXPECT_EQ(r.ops[3].brush.color(), QColor(Qt::black));
  EXPECT_EQ(r.ops[3].path.boundingRect(), QRectF(94, 64, 12, 12));
  EXPECT_FALSE(r.ops[4].fill);
  EXPECT_EQ(r.ops[4].pen.color(), QColor(Qt::white));
  EXPECT_EQ(r.ops[4].pen.widthF(), 1);
  EXPECT_EQ(r.ops[4].pen.capStyle(), Qt::RoundCap);
  const double k = 6 * std::sqrt(2.0) - 6 + 1;
  const QRectF cross = r.ops[4].path.boundingRect();
  EXPECT_NEAR(cross.left(), 94 + k, 1e-9);
  EXPECT_NEAR(cross.width(), 12 - 2 * k, 1e-9);
  EXPECT_NEAR(cross.height(), 12 - 2 * k, 1e-9);
}

TEST_F(BSRMarkerDrawing, NippleLineUnderTheDiscAndTheLabelApart) {
  auto lesion = makeLesion(0, 4.5f);
  BSRLesionRepresentation& marker = *lesion->obliqueRepresentation();
  const LesionRecording r = record([&](QPainter& p) {
    BSRLesionRepresentationPainter::drawInRect(p, marker, {100, 150, 20, 20});
  });
  const n2::Color c = BSRLesion::colorForCharacterization(2);
  ASSERT_EQ(r.ops.size(), 4);  // line, disc, outline, pictogram: the label is a pass of its own
  EXPECT_TRUE(r.texts.isEmpty());
  EXPECT_FALSE(r.ops[0].fill);
  EXPECT_EQ(r.ops[0].pen.widthF(), 2);
  EXPECT_EQ(r.ops[0].pen.capStyle(), Qt::RoundCap);
  EXPECT_EQ(r.ops[0].pen.color(), qcolor(c.blended(0.2, n2::Color::white(1))));
  EXPECT_EQ(r.ops[0].path.boundingRect(), QRectF(P(5, 111), P(110, 160)));

  const LesionRecording label =
      record([&](QPainter& p) { BSRLesionRepresentationPainter::drawNippleLabel(p, marker); });
  ASSERT_EQ(label.ops.size(), 2);  // label outline, label fill
  EXPECT_FALSE(label.ops[0].fill);
  EXPECT_EQ(label.ops[0].pen.widthF(), 0.5);
  EXPECT_TRUE(label.ops[1].fill);
  EXPECT_EQ(label.ops[1].brush.color(), qcolor(c.blended(0.8, n2::Color::white(1))));
  ASSERT_EQ(label.texts.size(), 1);
  EXPECT_EQ(label.texts[0].text, "4.5 cm");
  EXPECT_EQ(label.texts[0].font.pixelSize(), 8);
  // The label's box: 3 left, right and below the text, 1 above it, centred on the line.
  const QRectF box = label.ops[1].path.boundingRect();
  EXPECT_NEAR(box.center().x(), (5 + 110) / 2.0, 0.01);
  // Taken outside, the marker has neither.
  marker.setOutside(true);
  EXPECT_FALSE(BSRLesionRepresentationPainter::hasNippleDistance(marker));
  EXPECT_TRUE(record([&](QPainter& p) {
                BSRLesionRepresentationPainter::drawNippleLabel(p, marker);
              }).ops.isEmpty());
}

TEST_F(BSRMarkerDrawing, NoNippleLineWithoutDistanceOrSegment) {
  auto noDistance = makeLesion(0, 0);
  auto noSegment = makeLesion(0, 4.5f);
  noSegment->setObliqueSegment(nullptr);
  auto otherView = makeLesion(0, 4.5f);
  for (BSRLesionRepresentation* marker :
       {noDistance->obliqueRepresentation().get(), noSegment->obliqueRepresentation().get(),
        otherView->craniocaudalRepresentation().get()}) {
    const LesionRecording r = record([&](QPainter& p) {
      BSRLesionRepresentationPainter::drawInRect(p, *marker, {100, 150, 20, 20});
    });
    EXPECT_EQ(r.ops.size(), 3);
    EXPECT_TRUE(r.texts.isEmpty());
  }
}

TEST(BSRMarkerNippleLabel, CentredOnTheLineOrMovedOffTheMarker) {
  const QRectF frame(100, 100, 20, 20);  // centre (110, 110)
  const QSizeF text(24, 9);
  struct Case {
    P nipple;
    double expectedY;  // bottom of the text rectangle
  };
  const Case cases[] = {
      {{10, 110}, 110 - 4.5},     // far to the left: centred on the line's middle
      {{110, 20}, 65 - 4.5},      // far below: centred
      {{110, 104}, 100 - 9 - 5},  // close below: under the marker is nearer
      {{110, 118}, 120 + 5},      // close above: over the marker
      {{110, 110}, 120 + 5},      // ... equally near both: over
  };
  for (const Case& c : cases) {
    const QRectF label = BSRLesionRepresentationPainter::nippleLabelRect(frame, c.nipple, text);
    EXPECT_NEAR(label.center().x(), (c.nipple.x() + 110) / 2, 1e-9) << c.nipple.y();
    EXPECT_NEAR(label.top(), c.expectedY, 1e-9) << c.nipple.x() << ", " << c.nipple.y();
    EXPECT_EQ(label.size(), text);
  }
}

TEST_F(BSRMarkerDrawing, InfoLinesOnlyForWhatTheLesionHas) {
  auto lesion = BSRLesion::lesionWithType(-1);
  EXPECT_TRUE(
      BSRLesionRepresentationPainter::infoLines(*lesion->obliqueRepresentation()).isEmpty());
  lesion->obliqueRepresentation()->setMouseOver(true);
  const LesionRecording none = record([&](QPainter& p) {
    BSRLesionRepresentationPainter::drawInfo(p, *lesion->obliqueRepresentation());
  });
  EXPECT_TRUE(none.ops.isEmpty());

  lesion->setIndex(4);
  lesion->setType(3);
  lesion->setCharacterization(3);
  lesion->setSize(12.5f);
  lesion->setNippleDistance(30);
  lesion->setComment(QStringLiteral("two\nlines"));
  const QString nbsp(QChar(0x00A0));
  EXPECT_EQ(BSRLesionRepresentationPainter::infoLines(*lesion->obliqueRepresentation()),
            (QStringList{"Index: 4",
                         "Type: Irregular" + nbsp + "or" + nbsp + "Ill-Defined" + nbsp + "Mass",
                         "Characterization: Highly" + nbsp + "Suspect", "Size: 12.5 cm",
                         "Distance: 30 cm", "Comment: two\nlines"}));
  // The labels come from the plug-in's own table, with their colon as the user's language
  // writes it (French puts a no-break space before it); the values from the report language.
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  useReportLanguage("fr");
  const QStringList french =
      BSRLesionRepresentationPainter::infoLines(*lesion->obliqueRepresentation());
  EXPECT_EQ(french[0], QStringLiteral("Num\u00e9ro") + nbsp + ": 4");
  EXPECT_EQ(french[2],
            "Characterization" + nbsp + QStringLiteral(": Tr\u00e8s") + nbsp + "suspect");
}

// The diagram writes a length as the table and the report of its language do ("9,95 cm" in a
// French report), the digits the length was typed with.
TEST_F(BSRMarkerDrawing, LabelsAndTheInfoBoxWriteLengthsInTheReportsNumberFormat) {
  auto lesion = makeLesion(3, 9.95f);
  lesion->setSize(0.125f);
  BSRLesionRepresentation& marker = *lesion->obliqueRepresentation();
  record([&](QPainter& p) {
    BSRLesionRepresentationPainter::drawInRect(p, marker, {100, 150, 20, 20});
  });
  for (const char* language : {"fr", "en"}) {
    SCOPED_TRACE(language);
    useReportLanguage(language);
    const QString point = QString::fromLatin1(*language == 'f' ? "," : ".");
    const LesionRecording label =
        record([&](QPainter& p) { BSRLesionRepresentationPainter::drawNippleLabel(p, marker); });
    ASSERT_EQ(label.texts.size(), 1);
    EXPECT_EQ(label.texts[0].text, "9" + point + "95 cm");
    const QStringList info = BSRLesionRepresentationPainter::infoLines(marker);
    EXPECT_TRUE(info.filter("Size").value(0).endsWith(": 0" + point + "125 cm"))
        << info.join('|').toStdString();
    EXPECT_TRUE(info.filter("Distance").value(0).endsWith(": 9" + point + "95 cm"))
        << info.join('|').toStdString();
  }
}

TEST(BSRMarkerComment, LongCommentsAreCutWithoutSplittingACharacter) {
  const QString hundred(100, QLatin1Char('a')), hundredOne(101, QLatin1Char('a'));
  EXPECT_EQ(BSRLesionRepresentationPainter::shortenedComment(hundred), hundred);
  EXPECT_EQ(BSRLesionRepresentationPainter::shortenedComment(hundredOne),
            QString(99, QLatin1Char('a')) + "...");
  // A character outside the basic plane in units 99 and 100 is left out whole.
  const QString face = QString::fromUcs4(U"\U0001F600");
  const QString split = QString(98, QLatin1Char('a')) + face + "bb";
  EXPECT_EQ(BSRLesionRepresentationPainter::shortenedComment(split),
            QString(98, QLatin1Char('a')) + "...");
  const QString whole = QString(97, QLatin1Char('a')) + face + "bb";
  EXPECT_EQ(BSRLesionRepresentationPainter::shortenedComment(whole),
            QString(97, QLatin1Char('a')) + face + "...");
}

TEST_F(BSRMarkerDrawing, InfoBoxUnderTheMarkerWidenedNearTheBottom) {
  const QString text = QStringLiteral("Index: 1\nType: Spiculated\nSize: 2 cm\nComment: x");
  // High up: the text at its natural width, the box's top 5 under the marker.
  const QRectF high = BSRLesionRepresentationPainter::infoBoxRect({100, 200, 20, 20}, text);
  EXPECT_EQ(high.left(), 100);
  EXPECT_NEAR(high.bottom(), 195, 1e-9);
  // Near the bottom: no room below, so the text is widened as far as it goes and stays on as
  // few lines as it can.
  const QRectF low = BSRLesionRepresentationPainter::infoBoxRect({100, 15, 20, 20}, text);
  EXPECT_NEAR(low.bottom(), 10, 1e-9);
  EXPECT_LE(low.height() - 10, low.width() - 10);
  EXPECT_NEAR(low.height(), high.height(), 1e-6);  // four lines either way
  const QString wrapping =
      QStringLiteral("Comment: ") +
      QString(40, QLatin1Char('w')).replace(QLatin1Char('w'), QStringLiteral("w "));
  const QRectF narrow = BSRLesionRepresentationPainter::infoBoxRect({100, 200, 20, 20}, wrapping);
  const QRectF wide = BSRLesionRepresentationPainter::infoBoxRect({100, 40, 20, 20}, wrapping);
  EXPECT_GT(wide.width(), narrow.width());
  EXPECT_LT(wide.height(), narrow.height());
  EXPECT_GE(40 - 5 - (wide.height() - 10), 10 - 1e-9);
}

// What lies along the view's bottom edge (the lesion-type buttons) would cover a box that reaches
// below its floor: the box then stands over the marker, `clearance` above it.
TEST_F(BSRMarkerDrawing, InfoBoxOverTheMarkerWhereItWouldReachBelowTheFloor) {
  const QString text = QStringLiteral("Index: 1\nType: Spiculated\nSize: 2 cm\nComment: x");
  struct Case {
    double markerY, floor, clearance;
    bool over;
  };
  const Case cases[] = {
      {200, 20, 5, false},   // high up: under the marker, as ever
      {60, -1e9, 5, false},  // no floor (buttons hidden)
      {60, 20, 5, true},     // low: the box would reach under 20
      {60, 20, 20, true},    // ... and over the characterization buttons
      {15, 12, 5, true},     // very low: widened under it would still be covered
  };
  for (const Case& c : cases) {
    const QRectF frame(100, c.markerY, 20, 20);
    const QRectF box =
        BSRLesionRepresentationPainter::infoBoxRect(frame, text, c.floor, c.clearance);
    EXPECT_EQ(box.left(), 100) << c.markerY;
    if (c.over) {
      EXPECT_NEAR(box.top(), c.markerY + 20 + c.clearance, 1e-9) << c.markerY;
      EXPECT_LE(box.height() - 10, box.width() - 10) << c.markerY;  // not taller than wide
    } else {
      EXPECT_NEAR(box.bottom(), c.markerY - 5, 1e-9) << c.markerY;
      EXPECT_GE(box.top(), c.floor) << c.markerY;
    }
  }
}

TEST_F(BSRMarkerDrawing, InfoBoxFillOutlineAndText) {
  auto lesion = makeLesion(2);
  BSRLesionRepresentation& marker = *lesion->obliqueRepresentation();
  marker.setFrame({100, 200, 20, 20});
  const LesionRecording hidden =
      record([&](QPainter& p) { BSRLesionRepresentationPainter::drawInfo(p, marker); });
  EXPECT_TRUE(hidden.ops.isEmpty());
  marker.setMouseOver(true);
  const LesionRecording r =
      record([&](QPainter& p) { BSRLesionRepresentationPainter::drawInfo(p, marker); });
  ASSERT_EQ(r.ops.size(), 2);
  EXPECT_EQ(r.ops[0].brush.color(), qcolor(n2::Color::white(0.95)));
  EXPECT_EQ(r.ops[1].pen.color(), qcolor(n2::Color::white(0.5)));
  EXPECT_EQ(r.ops[1].pen.widthF(), 0.5);
  ASSERT_FALSE(r.texts.isEmpty());
  EXPECT_EQ(r.texts[0].text, "Index: 2");
  EXPECT_NEAR(r.texts[0].rect.left(), 105, 0.5);
}

}  // namespace
