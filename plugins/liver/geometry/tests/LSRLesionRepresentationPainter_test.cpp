// The lesion icon as a painter receives it: disc, border or selection ring, the number and the
// outside badge, in the colours of the lesion's diagnostic at the time of drawing.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>

#include "LSRLesion.h"
#include "LSRLesionRepresentationPainter.h"
#include "kit/testing/RecordingPaintDevice.h"

using namespace lsr;
using kit::testing::RecordingPaintDevice;

namespace {

class LSRIconPainting : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "liver_icon_test";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
  }
  void SetUp() override {
    lesion.setNumber(7);
    lesion.representation()->setCenter({100, 100});
  }
  void paint() {
    device = std::make_unique<RecordingPaintDevice>(QSizeF(1257, 521));
    QPainter p(device.get());
    LSRLesionRepresentationPainter::draw(p, *lesion.representation());
  }
  LSRLesion lesion;
  std::unique_ptr<RecordingPaintDevice> device;
};

QColor rgba(double r, double g, double b, double a = 1) {
  return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

}  // namespace

TEST_F(LSRIconPainting, DiscBorderAndNumberInTheDiagnosticColours) {
  const struct {
    qint64 diagnostic;
    QColor fill, border, text;
  } rows[] = {
      {0, rgba(0.161, 0.334, 0.896), rgba(0.8 * 0.161, 0.8 * 0.334, 0.8 * 0.896), Qt::white},
      {2, rgba(1.0, 0.67, 0.0), rgba(0.8, 0.8 * 0.67, 0.0), Qt::black},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.diagnostic);
    lesion.setDiagnostic(row.diagnostic);
    paint();
    const auto& ops = device->ops();
    ASSERT_EQ(ops.size(), 2);
    EXPECT_TRUE(ops[0].fill);
    EXPECT_EQ(ops[0].brush.color(), row.fill);
    EXPECT_EQ(ops[0].path.boundingRect(), QRectF(73.75, 73.75, 52.5, 52.5));
    EXPECT_FALSE(ops[1].fill);
    EXPECT_EQ(ops[1].pen.color(), row.border);
    EXPECT_DOUBLE_EQ(ops[1].pen.widthF(), 2);
    ASSERT_EQ(device->texts().size(), 1);
    EXPECT_EQ(device->texts()[0].text, "7");
    EXPECT_EQ(device->texts()[0].font.family(), "Helvetica");
    // Centred in the disc on both axes.
    const QRectF box = device->texts()[0].rect.normalized();
    EXPECT_NEAR(box.center().x(), 100, 1.5);
    EXPECT_NEAR(box.center().y(), 100, 3);
  }
  EXPECT_EQ(lesion.representation()->frame(), QRectF(73.75, 73.75, 52.5, 52.5));
}

TEST_F(LSRIconPainting, SelectionRingAndNoNumberBelowZero) {
  lesion.representation()->setSelected(true);
  lesion.setNumber(-1);
  paint();
  const auto& ops = device->ops();
  ASSERT_EQ(ops.size(), 2);
  EXPECT_EQ(ops[1].pen.color(), rgba(179 / 255.0, 215 / 255.0, 1.0));
  EXPECT_DOUBLE_EQ(ops[1].pen.widthF(), 4);
  // The ring is on the disc's own outline, not a grown one.
  EXPECT_EQ(ops[1].path, ops[0].path);
  EXPECT_TRUE(device->texts().isEmpty());
}

TEST_F(LSRIconPainting, OutsideBadge) {
  lesion.setIconSize(100);
  lesion.representation()->setOutside(true);
  paint();
  const auto& ops = device->ops();
  ASSERT_EQ(ops.size(), 4);
  // A black disc of radius 15, 17.57 right of and below the frame's top-left corner (40, 160).
  EXPECT_TRUE(ops[2].fill);
  EXPECT_EQ(ops[2].brush.color(), QColor(Qt::black));
  const QRectF disc = ops[2].path.boundingRect();
  EXPECT_NEAR(disc.width(), 30, 1e-6);
  EXPECT_NEAR(disc.center().x(), 40 + 17.5736, 1e-3);
  EXPECT_NEAR(disc.center().y(), 160 - 17.5736, 1e-3);
  // A white X, 2 wide with round caps, over it.
  EXPECT_FALSE(ops[3].fill);
  EXPECT_EQ(ops[3].pen.color(), QColor(Qt::white));
  EXPECT_DOUBLE_EQ(ops[3].pen.widthF(), 2);
  EXPECT_EQ(ops[3].pen.capStyle(), Qt::RoundCap);
  EXPECT_EQ(ops[3].path.elementCount(), 4);
  EXPECT_NEAR(ops[3].path.boundingRect().center().x(), disc.center().x(), 1e-9);
}
