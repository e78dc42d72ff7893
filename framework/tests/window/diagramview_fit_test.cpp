// The diagram view base: the uniform, centred fit of the design space, the y-up mapping of mouse
// points, upright text, and the PDF and bitmap of the drawing area alone.

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include "WindowTestSupport.h"

namespace {

using windowtest::TestDiagramView;

struct FitCase {
  double width, height;
  double scale, tx, ty;
};

TEST(DiagramViewFit, FitsTheDesignUniformlyAndCentred) {
  const FitCase cases[] = {
      {508, 580, 2, 0, 0},    // exactly twice the design: both factors agree
      {600, 290, 1, 173, 0},  // the height limits
      {254, 600, 1, 0, 155},  // the width limits
      {127, 145, 0.5, 0, 0},
      {300, 300, 300.0f / 290.0f, float((300 - 254 * double(300.0f / 290.0f)) / 2),
       float((300 - 290 * double(300.0f / 290.0f)) / 2)},
  };
  TestDiagramView view;
  for (const FitCase& c : cases) {
    // The rectangle's origin plays no part.
    for (const QPointF origin : {QPointF(0, 0), QPointF(40, -17)}) {
      view.computeTransformForBounds(QRectF(origin, QSizeF(c.width, c.height)));
      const QTransform t = view.transform();
      EXPECT_FLOAT_EQ(t.m11(), c.scale) << c.width << "x" << c.height;
      EXPECT_FLOAT_EQ(t.m22(), c.scale);
      EXPECT_FLOAT_EQ(t.dx(), c.tx) << c.width << "x" << c.height;
      EXPECT_FLOAT_EQ(t.dy(), c.ty) << c.width << "x" << c.height;
      EXPECT_TRUE((t * view.invertedTransform()).isIdentity());
    }
  }
  view.computeTransformForBounds(QRectF(0, 0, 600, 290));
  EXPECT_EQ(view.transform().map(QPointF(0, 0)), QPointF(173, 0));
  EXPECT_EQ(view.invertedTransform().map(QPointF(173, 0)), QPointF(0, 0));
}

TEST(DiagramViewFit, FollowsEveryResizeAndSurvivesAZeroDesign) {
  TestDiagramView view;
  EXPECT_TRUE(view.transform().isIdentity());
  view.resize(600, 290);
  EXPECT_FLOAT_EQ(view.transform().dx(), 173);
  view.resize(508, 580);
  EXPECT_FLOAT_EQ(view.transform().m11(), 2);
  EXPECT_FLOAT_EQ(view.transform().dx(), 0);

  view.design = QSizeF(0, 290);
  view.computeTransformForBounds(QRectF(0, 0, 100, 100));
  EXPECT_TRUE(view.transform().isIdentity());
  EXPECT_TRUE(view.invertedTransform().isIdentity());
}

TEST(DiagramViewFit, MousePointsAreFlippedIntoTheYUpDesign) {
  TestDiagramView view;
  view.resize(600, 290);
  // The widget's bottom-left pixel row is the design's origin; its top is the design's top.
  EXPECT_EQ(view.designPointFromWidgetPoint(QPointF(173, 290)), QPointF(0, 0));
  EXPECT_EQ(view.designPointFromWidgetPoint(QPointF(173 + 254, 0)), QPointF(254, 290));
  EXPECT_EQ(view.viewPointFromWidgetPoint(QPointF(10, 40)), QPointF(10, 250));
}

TEST(DiagramViewFit, DrawsTheDesignOriginAtTheBottomLeftOnScreen) {
  TestDiagramView view;
  view.resize(254, 290);
  view.setAttribute(Qt::WA_TranslucentBackground);
  QImage img(view.size(), QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  view.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_EQ(img.pixelColor(5, 285), QColor(255, 0, 0));  // bottom left: the red square
  EXPECT_EQ(img.pixelColor(5, 5).alpha(), 0);            // top left: nothing
}

// A view whose text must read upright: draws "T" in black at the top of a rectangle.
class TextView : public windowtest::TestDiagramView {
 protected:
  void drawRect(QPainter& painter, const QRectF&) override {
    QFont font = painter.font();
    font.setPixelSize(60);
    painter.setFont(font);
    painter.setPen(Qt::black);
    drawText(painter, QRectF(0, 0, 254, 290), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("T"));
  }
};

TEST(DiagramViewFit, TextIsDrawnUprightAtTheTopOfItsRectangle) {
  TextView view;
  view.resize(254, 290);
  QImage img(view.size(), QImage::Format_ARGB32);
  img.fill(Qt::white);
  view.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  // The glyph sits in the top band; a "T" has more ink in its top rows than in its bottom ones.
  int top = -1, bottom = -1;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 80; ++x)
      if (qGray(img.pixel(x, y)) < 128) {
        if (top < 0) top = y;
        bottom = y;
      }
  ASSERT_GE(top, 0) << "no text in the top band";
  auto ink = [&](int y) {
    int n = 0;
    for (int x = 0; x < 80; ++x) n += qGray(img.pixel(x, y)) < 128;
    return n;
  };
  EXPECT_GT(ink(top + 1), 2 * ink(bottom - 1));
}

TEST(DiagramViewFit, PdfAndImageHoldTheDrawingAreaOnly) {
  QTemporaryDir dir;
  TestDiagramView view;
  view.resize(600, 290);
  struct Case {
    QRectF rect;
    QString pageSize;
  } cases[] = {
      {QRectF(0, 0, 254, 290), QStringLiteral("254 x 290 pts")},  // the design size in points
      {QRectF(0, 0, 508, 580), QStringLiteral("508 x 580 pts")},
      {QRectF(0, 0, 600, 290), QStringLiteral("254 x 290 pts")},  // margins left out
  };
  for (const Case& c : cases) {
    const QByteArray pdf = view.dataWithPDFInsideRect(c.rect);
    const QString path = dir.filePath(QStringLiteral("view.pdf"));
    QFile::remove(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf);
    f.close();
    const QString info = reporttest::run(QStringLiteral("pdfinfo"), {path});
    EXPECT_TRUE(info.contains(c.pageSize)) << info.toStdString();
    EXPECT_EQ(reporttest::pdfPageCount(path), 1);
  }
  // The transforms stay fitted to the last rectangle.
  EXPECT_FLOAT_EQ(view.transform().dx(), 173);

  view.resize(508, 580);
  const QImage img = view.image();
  ASSERT_EQ(img.size(), QSize(508, 580));
  EXPECT_EQ(img.pixelColor(10, 570), QColor(255, 0, 0));  // the origin square, scaled by 2
  EXPECT_EQ(img.pixelColor(50, 570).alpha(), 0);
  view.resize(600, 290);
  EXPECT_EQ(view.image().size(), QSize(254, 290));
}

}  // namespace
