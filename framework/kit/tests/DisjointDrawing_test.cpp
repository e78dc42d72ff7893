// Drawing items apart on several threads: the groups never meet and are balanced, the pixels are
// those of one drawing in order, and the cases that draw on the painter alone.

#include "kit/DisjointDrawing.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <QThread>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>

#include "GuiApplicationEnvironment.h"

namespace {

// Sums the costs per group index. The result has one entry for each index up to the highest one
// used, so an index that no item uses reads 0, and the size counts the groups only when the
// indices have no gaps.
std::vector<double> loads(const std::vector<int>& groupOf, const std::vector<double>& costs) {
  std::vector<double> load;
  for (size_t i = 0; i < groupOf.size(); ++i) {
    if (size_t(groupOf[i]) >= load.size()) load.resize(size_t(groupOf[i]) + 1, 0);
    load[size_t(groupOf[i])] += costs[i];
  }
  return load;
}

TEST(DisjointGroups, ItemsThatMeetStayTogetherAndTheGroupsAreBalanced) {
  struct Case {
    const char* name;
    std::vector<QRect> reaches;
    std::vector<double> costs;
    int groups;
    std::vector<int> expected;
  };
  // In "balanced", cost 5 goes to group 0 and cost 4 to group 1. The first 3 then joins group 1,
  // whose load of 4 is below 5. The second 3 joins group 0, whose 5 is below 7. The loads end at 8
  // and 7.
  const Case cases[] = {
      {"one group asked", {{0, 0, 10, 10}, {50, 0, 10, 10}}, {1, 1}, 1, {0, 0}},
      {"apart", {{0, 0, 10, 10}, {50, 0, 10, 10}}, {1, 2}, 2, {1, 0}},
      // The first and the third meet through the second only.
      {"a chain",
       {{0, 0, 10, 10}, {9, 9, 10, 10}, {18, 18, 10, 10}, {100, 0, 5, 5}},
       {1, 1, 1, 1},
       2,
       {0, 0, 0, 1}},
      // Rectangles that touch edge to edge share no pixel.
      {"side by side", {{0, 0, 10, 10}, {10, 0, 10, 10}}, {1, 1}, 2, {0, 1}},
      // The costliest first, each to the least loaded: 5, 4, 3, 3 -> 5 + 3 | 4 + 3.
      {"balanced",
       {{0, 0, 1, 1}, {10, 0, 1, 1}, {20, 0, 1, 1}, {30, 0, 1, 1}},
       {3, 5, 4, 3},
       2,
       {1, 0, 1, 0}},
      {"more groups than clusters", {{0, 0, 10, 10}, {5, 5, 10, 10}}, {1, 1}, 8, {0, 0}},
      {"no items", {}, {}, 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kit::disjointGroups(c.reaches, c.costs, c.groups), c.expected);
  }
}

TEST(DisjointGroups, NoReachOfOneGroupMeetsAnother) {
  // The seed is fixed, so the 50 rounds are the same on every run. Each round has 1 to 120
  // rectangles with origins within 2000 x 1000 and sides of 1 to 120, costs of 1 to 100, and 1 to
  // 8 groups.
  std::mt19937 random(11);
  for (int round = 0; round < 50; ++round) {
    std::vector<QRect> reaches;
    std::vector<double> costs;
    const int n = 1 + int(random() % 120);
    for (int i = 0; i < n; ++i) {
      reaches.emplace_back(int(random() % 2000), int(random() % 1000), 1 + int(random() % 120),
                           1 + int(random() % 120));
      costs.push_back(1 + random() % 100);
    }
    const int groups = 1 + int(random() % 8);
    const std::vector<int> groupOf = kit::disjointGroups(reaches, costs, groups);
    ASSERT_EQ(groupOf.size(), reaches.size());
    for (size_t i = 0; i < reaches.size(); ++i) {
      ASSERT_GE(groupOf[i], 0);
      ASSERT_LT(groupOf[i], groups);
      // Any two items in different groups must have reaches that do not intersect. Items within
      // one group may overlap.
      for (size_t j = 0; j < reaches.size(); ++j)
        if (groupOf[i] != groupOf[j]) {
          ASSERT_FALSE(reaches[i].intersects(reaches[j])) << round;
        }
    }
    // The loads must be non-increasing with none at zero. This shows that group indices are handed
    // out by descending total cost and that no index below the highest is left unused.
    const std::vector<double> load = loads(groupOf, costs);
    // No group left empty; the costliest first.
    for (size_t g = 0; g < load.size(); ++g) {
      EXPECT_GT(load[g], 0) << round;
      if (g > 0) {
        EXPECT_LE(load[g], load[g - 1]) << round;
      }
    }
  }
}

// Random items: thin and thick strokes, fills and text, some meeting, some apart.
struct Scene {
  // A text item keeps a 60 x 16 rectangle as its path, used only for its bounds and its clip.
  struct Item {
    QPainterPath path;
    QColor colour;
    double width = 0;  // 0: filled
    QString text;
  };
  std::vector<Item> items;
  std::vector<QRect> reaches;  // at kScale
  std::vector<double> costs;
  static constexpr double kScale = 1.7;

  explicit Scene(unsigned seed) {
    std::mt19937 random(seed);
    for (int i = 0; i < 60; ++i) {
      Item item;
      const QPointF at(random() % 560, random() % 360);
      const double w = 4 + random() % 60, h = 4 + random() % 60;
      switch (random() % 4) {
        case 0:
          item.path.addEllipse(QRectF(at, QSizeF(w, h)));
          break;
        case 1:
          item.path.moveTo(at);
          item.path.cubicTo(at + QPointF(w, 0), at + QPointF(0, h), at + QPointF(w, h));
          item.width = 0.3 + (random() % 30) / 10.0;
          break;
        case 2:
          item.path.addRect(QRectF(at, QSizeF(w, h)));
          item.width = 0.5;
          break;
        default:
          item.text = QStringLiteral("Seg %1").arg(i);
          item.path.addRect(QRectF(at, QSizeF(60, 16)));
          break;
      }
      item.colour =
          QColor::fromRgb(random() % 256, random() % 256, random() % 256, 64 + random() % 192);
      const QRectF bounds =
          item.path.boundingRect().adjusted(-item.width, -item.width, item.width, item.width);
      // A reach is the item's bounds grown by the stroke width, scaled to pixels, widened to whole
      // pixels and grown by 3 more. A filled ellipse at (100, 50), 10 x 20, becomes (170, 85, 17,
      // 34) and then (167, 82, 23, 40).
      reaches.push_back(QTransform::fromScale(kScale, kScale)
                            .mapRect(bounds)
                            .toAlignedRect()
                            .adjusted(-3, -3, 3, 3));
      // The cost is the item's nominal width plus height, so larger items weigh more when the
      // groups are balanced.
      costs.push_back(w + h);
      items.push_back(item);
    }
  }

  // Draws only the items that takes accepts, in index order. With every index taken it gives the
  // reference image.
  void draw(QPainter& p, const std::function<bool(size_t)>& takes) const {
    for (size_t i = 0; i < items.size(); ++i) {
      if (!takes(i)) continue;
      const Item& item = items[i];
      if (!item.text.isEmpty()) {
        p.save();
        const QRectF r = item.path.boundingRect();
        // The clip keeps the text inside its box, and so inside its reach, whatever the font's
        // metrics. Save and restore keep the clip and the font from reaching later items.
        p.setClipRect(r, Qt::IntersectClip);
        QFont font;
        font.setPixelSize(12);
        p.setFont(font);
        p.setPen(item.colour);
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop, item.text);
        p.restore();
      } else if (item.width > 0) {
        QPen pen(item.colour, item.width);
        pen.setJoinStyle(Qt::MiterJoin);
        p.strokePath(item.path, pen);
      } else {
        p.fillPath(item.path, item.colour);
      }
    }
  }
};

QImage blank() {
  // 1020 x 680 pixels, the 600 x 400 scene area at kScale.
  QImage image(int(600 * Scene::kScale), int(400 * Scene::kScale),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  return image;
}

TEST(DrawDisjoint, GivesThePixelsOfOneDrawingInOrder) {
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE(seed);
    const Scene scene(seed);
    QImage direct = blank();
    {
      QPainter p(&direct);
      p.setRenderHint(QPainter::Antialiasing);
      p.scale(Scene::kScale, Scene::kScale);
      scene.draw(p, [](size_t) { return true; });
    }
    // For every thread count, the split drawing must equal the direct one exactly.
    for (int threads : {2, 4, 8}) {
      QImage split = blank();
      std::mutex lock;
      int calls = 0;
      std::set<QThread*> workers;
      {
        QPainter p(&split);
        p.setRenderHint(QPainter::Antialiasing);
        // The same mapping as a window over the whole bitmap, once: the other painters map as
        // this one does, view included.
        if (threads == 4)
          p.setWindow(0, 0, 600, 400);
        else
          p.scale(Scene::kScale, Scene::kScale);
        // Group callbacks may run on worker threads, so the counter and the thread set are updated
        // under the mutex. Scene::draw is const and only reads the scene.
        kit::drawDisjoint(p, scene.reaches, scene.costs, threads,
                          [&](QPainter& q, const std::function<bool(size_t)>& takes) {
                            {
                              const std::lock_guard<std::mutex> guard(lock);
                              ++calls;
                              workers.insert(QThread::currentThread());
                            }
                            scene.draw(q, takes);
                          });
      }
      EXPECT_TRUE(split == direct) << threads;
      // Drawn apart indeed: once per group, on more than one thread.
      const size_t groups =
          loads(kit::disjointGroups(scene.reaches, scene.costs, threads), scene.costs).size();
      // The group count is the size of loads over the same grouping, one past the highest index.
      // At least two groups and at least two threads show that the work was really split.
      EXPECT_GT(groups, 1u);
      EXPECT_EQ(size_t(calls), groups);
      EXPECT_GT(workers.size(), 1u);
    }
  }
}

// In each case drawDisjoint must not split. It calls the callback once, with the caller's own
// painter, and the callback takes every item.
TEST(DrawDisjoint, DrawsOnThePainterAloneWhereItCannotSplit) {
  const Scene scene(9);
  struct Case {
    const char* name;
    bool clip;
    bool picture;
    int threads;
  };
  const Case cases[] = {{"one thread", false, false, 1},
                        {"a clip", true, false, 4},
                        {"not a bitmap", false, true, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image = blank();
    QPicture picture;
    QPainter p;
    if (c.picture)
      p.begin(&picture);
    else
      p.begin(&image);
    if (c.clip) p.setClipRect(QRect(0, 0, 100, 100));
    int calls = 0;
    size_t taken = 0;
    kit::drawDisjoint(p, scene.reaches, scene.costs, c.threads,
                      [&](QPainter& q, const std::function<bool(size_t)>& takes) {
                        ++calls;
                        EXPECT_EQ(&q, &p);
                        // takes returns a bool, added as 0 or 1, so taken counts the accepted
                        // indices.
                        for (size_t i = 0; i < scene.items.size(); ++i) taken += takes(i);
                      });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(taken, scene.items.size());
  }
}

TEST(DrawDisjoint, EveryGroupIsDrawnAndTheFirstFailureComesOut) {
  const Scene scene(3);
  QImage image = blank();
  QPainter p(&image);
  // The counter is atomic because the groups run on several threads. Every callback throws, yet
  // each group must still be called once before the exception reaches the caller.
  std::atomic<int> calls{0};
  EXPECT_THROW(kit::drawDisjoint(p, scene.reaches, scene.costs, 4,
                                 [&](QPainter&, const std::function<bool(size_t)>&) {
                                   ++calls;
                                   throw std::runtime_error("drawing failed");
                                 }),
               std::runtime_error);
  EXPECT_EQ(calls.load(),
            int(loads(kit::disjointGroups(scene.reaches, scene.costs, 4), scene.costs).size()));
}

}  // namespace
