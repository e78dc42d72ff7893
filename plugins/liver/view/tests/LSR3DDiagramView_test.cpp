// The 3D segment view: the highlight by name, the drawing order and flags, the painter calls of
// the members and the vessels, the palette, the fit and the clipboard's PDF, the current view,
// and a drawing exception.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>
#include <functional>
#include <memory>

#include "LSR3DDiagramView.h"
#include "LSR3DGeometry.h"
#include "foundation/Log.h"
#include "kit/testing/RecordingPaintDevice.h"

namespace lsr {
namespace {

class ApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "liver_3d_view_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
};
::testing::Environment* const kApplication =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// The view with its calls counted: redraw requests, and the members and the vessels in the order
// draw() calls them with their flags. Members can be left out (to look at the vessels alone) or
// made to throw.
class ProbeView : public LSR3DDiagramView {
 public:
  using LSR3DDiagramView::bitmapForCurrentHighlight;
  using LSR3DDiagramView::drawRect;

  int refreshes = 0;
  QStringList calls;
  bool paintMembers = true;
  QString throwIn;

  void refresh() override {
    ++refreshes;
    LSR3DDiagramView::refresh();
  }
  void drawSegment1Highlighted(QPainter& p, bool h) override {
    member(p, "1", h, [&] { LSR3DDiagramView::drawSegment1Highlighted(p, h); });
  }
  void drawSegment2Highlighted(QPainter& p, bool h) override {
    member(p, "2", h, [&] { LSR3DDiagramView::drawSegment2Highlighted(p, h); });
  }
  void drawSegment3Highlighted(QPainter& p, bool h) override {
    member(p, "3", h, [&] { LSR3DDiagramView::drawSegment3Highlighted(p, h); });
  }
  void drawSegment4aHighlighted(QPainter& p, bool h) override {
    member(p, "4a", h, [&] { LSR3DDiagramView::drawSegment4aHighlighted(p, h); });
  }
  void drawSegment4bHighlighted(QPainter& p, bool h) override {
    member(p, "4b", h, [&] { LSR3DDiagramView::drawSegment4bHighlighted(p, h); });
  }
  void drawSegment5Highlighted(QPainter& p, bool h) override {
    member(p, "5", h, [&] { LSR3DDiagramView::drawSegment5Highlighted(p, h); });
  }
  void drawSegment6Highlighted(QPainter& p, bool h) override {
    member(p, "6", h, [&] { LSR3DDiagramView::drawSegment6Highlighted(p, h); });
  }
  void drawSegment7Highlighted(QPainter& p, bool h) override {
    member(p, "7", h, [&] { LSR3DDiagramView::drawSegment7Highlighted(p, h); });
  }
  void drawSegment8Highlighted(QPainter& p, bool h) override {
    member(p, "8", h, [&] { LSR3DDiagramView::drawSegment8Highlighted(p, h); });
  }
  void drawVessels(QPainter& p) override {
    calls << QStringLiteral("vessels");
    LSR3DDiagramView::drawVessels(p);
  }

 private:
  void member(QPainter&, const char* name, bool highlighted, const std::function<void()>& draw) {
    calls << QString::fromLatin1(name) + (highlighted ? QStringLiteral("+") : QStringLiteral("-"));
    if (throwIn == QLatin1String(name)) {
      throw n2::Exception(QStringLiteral("NSInternalInconsistencyException"),
                          QStringLiteral("a broken path"));
    }
    if (paintMembers) draw();
  }
};

std::unique_ptr<ProbeView> designSizedView() {
  auto view = std::make_unique<ProbeView>();
  view->resize(794, 500);  // the design space at a scale of 1
  return view;
}

// What draw() paints, recorded in the design space's own units (y downwards on the device).
struct Recording {
  QVector<kit::testing::RecordingPaintDevice::Op> ops;
  QVector<kit::testing::RecordingPaintDevice::Text> texts;
};

Recording record(ProbeView& view) {
  kit::testing::RecordingPaintDevice device(QSizeF(794, 500));
  {
    QPainter painter(&device);
    painter.translate(0, 500);
    painter.scale(1, -1);
    view.draw(painter);
  }
  return {device.ops(), device.texts()};
}

n2::Color colorOf(const QColor& c) {
  return n2::Color::rgba(c.redF(), c.greenF(), c.blueF(), c.alphaF());
}

void expectColor(const QColor& actual, const n2::Color& expected) {
  const n2::Color a = colorOf(actual);
  EXPECT_NEAR(a.r, expected.r, 1e-4);
  EXPECT_NEAR(a.g, expected.g, 1e-4);
  EXPECT_NEAR(a.b, expected.b, 1e-4);
  EXPECT_NEAR(a.a, expected.a, 1e-4);
}

const char* const kNames[] = {"1", "2", "3", "4a", "4b", "5", "6", "7", "8"};

// The calls draw() makes for a highlight index, as the probe logs them.
QStringList expectedCalls(qint64 index) {
  QStringList out;
  for (int k = 1; k <= 9; ++k) {
    const bool full = index == 0 || index == k;
    out << QString::fromLatin1(kNames[k - 1]) + (full ? QStringLiteral("+") : QStringLiteral("-"));
    if (k == 1) out << QStringLiteral("vessels");
  }
  return out;
}

}  // namespace

TEST(LSR3DDiagramView, ANameSetsItsIndexAndEveryRequestRedraws) {
  struct Case {
    QString name;
    qint64 index;
  };
  const Case cases[] = {
      {QStringLiteral("1"), 1},  {QStringLiteral("2"), 2},  {QStringLiteral("3"), 3},
      {QStringLiteral("4a"), 4}, {QStringLiteral("4b"), 5}, {QStringLiteral("5"), 6},
      {QStringLiteral("6"), 7},  {QStringLiteral("7"), 8},  {QStringLiteral("8"), 9},
      {QStringLiteral("4"), 0},  {QStringLiteral("4A"), 0}, {QStringLiteral("9"), 0},
      {QString(""), 0},          {QStringLiteral(" 1"), 0}, {QString(), 0},
  };
  auto view = designSizedView();
  EXPECT_EQ(view->highlightedSegment(), 0);
  for (const Case& c : cases) {
    view->setHighlightedSegment(3);
    const int before = view->refreshes;
    view->highlightSegmentWithName(c.name);
    EXPECT_EQ(view->highlightedSegment(), c.index) << '"' << c.name.toStdString() << '"';
    EXPECT_EQ(view->refreshes, before + 1);
  }
  // The same name twice: two requests. The setter alone: none.
  const int before = view->refreshes;
  view->highlightSegmentWithName(QStringLiteral("4b"));
  view->highlightSegmentWithName(QStringLiteral("4b"));
  EXPECT_EQ(view->refreshes, before + 2);
  view->setHighlightedSegment(3);
  EXPECT_EQ(view->refreshes, before + 2);
  EXPECT_EQ(view->highlightedSegment(), 3);
}

TEST(LSR3DDiagramView, DrawCallsTheMembersAndTheVesselsInOrderWithTheirFlags) {
  auto view = designSizedView();
  for (const qint64 index : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1}) {
    view->calls.clear();
    view->setHighlightedSegment(index);
    record(*view);
    QStringList expected = expectedCalls(index);
    EXPECT_EQ(view->calls, expected) << "index " << index;
  }
  // Out of range: every member faded.
  EXPECT_TRUE(expectedCalls(10).filter(QStringLiteral("+")).isEmpty());
}

TEST(LSR3DDiagramView, MembersPaintTheirFacesContoursAndLabelsWithTheirPalette) {
  auto view = designSizedView();
  const LSR3DGeometry& g = LSR3DGeometry::shared();
  view->setHighlightedSegment(4);  // "4a" at full strength, the others faded
  const Recording r = record(*view);
  int op = 0;
  for (int k = 1; k <= 9; ++k) {
    const bool full = k == 4;
    const LSR3DGeometry::Segment& s = g.segment(k);
    SCOPED_TRACE(s.name.toStdString());
    for (const LSR3DGeometry::SegmentPath& p : s.paths) {
      ASSERT_LT(op, r.ops.size());
      const auto& o = r.ops[op++];
      switch (p.paint) {
        case LSR3DGeometry::Paint::LightFace:
          EXPECT_TRUE(o.fill);
          expectColor(o.brush.color(), view->lightColorForHighlightedSegment(full));
          break;
        case LSR3DGeometry::Paint::DarkFace:
          EXPECT_TRUE(o.fill);
          expectColor(o.brush.color(), view->darkColorForHighlightedSegment(full));
          break;
        case LSR3DGeometry::Paint::Contour:
          EXPECT_FALSE(o.fill);
          expectColor(o.pen.color(), view->contourColorForHighlightedSegment(full));
          EXPECT_EQ(o.pen.widthF(), 1.0);
          EXPECT_EQ(o.pen.capStyle(), Qt::FlatCap);
          EXPECT_EQ(o.pen.joinStyle(), Qt::MiterJoin);
          EXPECT_EQ(o.pen.miterLimit(), 10.0);
          break;
      }
      // In the design space's units, as the geometry has it (y flipped by the device).
      QPainterPath designPath = QTransform(1, 0, 0, -1, 0, 500).map(p.path.toPainterPath());
      EXPECT_EQ(o.path.elementCount(), designPath.elementCount());
      EXPECT_LT(
          (o.path.boundingRect().topLeft() - designPath.boundingRect().topLeft()).manhattanLength(),
          1e-6);
    }
    if (k == 1) op += 13;  // the vessels, between "1" and "2"
    // The label: the name in white (or half white), 38.7 units, left and top in its rectangle.
    const auto& text = r.texts.at(k - 1);
    EXPECT_EQ(text.text, s.name);
    EXPECT_NEAR(text.font.pointSizeF(), 38.7, 1e-9);
    EXPECT_EQ(text.font.weight(), QFont::Medium);
    EXPECT_NEAR(text.rect.left(), s.labelRect.left(), 4);
    EXPECT_NEAR(text.rect.top(), 500 - s.labelRect.top() - s.labelRect.height(), 1);
  }
  EXPECT_EQ(op, r.ops.size());
}

TEST(LSR3DDiagramView, AFadedMemberMakesTheSameCallsWithHalfTheAlpha) {
  auto view = designSizedView();
  view->setHighlightedSegment(0);
  const Recording full = record(*view);
  view->setHighlightedSegment(10);
  const Recording faded = record(*view);
  ASSERT_EQ(full.ops.size(), faded.ops.size());
  ASSERT_EQ(full.texts.size(), faded.texts.size());
  for (int i = 0; i < full.ops.size(); ++i) {
    const auto &a = full.ops[i], &b = faded.ops[i];
    EXPECT_EQ(a.fill, b.fill);
    EXPECT_EQ(a.path, b.path);
    EXPECT_EQ(a.pen.widthF(), b.pen.widthF());
    const QColor ca = a.fill ? a.brush.color() : a.pen.color();
    const QColor cb = b.fill ? b.brush.color() : b.pen.color();
    EXPECT_NEAR(cb.redF(), ca.redF(), 1e-6);
    const bool vessel = i >= 4 && i < 4 + 13;  // never faded
    EXPECT_NEAR(cb.alphaF(), vessel ? ca.alphaF() : ca.alphaF() / 2, 1e-4) << "op " << i;
  }
  for (int i = 0; i < full.texts.size(); ++i) {
    EXPECT_EQ(full.texts[i].text, faded.texts[i].text);
    EXPECT_EQ(full.texts[i].rect, faded.texts[i].rect);
    EXPECT_EQ(full.texts[i].font, faded.texts[i].font);
  }
}

TEST(LSR3DDiagramView, TheVesselsArePaintedIdenticallyForEveryHighlight) {
  auto view = designSizedView();
  view->paintMembers = false;
  view->setHighlightedSegment(0);
  const Recording first = record(*view);
  ASSERT_EQ(first.ops.size(), 13);  // twelve fills and path 5's stroke
  const LSR3DGeometry& g = LSR3DGeometry::shared();
  int op = 0;
  for (const LSR3DGeometry::VesselPath& v : g.vessels()) {
    const bool dark = v.paint == LSR3DGeometry::VesselPaint::Dark;
    expectColor(first.ops[op].brush.color(), dark ? n2::Color::rgba(0.289, 0.434, 0.713, 1)
                                                  : n2::Color::rgba(0.622, 0.851, 0.931, 1));
    EXPECT_EQ(first.ops[op++].path.fillRule(), Qt::WindingFill);
    if (v.paint == LSR3DGeometry::VesselPaint::LightWithDarkStroke) {
      EXPECT_FALSE(first.ops[op].fill);
      EXPECT_EQ(first.ops[op].pen.widthF(), 0.5);
      EXPECT_EQ(first.ops[op].pen.capStyle(), Qt::FlatCap);
      expectColor(first.ops[op++].pen.color(), n2::Color::rgba(0.289, 0.434, 0.713, 1));
    }
  }
  for (qint64 index = 1; index <= 9; ++index) {
    view->setHighlightedSegment(index);
    const Recording again = record(*view);
    ASSERT_EQ(again.ops.size(), first.ops.size());
    for (int i = 0; i < first.ops.size(); ++i) {
      EXPECT_EQ(again.ops[i].path, first.ops[i].path);
      EXPECT_EQ(again.ops[i].brush, first.ops[i].brush);
      EXPECT_EQ(again.ops[i].pen, first.ops[i].pen);
    }
  }
}

TEST(LSR3DDiagramView, ThePaletteIsExactAndFadingHalvesTheSinglePrecisionAlpha) {
  auto view = designSizedView();
  struct Row {
    std::function<n2::Color(bool)> color;
    n2::Color full;
    double fadedAlpha;
  };
  const Row rows[] = {
      {[&](bool h) { return view->contourColorForHighlightedSegment(h); }, {0, 0, 0, 1}, 0.5},
      {[&](bool h) { return view->lightColorForHighlightedSegment(h); },
       {0.641, 0.348, 0.357, 0.7},
       0.3499999940395355},
      {[&](bool h) { return view->darkColorForHighlightedSegment(h); },
       {0.391, 0.172, 0.183, 0.7},
       0.3499999940395355},
      {[&](bool h) { return view->textColorForHighlightedSegment(h); }, {1, 1, 1, 1}, 0.5},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.color(true), r.full);
    const n2::Color faded = r.color(false);
    EXPECT_EQ(faded, r.full.withAlpha(faded.a));
    EXPECT_DOUBLE_EQ(faded.a, r.fadedAlpha);
    EXPECT_EQ(faded.a, double(float(r.full.a)) * 0.5);
  }
}

TEST(LSR3DDiagramView, AHalfWidthViewFitsAtHalfScaleAndCopiesOnlyTheDrawingAsPdf) {
  ProbeView view;
  view.resize(397, 500);
  const QTransform t = view.transform();
  EXPECT_DOUBLE_EQ(t.m11(), 0.5);
  EXPECT_DOUBLE_EQ(t.m22(), 0.5);
  EXPECT_DOUBLE_EQ(t.dx(), 0);
  EXPECT_DOUBLE_EQ(t.dy(), 125);  // 125 blank below (and above, y upwards)
  EXPECT_EQ(view.drawingArea(), QRectF(0, 125, 397, 250));

  QApplication::clipboard()->clear();
  view.copy();
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->formats(), QStringList{QStringLiteral("application/pdf")});
  const QByteArray pdf = data->data(QStringLiteral("application/pdf"));
  ASSERT_TRUE(pdf.startsWith("%PDF"));
  EXPECT_EQ(pdf.count("/Type /Page") - pdf.count("/Type /Pages"), 1);  // one page
  const QRegularExpressionMatch box =
      QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"))
          .match(QString::fromLatin1(pdf));
  ASSERT_TRUE(box.hasMatch());
  EXPECT_NEAR(box.captured(1).toDouble(), 397, 0.01);
  EXPECT_NEAR(box.captured(2).toDouble(), 250, 0.01);
  // The fit stays that of the bounds.
  EXPECT_EQ(view.transform(), t);
}

TEST(LSR3DDiagramView, TheViewConstructedLastIsTheCurrentOneUntilItGoes) {
  auto first = designSizedView();
  EXPECT_EQ(LSR3DDiagramView::view(), first.get());
  auto second = designSizedView();
  EXPECT_EQ(LSR3DDiagramView::view(), second.get());
  EXPECT_EQ(LSR3DDiagramAccess::current(), second.get());
  LSR3DDiagramAccess::highlightCurrent(QStringLiteral("4a"));
  EXPECT_EQ(second->highlightedSegment(), 4);
  EXPECT_EQ(first->highlightedSegment(), 0);
  second.reset();
  // Gone: nothing reaches the first view through the class-wide reference either, and a
  // highlight does nothing.
  EXPECT_EQ(LSR3DDiagramView::view(), nullptr);
  LSR3DDiagramAccess::highlightCurrent(QStringLiteral("3"));
  EXPECT_EQ(first->highlightedSegment(), 0);
}

TEST(LSR3DDiagramView, ADrawingExceptionEndsThePassLeavesThePaintAndLogsOneLine) {
  QStringList lines;
  const n2::LogSink previous = n2::setLogSink([&](const QString& line) { lines << line; });
  auto view = designSizedView();
  view->throwIn = QStringLiteral("5");
  QImage image(794, 500, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QTransform before;
  {
    QPainter painter(&image);
    painter.translate(0, 500);
    painter.scale(1, -1);
    before = painter.transform();
    view->drawRect(painter, QRectF(0, 0, 794, 500));
    EXPECT_EQ(painter.transform(), before);  // the painter is as it was
  }
  n2::setLogSink(previous);
  EXPECT_EQ(lines, QStringList{QStringLiteral("Liver Structured Report: a broken path")});
  EXPECT_EQ(view->calls, expectedCalls(0).mid(0, 7));  // "1", vessels, "2" to "4b", then "5"
  // Segment "1" stays painted, segment "7" (after "5") is not.
  auto painted = [&](QPointF design) {
    return qAlpha(image.pixel(int(design.x()), int(500 - design.y()))) > 0;
  };
  EXPECT_TRUE(painted({470, 330}));  // segment "1"'s light face
  EXPECT_TRUE(painted({700, 300}));  // segment "3"
  EXPECT_FALSE(painted({45, 380}));  // segment "7"
  // The next pass draws everything again.
  view->throwIn.clear();
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.translate(0, 500);
    painter.scale(1, -1);
    view->drawRect(painter, QRectF(0, 0, 794, 500));
  }
  EXPECT_TRUE(painted({45, 380}));
}

TEST(LSR3DDiagramView, BandsLeaveTheLightInsideAndTheLoopIsFilledAcrossItsFootOnly) {
  // The vessels alone, at four units a pixel.
  ProbeView view;
  view.paintMembers = false;
  view.resize(794 * 4, 500 * 4);
  const QImage image = view.image();
  ASSERT_EQ(image.size(), QSize(794 * 4, 500 * 4));
  const QColor light = QColor::fromRgbF(0.622f, 0.851f, 0.931f),
               dark = QColor::fromRgbF(0.289f, 0.434f, 0.713f);
  auto at = [&](QPointF design) {
    return image.pixelColor(int(design.x() * 4), int((500 - design.y()) * 4));
  };
  auto near = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue()) <=
               6 &&
           a.alpha() == 255;
  };
  struct Probe {
    QPointF point;
    int expect;  // 0 nothing, 1 light, 2 dark
    const char* what;
  };
  const Probe probes[] = {
      {{410.0, 300.0}, 1, "inside the trunk"},
      {{440.0, 366.0}, 1, "inside the upper hook"},
      {{300.0, 205.0}, 1, "inside the main branch of the lower tree"},
      {{180.0, 382.0}, 1, "inside a branch of the upper tree"},
      {{212.0, 245.0}, 0, "inside the loop"},
      {{381.0, 250.0}, 2, "on the trunk's outline"},
      {{39.98, 207.0}, 2, "on the lower tree's far-left end"},
      // A quarter along the foot (the upper tree crosses its middle).
      {{230.525, 216.44}, 1, "on the loop's foot: filled, not stroked"},
      {{230.525, 218.0}, 1, "above the foot"},
  };
  for (const Probe& p : probes) {
    const QColor c = at(p.point);
    if (p.expect == 0) {
      EXPECT_EQ(c.alpha(), 0) << p.what;
    } else {
      EXPECT_TRUE(near(c, p.expect == 1 ? light : dark))
          << p.what << ": " << c.name(QColor::HexArgb).toStdString();
    }
  }
}

}  // namespace lsr

namespace lsr {

namespace {

// The passes painted straight into a bitmap of the widget, as the base paints the screen.
QImage directPass(ProbeView& view) {
  QImage image(view.size() * view.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(view.devicePixelRatioF());
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(0, view.height());
  painter.scale(1, -1);
  view.drawRect(painter, view.bounds());
  return image;
}

}  // namespace

TEST(LSR3DDiagramView, TheScreenKeepsBitmapsThatAreThePassesForItsSize) {
  ProbeView view;
  view.resize(397, 250);
  for (const qint64 index : {0, 3, 9, 3}) {
    view.setHighlightedSegment(index);
    const QImage kept = view.bitmapForCurrentHighlight();
    EXPECT_EQ(kept, directPass(view)) << "index " << index;
  }
  EXPECT_EQ(view.keptBitmapCount(), 3);
  const QImage three = view.bitmapForCurrentHighlight();
  view.setHighlightedSegment(0);
  EXPECT_NE(view.bitmapForCurrentHighlight(), three);
  // Another size: the bitmaps of the old one are forgotten.
  view.resize(794, 500);
  EXPECT_EQ(view.bitmapForCurrentHighlight().size(), QSize(794, 500) * view.devicePixelRatioF());
  EXPECT_EQ(view.keptBitmapCount(), 1);
  EXPECT_EQ(view.bitmapForCurrentHighlight(), directPass(view));
}

TEST(LSR3DDiagramView, AShownViewPaintsTheOtherHighlightsInIdleTime) {
  ProbeView view;
  view.resize(397, 250);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.repaint();
  EXPECT_TRUE(QTest::qWaitFor([&] { return view.keptBitmapCount() == 10; }, 5000));
  // A highlight change now paints from a kept bitmap: no member is called.
  view.calls.clear();
  view.highlightSegmentWithName(QStringLiteral("6"));
  view.repaint();
  EXPECT_TRUE(view.calls.isEmpty());
}

TEST(LSR3DDiagramView, AFailedPassIsNotKept) {
  QStringList lines;
  const n2::LogSink previous = n2::setLogSink([&](const QString& line) { lines << line; });
  ProbeView view;
  view.resize(397, 250);
  view.throwIn = QStringLiteral("7");
  view.bitmapForCurrentHighlight();
  EXPECT_EQ(view.keptBitmapCount(), 0);
  view.throwIn.clear();
  view.calls.clear();
  view.bitmapForCurrentHighlight();
  EXPECT_EQ(view.calls, expectedCalls(0));  // painted again from the start
  EXPECT_EQ(view.keptBitmapCount(), 1);
  n2::setLogSink(previous);
  EXPECT_EQ(lines.size(), 1);
}

}  // namespace lsr

namespace lsr {

// A highlight whose bitmap is not kept yet is painted directly: no bitmap is made for that
// painting (new memory then costs more than the painting). Idle time then paints the bitmaps, the
// shown highlight's first.
TEST(LSR3DDiagramView, AHighlightNotKeptYetIsPaintedDirectlyAndKeptInIdleTime) {
  ProbeView view;
  view.resize(397, 250);
  view.setHighlightedSegment(6);
  view.grab();
  EXPECT_EQ(view.calls, expectedCalls(6));  // the passes, painted
  EXPECT_EQ(view.keptBitmapCount(), 0);     // and nothing kept by that painting
  view.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.keptBitmapCount() > 0; }, 5000));
  EXPECT_EQ(view.calls.mid(view.calls.size() - 10), expectedCalls(6));  // the shown one first
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.keptBitmapCount() == 10; }, 5000));
  view.calls.clear();
  view.grab();
  EXPECT_TRUE(view.calls.isEmpty());  // from its bitmap
}

// The direct painting of a view that is a child at an offset in its window lands where the base's
// painting does, and differs from it at most by rounding (a few text pixels painted on another
// thread).
TEST(LSR3DDiagramView, ADirectPaintingLandsWhereTheBasePaints) {
  struct BaseView : ProbeView {
    void paintEvent(QPaintEvent* event) override {
      TDYStructuredReportDiagramView::paintEvent(event);
    }
  };
  const auto windowWith = [](ProbeView* view) {
    auto window = std::make_unique<QWidget>();
    window->resize(460, 300);
    view->setParent(window.get());
    view->setGeometry(37, 21, 397, 250);
    view->setHighlightedSegment(3);
    return window;
  };
  auto direct = windowWith(new ProbeView);
  auto base = windowWith(new BaseView);
  const QImage a = direct->grab().toImage(), b = base->grab().toImage();
  ASSERT_EQ(a.size(), b.size());
  int differing = 0, largest = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (p == q) continue;
      ++differing;
      for (const int shift : {0, 8, 16, 24})
        largest = std::max(largest, std::abs(int((p >> shift) & 255) - int((q >> shift) & 255)));
    }
  EXPECT_LE(largest, 3);
  EXPECT_LT(differing, 397 * 250 / 100);
  EXPECT_NE(a.pixel(37 + 100, 21 + 100), a.pixel(5, 5));  // the drawing is there at all
}
}  // namespace lsr
