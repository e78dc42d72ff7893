// The layer cache: composed paintings against direct ones over a table of changes, only what was
// invalidated drawn again, partial redraws equal to whole ones, and the devices and settings
// that keep or drop the bitmaps.

#include "kit/LayerCache.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "GuiApplicationEnvironment.h"
#include "kit/testing/LayerChecks.h"

using kit::LayerCache;
using kit::testing::compareComposedWithDirect;

namespace {

constexpr double kScale = 3.5;
const QRectF kBounds(0, 0, 200 * kScale, 120 * kScale);

// The scene's units (y upwards) to the view coordinates the cache is painted in, and back.
QRectF viewRect(const QRectF& scene) {
  return QTransform::fromScale(kScale, kScale).mapRect(scene);
}
QRectF sceneRect(const QRectF& view) {
  return QTransform::fromScale(1 / kScale, 1 / kScale).mapRect(view);
}

struct Disc {
  QPointF center;
  double radius;
  QColor color;
  QRectF extent() const {
    const double r = radius + 1;
    return QRectF(center.x() - r, center.y() - r, 2 * r, 2 * r);
  }
};

// A small diagram, 200 x 120 units: dashed artwork on a background, translucent discs with
// outlines, a translucent highlight, a label, and a live mark on top.
struct CacheScene {
  QList<Disc> discs = {{{40, 40}, 18, QColor(200, 30, 30, 220)},
                       {{60, 50}, 14, QColor(30, 160, 40, 180)},
                       {{130, 70}, 25, QColor(40, 60, 220, 230)},
                       {{150, 30}, 9.3, QColor(250, 200, 0)}};
  QRectF highlight{90, 20, 50, 40};
  QString label = QStringLiteral("Base");
  QPointF mark{100, 100};
  bool failDiscs = false;    // the discs' drawing throws after the first disc
  QMap<QString, int> draws;  // callback calls per layer

  void add(LayerCache& cache, const QString& name,
           std::function<void(QPainter&, const QRectF& sceneArea)> draw,
           LayerCache::Kind kind = LayerCache::Kind::Kept) {
    cache.addLayer(
        name,
        [this, name, draw](QPainter& p, const QRectF& area) {
          {
            // Layers may be drawn at the same time.
            static std::mutex lock;
            const std::lock_guard<std::mutex> locked(lock);
            ++draws[name];
          }
          p.scale(kScale, kScale);
          draw(p, sceneRect(area));
        },
        kind);
  }

  void addLayers(LayerCache& cache) {
    add(cache, "ground", [](QPainter& p, const QRectF& area) {
      p.fillRect(area, QColor(250, 250, 245));
      QPen dashed(QColor(100, 100, 100), 0.5);
      dashed.setDashPattern({4, 4});
      p.setPen(dashed);
      p.setBrush(QColor(240, 240, 240));
      p.drawEllipse(QRectF(10, 10, 180, 100));
    });
    add(cache, "discs", [this](QPainter& p, const QRectF& area) {
      p.setPen(QPen(Qt::black, 0.6));
      for (const Disc& d : std::as_const(discs)) {
        if (!area.intersects(d.extent())) continue;
        p.setBrush(d.color);
        p.drawEllipse(d.center, d.radius, d.radius);
        if (failDiscs) throw std::runtime_error("no data");
      }
    });
    add(cache, "highlight", [this](QPainter& p, const QRectF&) {
      QPainterPath path;
      path.addRoundedRect(highlight, 6, 6);
      p.fillPath(path, QColor(0, 99, 225, 128));
      p.strokePath(path, QPen(QColor(0, 99, 225, 128), 0.5));
    });
    add(cache, "labels", [this](QPainter& p, const QRectF&) {
      QFont font = QGuiApplication::font();
      font.setPixelSize(9);
      p.setFont(font);
      p.setPen(Qt::black);
      p.translate(20, 108);
      p.scale(1, -1);  // upright text in y-up units
      p.drawText(QPointF(0, 0), label);
    });
    add(
        cache, "marks",
        [this](QPainter& p, const QRectF&) {
          p.setPen(QPen(QColor(0, 99, 225), 1.2));
          p.setBrush(QColor(255, 255, 255, 200));
          p.drawEllipse(mark, 6, 6);
        },
        LayerCache::Kind::Live);
  }
};

// The painter a view hands over: y-up view coordinates, at `offset` inside a larger device with
// `ratio` device pixels per view unit.
QImage paint(const std::function<void(QPainter&)>& body, QPoint offset = {}, int ratio = 1) {
  QImage image(
      QSize(int(kBounds.width()) + offset.x() + 9, int(kBounds.height()) + offset.y() + 5) * ratio,
      QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(0, 255, 0));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(ratio, ratio);
  painter.translate(offset);
  painter.translate(0, kBounds.height());
  painter.scale(1, -1);
  body(painter);
  return image;
}

// Every test of the fixture runs with the layers drawn one at a time and at the same time.
class LayerCacheTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    scene.addLayers(cache);
    cache.setConcurrent(GetParam());
  }

  QImage composed(QPoint offset = {}, int ratio = 1) {
    return paint([this](QPainter& p) { cache.paint(p, kBounds); }, offset, ratio);
  }
  QImage direct(QPoint offset = {}, int ratio = 1) {
    return paint([this](QPainter& p) { cache.paintDirect(p, kBounds); }, offset, ratio);
  }
  // Paints with the cache and directly; the two must agree as the cache promises.
  LayerCache::PaintStats expectSamePicture(QPoint offset = {}, int ratio = 1) {
    const QImage a = composed(offset, ratio);
    const LayerCache::PaintStats stats = cache.lastPaint();
    const QImage b = direct(offset, ratio);
    const auto comparison = compareComposedWithDirect(a, b, cache, offset * ratio);
    EXPECT_TRUE(stats.kept);
    EXPECT_TRUE(comparison.acceptable()) << comparison.describe().toStdString();
    return stats;
  }

  CacheScene scene;
  LayerCache cache;
};

TEST_P(LayerCacheTest, ComposedPaintingsMatchDirectOnesAndRedrawOnlyWhatChanged) {
  struct Step {
    const char* what;
    std::function<void(CacheScene&, LayerCache&)> change;
    QList<int> drawn;  // layers drawn again
  };
  const auto moveDisc = [](CacheScene& s, LayerCache& c, int i, QPointF by) {
    c.invalidate("discs", viewRect(s.discs[i].extent()));
    s.discs[i].center += by;
    c.invalidate("discs", viewRect(s.discs[i].extent()));
  };
  const Step steps[] = {
      {"first painting", [](CacheScene&, LayerCache&) {}, {0, 1, 2, 3}},
      {"nothing changed", [](CacheScene&, LayerCache&) {}, {}},
      {"the live mark moved", [](CacheScene& s, LayerCache&) { s.mark += QPointF(3.3, -7.1); }, {}},
      {"a disc under another moved a little, its area redrawn",
       [&](CacheScene& s, LayerCache& c) { moveDisc(s, c, 0, QPointF(0.37, -0.21)); },
       {1}},
      {"a disc moved across the highlight",
       [&](CacheScene& s, LayerCache& c) { moveDisc(s, c, 3, QPointF(-31.4, 12.9)); },
       {1}},
      {"a disc recoloured",
       [](CacheScene& s, LayerCache& c) {
         s.discs[2].color = QColor(90, 90, 90, 120);
         c.invalidate("discs", viewRect(s.discs[2].extent()));
       },
       {1}},
      {"a disc added and one removed",
       [](CacheScene& s, LayerCache& c) {
         c.invalidate("discs", viewRect(s.discs[1].extent()));
         s.discs.removeAt(1);
         s.discs.append({{170, 90}, 12, QColor(120, 0, 120, 200)});
         c.invalidate("discs", viewRect(s.discs.last().extent()));
       },
       {1}},
      {"the highlight moved, the whole layer",
       [](CacheScene& s, LayerCache& c) {
         s.highlight.translate(-60.25, 33.5);
         c.invalidate("highlight");
       },
       {2}},
      {"the label changed, and the highlight in part",
       [](CacheScene& s, LayerCache& c) {
         s.label = QStringLiteral("Apex");
         c.invalidate(3);
         c.invalidate("highlight", viewRect(s.highlight.adjusted(-1, -1, 1, 1)));
       },
       {2, 3}},
      {"everything forgotten", [](CacheScene&, LayerCache& c) { c.invalidateAll(); }, {0, 1, 2, 3}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(scene, cache);
    const LayerCache::PaintStats stats = expectSamePicture();
    EXPECT_EQ(stats.drawnLayers, step.drawn);
    // Callbacks: the direct painting calls each once; the cache those it drew (once for each
    // part apart), and the live one.
    for (int i = 0; i < cache.layerCount(); ++i) {
      const int calls = scene.draws.value(cache.name(i));
      if (step.drawn.contains(i) || cache.kind(i) == LayerCache::Kind::Live)
        EXPECT_GE(calls, 2) << cache.name(i).toStdString();
      else
        EXPECT_EQ(calls, 1) << cache.name(i).toStdString();
    }
    scene.draws.clear();

    // What was drawn in part is what a whole drawing gives, to the bit.
    CacheScene fresh = scene;
    LayerCache whole;
    fresh.draws.clear();
    fresh.addLayers(whole);
    paint([&](QPainter& p) { whole.paint(p, kBounds); });
    for (int i = 0; i < cache.layerCount(); ++i)
      EXPECT_TRUE(cache.layerImage(i) == whole.layerImage(i)) << "layer " << i;
  }
}

TEST_P(LayerCacheTest, PartialRedrawsStayWithinTheirArea) {
  composed();
  scene.draws.clear();
  cache.invalidate("discs", viewRect(scene.discs[3].extent()));
  composed();
  const LayerCache::PaintStats stats = cache.lastPaint();
  EXPECT_EQ(scene.draws.value("discs"), 1);
  EXPECT_EQ(scene.draws.value("ground"), 0);
  const QRect device = viewRect(scene.discs[3].extent()).toAlignedRect();
  EXPECT_LE(stats.pixelsDrawn, qint64(device.width() + 4) * (device.height() + 4));
  EXPECT_EQ(stats.pixelsComposed, stats.pixelsDrawn);
  // Areas of a layer that will be drawn whole anyway are not drawn twice.
  cache.invalidate("discs");
  cache.invalidate("discs", viewRect(scene.discs[0].extent()));
  composed();
  EXPECT_EQ(cache.lastPaint().pixelsDrawn, qint64(kBounds.width() * kBounds.height()));
}

TEST_P(LayerCacheTest, DevicesAndSettingsDecideWhetherBitmapsServe) {
  expectSamePicture();
  // The view moved inside its window by whole pixels: the bitmaps still serve.
  LayerCache::PaintStats stats = expectSamePicture(QPoint(31, 17));
  EXPECT_FALSE(stats.settingChanged);
  EXPECT_TRUE(stats.drawnLayers.isEmpty());
  // Twice the pixels (a high-resolution screen): everything again, at that resolution.
  stats = expectSamePicture({}, 2);
  EXPECT_TRUE(stats.settingChanged);
  EXPECT_EQ(cache.layerImage(0).size(), (kBounds.size() * 2).toSize());
  // Other render hints.
  QImage image = paint([&](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    cache.paint(p, kBounds);
  });
  EXPECT_TRUE(cache.lastPaint().settingChanged);

  // Half a pixel off, a rotation, a picture, or the cache turned off: painted directly.
  const auto paintsDirectly = [&](const std::function<void(QPainter&)>& setUp) {
    paint([&](QPainter& p) {
      setUp(p);
      cache.paint(p, kBounds);
    });
    return !cache.lastPaint().kept;
  };
  EXPECT_TRUE(paintsDirectly([](QPainter& p) { p.translate(0.5, 0); }));
  EXPECT_TRUE(paintsDirectly([](QPainter& p) { p.rotate(10); }));
  QPicture picture;
  {
    QPainter p(&picture);
    cache.paint(p, kBounds);
    EXPECT_FALSE(cache.lastPaint().kept);
  }
  EXPECT_EQ(picture.boundingRect().isEmpty(), false);
  cache.setEnabled(false);
  EXPECT_TRUE(paintsDirectly([](QPainter&) {}));
  EXPECT_TRUE(cache.layerImage(0).isNull());
  cache.setEnabled(true);
  expectSamePicture();
}

TEST_P(LayerCacheTest, AFailedDrawingIsReportedAndDrawnAgain) {
  expectSamePicture();
  // The discs fail half drawn while the label is drawn again.
  scene.failDiscs = true;
  scene.label = QStringLiteral("Apex");
  cache.invalidate("discs");
  cache.invalidate("labels");
  EXPECT_THROW(composed(), std::runtime_error);
  scene.failDiscs = false;
  // Nothing half drawn is kept: every kept layer is drawn again.
  const LayerCache::PaintStats stats = expectSamePicture();
  EXPECT_EQ(stats.drawnLayers, QList<int>({0, 1, 2, 3}));
}

// Overlay layers: kept bitmaps put onto the device among the live layers, in their order.
TEST_P(LayerCacheTest, OverlayLayersAreKeptAndPutInTheirPlaceAmongLiveOnes) {
  LayerCache layered;
  layered.setConcurrent(GetParam());
  CacheScene s;
  s.add(layered, "ground",
        [](QPainter& p, const QRectF& area) { p.fillRect(area, QColor(250, 250, 245)); });
  s.add(
      layered, "dragged",
      [&s](QPainter& p, const QRectF&) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 30, 30));
        p.drawEllipse(s.mark, 20, 20);
      },
      LayerCache::Kind::Live);
  s.add(
      layered, "after",
      [&s](QPainter& p, const QRectF&) {
        p.setPen(QPen(Qt::black, 0.6));
        for (const Disc& d : std::as_const(s.discs)) {
          p.setBrush(d.color);
          p.drawEllipse(d.center, d.radius, d.radius);
        }
      },
      LayerCache::Kind::Overlay);
  s.add(
      layered, "hover",
      [](QPainter& p, const QRectF&) { p.fillRect(QRectF(2, 2, 6, 6), QColor(0, 0, 255)); },
      LayerCache::Kind::Live);
  EXPECT_EQ(layered.addLayer("kept above", [](QPainter&, const QRectF&) {}), -1);
  layered.setOpaque(true);  // the ground covers the bounds
  s.discs = {{{100, 60}, 10, QColor(30, 160, 40)}, {{170, 90}, 8, QColor(40, 60, 220, 160)}};
  s.mark = QPointF(100, 60);

  const auto check = [&](const char* what) {
    SCOPED_TRACE(what);
    const QImage a = paint([&](QPainter& p) { layered.paint(p, kBounds); });
    const QImage b = paint([&](QPainter& p) { layered.paintDirect(p, kBounds); });
    EXPECT_TRUE(layered.lastPaint().kept);
    const auto comparison = compareComposedWithDirect(a, b, layered);
    EXPECT_TRUE(comparison.acceptable()) << comparison.describe().toStdString();
    // The kept disc lies over the one painted every time; the device's own pixels show only
    // where no layer paints.
    const QPoint centre = viewRect(QRectF(s.discs[0].center, QSizeF())).topLeft().toPoint();
    if (s.discs[0].color.alpha() == 255) {
      EXPECT_EQ(a.pixelColor(centre.x(), a.height() - 1 - centre.y()), s.discs[0].color);
    }
    EXPECT_EQ(a.pixelColor(a.width() - 1, 0), QColor(0, 255, 0));
    return a;
  };
  check("first painting");
  const auto bits = [&](int layer) { return quintptr(layered.layerImage(layer).constBits()); };
  const quintptr ground = bits(0), after = bits(2);
  s.draws.clear();
  s.mark += QPointF(7.5, 3.25);
  check("the live layer under the overlay moved");
  EXPECT_EQ(s.draws.value("after"), 1);  // the direct painting's call only
  EXPECT_TRUE(layered.lastPaint().drawnLayers.isEmpty());

  s.discs[0].color = QColor(30, 160, 40, 128);
  layered.invalidate("after");
  check("the overlay changed");
  EXPECT_EQ(layered.lastPaint().drawnLayers, QList<int>{2});
  EXPECT_EQ(layered.lastPaint().pixelsComposed, 0);  // overlays are not composed

  // Forgetting everything draws everything again into the same bitmaps.
  layered.invalidateAll();
  check("everything forgotten");
  EXPECT_EQ(layered.lastPaint().drawnLayers, (QList<int>{0, 2}));
  EXPECT_EQ(bits(0), ground);
  EXPECT_EQ(bits(2), after);
}

// A layer drawn without a clip gives the pixels of its own drawing without one, to the bit (Qt
// rasterizes thin strokes a little apart under a clip); a single Kept layer is put as it is.
TEST_P(LayerCacheTest, AnUnclippedLayerGivesThePixelsOfItsDrawingWithoutAClip) {
  const auto thinLines = [](QPainter& p, const QRectF&) {
    p.fillRect(kBounds, QColor(250, 250, 245));
    p.setPen(QPen(QColor(20, 20, 90), 0.3));
    for (int i = 0; i < 40; ++i)
      p.drawLine(QPointF(3 + 3.3 * i, 4.7),
                 QPointF(kBounds.width() - 4 - 2.1 * i, kBounds.height() - 4));
  };
  LayerCache unclipped;
  unclipped.setConcurrent(GetParam());
  unclipped.addLayer("lines", thinLines);
  unclipped.addLayer(
      "mark", [](QPainter& p, const QRectF&) { p.drawLine(QPointF(3, 3), QPointF(690, 33)); },
      LayerCache::Kind::Live);
  unclipped.setClipped(0, false);
  unclipped.setClipped(1, false);
  const auto withoutCache = [&](QPainter& p) {
    p.save();
    thinLines(p, kBounds);
    p.restore();
    p.drawLine(QPointF(3, 3), QPointF(690, 33));
  };
  for (const QPoint offset : {QPoint(), QPoint(13, 7)}) {
    EXPECT_EQ(paint([&](QPainter& p) { unclipped.paint(p, kBounds); }, offset),
              paint(withoutCache, offset));
    EXPECT_TRUE(unclipped.lastPaint().kept);
    EXPECT_EQ(unclipped.lastPaint().pixelsComposed, 0);
  }
}

// A layer that covers its bitmap with an opaque background is not cleared before it is drawn:
// its pixels are still those of its drawing, whole or in part, to the bit.
TEST_P(LayerCacheTest, ACoveringLayerGivesThePixelsOfItsDrawing) {
  CacheScene s;
  LayerCache cache;
  cache.setConcurrent(GetParam());
  const auto tree = [&s](QPainter& p, const QRectF& area) {
    p.fillRect(kBounds, QColor(250, 250, 245));
    p.scale(kScale, kScale);
    p.setPen(QPen(Qt::black, 0.6));
    for (const Disc& d : std::as_const(s.discs)) {
      if (!sceneRect(area).intersects(d.extent())) continue;
      p.setBrush(d.color);
      p.drawEllipse(d.center, d.radius, d.radius);
    }
  };
  cache.addLayer("tree", tree);
  cache.setClipped(0, false);
  cache.setCoversBounds(0, true);
  cache.setOpaque(true);
  const auto check = [&](const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(paint([&](QPainter& p) { cache.paint(p, kBounds); }),
              paint([&](QPainter& p) { cache.paintDirect(p, kBounds); }));
  };
  check("first painting");
  s.discs[0].center += QPointF(3.25, -2.5);
  cache.invalidate(0, viewRect(QRectF(20, 15, 50, 50)));
  check("a part drawn again");
  s.discs[2].color = QColor(10, 10, 10, 90);
  s.discs.removeAt(1);
  cache.invalidateAll();
  check("everything drawn again");
}

// An overlay drawn again whole is cleared where its last drawing painted: nothing of it stays,
// also after a drawing that failed halfway.
TEST_P(LayerCacheTest, AnOverlayDrawnAgainKeepsNothingOfItsLastDrawing) {
  CacheScene s;
  LayerCache cache;
  cache.setConcurrent(GetParam());
  s.addLayers(cache);
  bool fail = false;
  QPointF at(30, 30);
  s.add(
      cache, "moving",
      [&](QPainter& p, const QRectF&) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 200));
        p.drawEllipse(at, 12, 12);
        if (fail) {
          p.drawEllipse(QPointF(170, 100), 15, 15);
          throw std::runtime_error("stopped");
        }
      },
      LayerCache::Kind::Overlay);
  const auto check = [&](const char* what) {
    SCOPED_TRACE(what);
    const QImage a = paint([&](QPainter& p) { cache.paint(p, kBounds); });
    const QImage b = paint([&](QPainter& p) { cache.paintDirect(p, kBounds); });
    const auto comparison = compareComposedWithDirect(a, b, cache);
    EXPECT_TRUE(comparison.acceptable()) << comparison.describe().toStdString();
  };
  check("first painting");
  for (const QPointF& next : {QPointF(160, 90), QPointF(60, 40)}) {
    at = next;
    cache.invalidate("moving");
    check("moved");
  }
  fail = true;
  cache.invalidate("moving");
  EXPECT_THROW(paint([&](QPainter& p) { cache.paint(p, kBounds); }), std::runtime_error);
  fail = false;
  at = QPointF(100, 20);
  check("drawn again after a failure");
}

// Deferred, a paint with nothing kept to start from (the first, another setting, after
// invalidateAll()) paints every layer directly, off the calling thread onto a bitmap device, and
// keeps nothing until prepare(), which paints nothing; the paints after it are composed. A paint
// that need not draw every layer is composed as before.
TEST_P(LayerCacheTest, ADeferredFirstPaintIsDirectAndPrepareKeepsTheLayers) {
  cache.setDefersFirstDrawing(true);
  QThread* const caller = QThread::currentThread();
  bool liveOffCaller = false;
  cache.addLayer(
      "probe",
      [&](QPainter&, const QRectF&) { liveOffCaller = QThread::currentThread() != caller; },
      LayerCache::Kind::Live);
  for (const int ratio : {1, 2}) {
    SCOPED_TRACE(ratio);
    for (const QString& change : {QStringLiteral("first"), QStringLiteral("invalidateAll")}) {
      SCOPED_TRACE(change.toStdString());
      if (change == QStringLiteral("invalidateAll")) cache.invalidateAll();
      scene.draws.clear();
      const QPoint offset(3, 2);
      const QImage first = composed(offset, ratio);
      EXPECT_FALSE(cache.lastPaint().kept);
      EXPECT_TRUE(cache.lastPaint().deferred);
      EXPECT_TRUE(cache.hasDeferredDrawing());
      EXPECT_TRUE(liveOffCaller);
      EXPECT_EQ(scene.draws.value("discs"), 1);
      EXPECT_EQ(first, direct(offset, ratio));
      // Until prepare(), a paint is a first one again.
      EXPECT_EQ(composed(offset, ratio), first);
      EXPECT_TRUE(cache.lastPaint().deferred);

      cache.prepare(kBounds);
      EXPECT_FALSE(cache.hasDeferredDrawing());
      EXPECT_EQ(cache.lastPaint().drawnLayers, (QList<int>{0, 1, 2, 3}));

      const LayerCache::PaintStats stats = expectSamePicture(offset, ratio);
      EXPECT_FALSE(stats.deferred);
      EXPECT_TRUE(stats.drawnLayers.isEmpty());
    }
  }
  // A change of one layer, in the same setting, is drawn into the kept bitmaps, not deferred.
  scene.discs[0].radius = 12;
  cache.invalidate("discs");
  EXPECT_EQ(expectSamePicture(QPoint(3, 2), 2).drawnLayers, QList<int>{1});
  // A painter with a clip of its own is painted on its own thread.
  cache.invalidateAll();
  liveOffCaller = true;
  paint([&](QPainter& p) {
    p.setClipRect(QRectF(0, 0, 100, 100));
    cache.paint(p, kBounds);
  });
  EXPECT_TRUE(cache.lastPaint().deferred);
  EXPECT_FALSE(liveOffCaller);
}

INSTANTIATE_TEST_SUITE_P(OneAtATimeAndConcurrent, LayerCacheTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Concurrent" : "OneAtATime");
                         });

TEST(LayerCacheThreads, ConcurrentLayersAreDrawnAtTheSameTimeOffTheCallingThread) {
  // Two layers that each wait for the other to have begun: drawn one after the other, the first
  // would wait in vain.
  LayerCache cache;
  cache.setConcurrent(true, 2);  // however few processors the machine has
  QSemaphore begun[2];
  bool metTheOther[2] = {false, false};
  bool onCallingThread[2] = {true, true};
  QThread* const caller = QThread::currentThread();
  for (int i : {0, 1}) {
    cache.addLayer(QStringLiteral("layer %1").arg(i), [&, i](QPainter& p, const QRectF&) {
      onCallingThread[i] = QThread::currentThread() == caller;
      begun[i].release();
      metTheOther[i] = begun[1 - i].tryAcquire(1, 10000);
      if (metTheOther[i]) begun[1 - i].release();
      p.fillRect(QRectF(i * 10, 0, 10, 10), Qt::blue);
    });
  }
  // Qt's pool runs no more threads at once than it may have, reserved ones included.
  if (QThreadPool::globalInstance()->maxThreadCount() < 2)
    GTEST_SKIP() << "Qt's thread pool runs one thread at a time on one processor";
  paint([&](QPainter& p) { cache.paint(p, kBounds); });
  EXPECT_TRUE(metTheOther[0] && metTheOther[1]);
  EXPECT_FALSE(onCallingThread[0] || onCallingThread[1]);
}

TEST(LayerCacheLayers, AreNamedAndKeptLayersComeFirst) {
  LayerCache cache;
  const auto nothing = [](QPainter&, const QRectF&) {};
  EXPECT_EQ(cache.addLayer("a", nothing), 0);
  EXPECT_EQ(cache.addLayer("a", nothing), -1);
  EXPECT_EQ(cache.addLayer("", nothing), -1);
  EXPECT_EQ(cache.addLayer("b", LayerCache::Draw()), -1);
  EXPECT_EQ(cache.addLayer("live", nothing, LayerCache::Kind::Live), 1);
  EXPECT_EQ(cache.addLayer("c", nothing), -1);
  EXPECT_EQ(cache.addLayer("live too", nothing, LayerCache::Kind::Live), 2);
  EXPECT_EQ(cache.indexOf("live"), 1);
  EXPECT_EQ(cache.indexOf("none"), -1);
  EXPECT_EQ(cache.name(2), "live too");
  cache.invalidate("none");  // ignored
  cache.invalidate(7, QRectF(0, 0, 1, 1));
}

}  // namespace

// Layers added without a drawing draw what each paint is given for them, and only during it.
TEST(LayerCacheDrawings, AreGivenPerPaint) {
  LayerCache cache;
  ASSERT_EQ(cache.addLayer("ground", LayerCache::Kind::Kept), 0);
  ASSERT_EQ(cache.addLayer("mark", LayerCache::Kind::Live), 1);
  const QPointF mark = viewRect(QRectF(100, 100, 0, 0)).topLeft();
  const auto drawsFor = [mark](QColor ground) {
    return std::vector<LayerCache::Draw>{
        [ground](QPainter& p, const QRectF& area) { p.fillRect(area, ground); },
        [mark](QPainter& p, const QRectF&) {
          p.setPen(Qt::NoPen);
          p.setBrush(Qt::red);
          p.drawEllipse(mark, 20, 20);
        }};
  };
  const QPoint markPixel(int(mark.x()), int(kBounds.height() - mark.y()));
  const QImage white = paint([&](QPainter& p) { cache.paint(p, kBounds, drawsFor(Qt::white)); });
  EXPECT_TRUE(cache.lastPaint().kept);
  EXPECT_EQ(white, paint([&](QPainter& p) { cache.paintDirect(p, kBounds, drawsFor(Qt::white)); }));
  EXPECT_EQ(white.pixelColor(markPixel), QColor(Qt::red));

  // Without drawings: the kept ground as it was, no mark.
  const QImage bare = paint([&](QPainter& p) { cache.paint(p, kBounds); });
  EXPECT_EQ(bare.pixelColor(markPixel), QColor(Qt::white));
  EXPECT_EQ(bare.pixelColor(5, 5), QColor(Qt::white));
  // A ground drawn again takes the drawing of its paint.
  cache.invalidate("ground");
  const QImage blue = paint([&](QPainter& p) { cache.paint(p, kBounds, drawsFor(Qt::blue)); });
  EXPECT_EQ(blue.pixelColor(5, 5), QColor(Qt::blue));
  EXPECT_EQ(cache.lastPaint().drawnLayers, QList<int>{0});
}
