// The drawing passes and the segments the view gets: what each pass fills, strokes and writes,
// in which style, and the segments' construction. Recorded with no transform, so recorded
// coordinates are design units (y upwards).

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <cmath>

#include "CASRArtwork.h"
#include "CASRDiagramGeometry.h"
#include "CASRSegment.h"
#include "kit/testing/RecordingPaintDevice.h"

using namespace casr;
using kit::testing::RecordingPaintDevice;

namespace {

class CASRArtworkPasses : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "coronary_artwork_test";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
  }
  template <typename Draw>
  void record(Draw draw) {
    device.clear();
    QPainter p(&device);
    draw(p);
  }
  RecordingPaintDevice device{QSizeF(921, 508)};
};

}  // namespace

TEST_F(CASRArtworkPasses, CreateSegmentsAppendsSixteenNamedInOrder) {
  QObject owner;
  QList<CASRSegment*> segments;
  segments.append(new CASRSegment(&owner));  // kept: the list is appended to, not replaced
  CASRArtwork::createSegments(segments, &owner);
  ASSERT_EQ(segments.size(), 17);
  for (int n = 1; n <= 16; ++n) {
    EXPECT_EQ(segments[n]->name(), QString::number(n));
    EXPECT_EQ(segments[n]->state(), 0u);
    EXPECT_EQ(segments[n]->parent(), &owner);
    EXPECT_EQ(segments[n]->path(), CASRDiagramGeometry::shared().segment(n).toPainterPath());
  }
  // A point on decoration shape 1 only.
  for (int n = 1; n <= 16; ++n) EXPECT_FALSE(segments[n]->containsPoint(QPointF(320, 480)));
  EXPECT_TRUE(segments[10]->containsPoint(QPointF(879, 236)));
}

TEST_F(CASRArtworkPasses, DecorationAndLimits) {
  record([](QPainter& p) { CASRArtwork::drawDeco(p); });
  ASSERT_EQ(device.ops().size(), 6);
  for (int n = 1; n <= 6; ++n) {
    const auto& op = device.ops()[n - 1];
    EXPECT_TRUE(op.fill);
    EXPECT_EQ(op.brush.color(), QColor::fromRgbF(0.9f, 0.9f, 0.9f));
    EXPECT_EQ(op.path.fillRule(), Qt::WindingFill);
    EXPECT_EQ(op.path, CASRDiagramGeometry::shared().decoration(n).toPainterPath());
  }
  record([](QPainter& p) { CASRArtwork::drawLimits(p); });
  ASSERT_EQ(device.ops().size(), 14);
  for (const auto& op : device.ops()) {
    EXPECT_FALSE(op.fill);
    EXPECT_EQ(op.pen.color(), QColor::fromRgbF(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(op.pen.widthF(), 3.0);
    EXPECT_EQ(op.pen.capStyle(), Qt::FlatCap);
    EXPECT_EQ(op.pen.joinStyle(), Qt::MiterJoin);
    EXPECT_EQ(op.pen.style(), Qt::SolidLine);
  }
  EXPECT_EQ(device.ops()[9].path.elementCount(), 3);  // the L-shaped stroke 10
}

TEST_F(CASRArtworkPasses, SegmentsAreFilledWhiteOutlinedAndTintedWhenHighlighted) {
  QObject owner;
  QList<CASRSegment*> segments;
  CASRArtwork::createSegments(segments, &owner);
  segments[3]->highlight();
  record([&](QPainter& p) { CASRArtwork::drawSegments(p, segments); });
  ASSERT_EQ(device.ops().size(), 16 * 2 + 1);
  int i = 0;
  for (int n = 1; n <= 16; ++n) {
    const auto& fill = device.ops()[i++];
    const auto& stroke = device.ops()[i++];
    EXPECT_TRUE(fill.fill);
    EXPECT_EQ(fill.brush.color(), QColor(Qt::white));
    EXPECT_FALSE(stroke.fill);
    EXPECT_EQ(stroke.pen.color(), QColor::fromRgbF(0, 0, 0, 0.5f));
    EXPECT_EQ(stroke.pen.widthF(), 1.0);
    if (n == 4) {
      const auto& tint = device.ops()[i++];
      EXPECT_TRUE(tint.fill);
      EXPECT_EQ(tint.brush.color(), QColor::fromRgbF(0.6f, 0.0f, 1.0f, 0.2f));
    }
  }
}

TEST_F(CASRArtworkPasses, TitlesAndTheCadRadsValue) {
  record([](QPainter& p) { CASRArtwork::drawTitles(p, QString()); });
  EXPECT_EQ(device.texts().size(), 34);
  record([](QPainter& p) { CASRArtwork::drawTitles(p, QStringLiteral("")); });
  EXPECT_EQ(device.texts().size(), 34);
  record([](QPainter& p) { CASRArtwork::drawTitles(p, QStringLiteral("3")); });
  ASSERT_EQ(device.texts().size(), 35);
  QList<double> aortaSizes;
  for (const auto& t : device.texts()) {
    SCOPED_TRACE(t.text.toStdString());
    EXPECT_TRUE(t.font.bold());
    EXPECT_TRUE(QFontInfo(t.font).family().startsWith("Nimbus Sans"));
    if (t.text == "Aorta") aortaSizes.append(t.font.pointSizeF());
    if (t.text == "CAD-RADS 3") {
      EXPECT_EQ(t.font.pointSizeF(), 24);
      EXPECT_NEAR(t.origin.x(), 10, 1e-9);
      EXPECT_NEAR(t.rect.bottom(), 36.38, 1e-9);  // its line starts at the rectangle's top
    }
    if (t.text == "15") {
      EXPECT_EQ(t.font.pointSizeF(), 15);
      EXPECT_NEAR(t.rect.bottom(), 0.33 + 30, 1e-9);  // (602, 0.33, 30, 30): moved up by 4
      EXPECT_NEAR(t.origin.x(), 602, 1e-9);
    }
  }
  EXPECT_EQ(aortaSizes, QList<double>({20, 20.49}));
  // The value goes in as typed.
  record([](QPainter& p) { CASRArtwork::drawTitles(p, QStringLiteral("4A/S/HRP %d")); });
  EXPECT_EQ(device.texts()[15].text, "CAD-RADS 4A/S/HRP %d");
}

// The title is the only place the CAD-RADS value reaches the report: it stands whole on one line,
// its type smaller as far as needed (24 down to 12); a value that cannot stand there at 12 does
// not fit (the window refuses it) and is drawn at 12.
TEST_F(CASRArtworkPasses, TheTitleFitsItsTextOnOneLine) {
  struct Case {
    const char* value;
    double largest, smallest;  // the size it is drawn at lies in [smallest, largest]
    bool fits;
  };
  const Case cases[] = {
      {"3", 24, 24, true},
      {"4A/HRP", 24, 24, true},
      {"4B/P3/HRP/I+/S/G/E - LM", 23.75, 12, true},
      {"4B/P4/HRP/I+/S/G/E - LM 70-99%, LAD 50-69%", 23.75, 12, true},
      {"4B/P4/HRP/I+/S/G/E - LM 70-99%, proximal LAD 50-69%, mid LAD 25-49%, RCA 1-24%", 12, 12,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const QString value = QString::fromLatin1(c.value);
    const double size = CASRArtwork::titleFontSize(value);
    EXPECT_LE(size, c.largest);
    EXPECT_GE(size, c.smallest);
    EXPECT_EQ(CASRArtwork::titleFits(value), c.fits);
    record([&](QPainter& p) { CASRArtwork::drawTitles(p, value); });
    QList<RecordingPaintDevice::Text> title;
    for (const auto& t : device.texts())
      if (std::abs(t.origin.x() - 10) < 1e-9) title.append(t);  // no other text starts at x 10
    ASSERT_FALSE(title.isEmpty());
    EXPECT_EQ(title.first().font.pointSizeF(), size);
    EXPECT_NEAR(title.first().rect.bottom(), 36.38, 1e-9);  // the first line at the top
    if (c.fits) {
      ASSERT_EQ(title.size(), 1);  // one line, whole
      EXPECT_EQ(title.first().text, CASRArtwork::titleText(value));
      EXPECT_LE(title.first().rect.right(), 410 + 1e-9);
    }
  }
}

TEST_F(CASRArtworkPasses, TextRowsMatchTheTable) {
  const auto& rows = CASRDiagramGeometry::textRows();
  ASSERT_EQ(rows.size(), 35);
  EXPECT_EQ(rows[15].text, "CAD-RADS %@");
  EXPECT_EQ(rows[15].rect, QRectF(10, -10, 400, 46.38));
  EXPECT_EQ(rows[1].fontSize, 20.49);
  EXPECT_EQ(CASRDiagramGeometry::drawnRect(rows[33]), QRectF(602, 0.33, 30, 30));
  EXPECT_EQ(rows[33].text, "15");
  EXPECT_EQ(CASRDiagramGeometry::drawnRect(rows[18]), QRectF(470, 300, 58.93, 58.93));  // "RI"
  // "10" and "D2" have rectangles past the right edge.
  EXPECT_NEAR(rows[28].rect.right(), 928.67, 1e-9);
  EXPECT_NEAR(rows[11].rect.right(), 933.63, 1e-9);
}
