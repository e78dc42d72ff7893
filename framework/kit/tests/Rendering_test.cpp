// The recording paint device and the renderers: what a drawing routine asks for is recorded in
// device coordinates, and design space (y upwards) lands the right way up in images and SVG.

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include "GuiApplicationEnvironment.h"
#include "kit/Path.h"
#include "kit/testing/RecordingPaintDevice.h"
#include "kit/testing/Rendering.h"

using namespace kit::testing;
using P = QPointF;

namespace {

// A small diagram 100 x 50: a red square at the lower left, a blue one at the upper right.
void drawSquares(QPainter& p) {
  p.fillRect(QRectF(0, 0, 10, 10), Qt::red);
  p.fillRect(QRectF(90, 40, 10, 10), Qt::blue);
}

}  // namespace

TEST(KitRecordingPaintDevice, RecordsFillsStrokesAndTextsInDeviceCoordinates) {
  RecordingPaintDevice device(QSizeF(100, 50));
  EXPECT_EQ(device.width(), 100);
  EXPECT_EQ(device.height(), 50);
  EXPECT_EQ(device.logicalDpiX(), 72);

  const QPainterPath square =
      kit::Path::closedOutline(
          {kit::Path::polyline({P(10, 10), P(20, 10), P(20, 20), P(10, 20), P(10, 10)})})
          .toPainterPath();
  QPen dashed(Qt::green, 0.5, Qt::DashLine);
  QFont font("Nimbus Sans");
  font.setPixelSize(7);
  {
    QPainter p(&device);
    applyDesignTransform(p, 50);
    p.fillPath(square, QColor(200, 200, 200));
    p.strokePath(square, dashed);
    p.setPen(Qt::black);
    p.setBrush(Qt::yellow);
    p.drawPath(square);
    p.setFont(font);
    p.drawText(QRectF(30, 5, 40, 10), Qt::AlignLeft, "Title");
  }
  const auto& ops = device.ops();
  ASSERT_EQ(ops.size(), 4);
  EXPECT_TRUE(ops[0].fill);
  EXPECT_EQ(ops[0].brush.color(), QColor(200, 200, 200));
  EXPECT_FALSE(ops[1].fill);
  EXPECT_EQ(ops[1].pen.style(), Qt::DashLine);
  EXPECT_DOUBLE_EQ(ops[1].pen.widthF(), 0.5);
  // One drawPath with pen and brush: the fill first, then the stroke.
  EXPECT_TRUE(ops[2].fill);
  EXPECT_EQ(ops[2].brush.color(), QColor(Qt::yellow));
  EXPECT_FALSE(ops[3].fill);
  EXPECT_EQ(ops[3].pen.color(), QColor(Qt::black));
  // Device coordinates: y flipped by the design transform.
  EXPECT_EQ(ops[0].path.boundingRect(), QRectF(10, 30, 10, 10));

  ASSERT_EQ(device.texts().size(), 1);
  const RecordingPaintDevice::Text& t = device.texts().first();
  EXPECT_EQ(t.text, "Title");
  EXPECT_EQ(t.font.pixelSize(), 7);
  // Under the y-up transform the text starts at the design rectangle's low edge (y 5, device 45)
  // and runs upwards on the device: the box spans ascent and descent from there.
  const QFontMetricsF metrics(t.font);
  EXPECT_NEAR(t.rect.left(), 30, 1e-9);
  EXPECT_NEAR(t.rect.bottom(), 45, 1e-6);
  EXPECT_NEAR(t.rect.height(), metrics.ascent() + metrics.descent(), 1e-6);
  EXPECT_NEAR(t.rect.width(), metrics.horizontalAdvance("Title"), 0.5);
  EXPECT_NEAR(t.origin.y(), 45 - metrics.ascent(), 1e-6);  // the baseline, flipped

  device.clear();
  EXPECT_TRUE(device.ops().isEmpty());
  EXPECT_TRUE(device.texts().isEmpty());
}

TEST(KitRendering, DesignSpaceIsDrawnTheRightWayUp) {
  const QImage image = renderImage(QSizeF(100, 50), 2, Qt::white, drawSquares);
  ASSERT_EQ(image.size(), QSize(200, 100));
  EXPECT_EQ(image.pixelColor(5, 95), QColor(Qt::red));    // lower left
  EXPECT_EQ(image.pixelColor(195, 5), QColor(Qt::blue));  // upper right
  EXPECT_EQ(image.pixelColor(100, 50), QColor(Qt::white));

  // A region: design x 80-100, y 30-50 at 4x holds the blue square at its upper right.
  const QImage region = renderRegion(QRectF(80, 30, 20, 20), 4, Qt::black, drawSquares);
  ASSERT_EQ(region.size(), QSize(80, 80));
  EXPECT_EQ(region.pixelColor(60, 20), QColor(Qt::blue));
  EXPECT_EQ(region.pixelColor(20, 60), QColor(Qt::black));

  const QString svg = QString::fromUtf8(renderSvg(QSizeF(100, 50), drawSquares));
  EXPECT_TRUE(svg.contains("viewBox=\"0 0 100 50\"")) << svg.toStdString();
  EXPECT_TRUE(svg.contains("#ff0000"));
}
