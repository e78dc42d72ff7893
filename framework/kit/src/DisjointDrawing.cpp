/*
 * Draws many items on one QImage from several threads at once, by splitting them into groups whose
 * pixels never meet. Callers collect each item's reach (device bounds, grown) and cost.
 * disjointGroups joins items whose reaches touch into clusters and spreads the clusters over the
 * groups by cost. drawDisjoint then runs one job per group, each calling `draw` with a predicate
 * that tells it which item indexes are its own.
 */
#include "kit/DisjointDrawing.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainterPathStroker>
#include <algorithm>
#include <numeric>

#include "kit/PoolThreads.h"

namespace kit {

namespace {

// Union-find root lookup with path halving: each step points a node at its grandparent, so later
// lookups are shorter.
int rootOf(std::vector<int>& parent, int i) {
  while (parent[size_t(i)] != i) {
    parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
    i = parent[size_t(i)];
  }
  return i;
}

}  // namespace

void DisjointItems::add(const QRectF& bounds) {
  // Device pixels, widened to whole pixels and three more on each side for antialiasing; width
  // plus height stands for the drawing work. For example, bounds mapped to (10.5, 20, 4, 4) align
  // to (10, 20, 5, 4) and grow to (7, 17, 11, 10), with cost 21.
  const QRect r = toDevice.mapRect(bounds).toAlignedRect().adjusted(-3, -3, 3, 3);
  reaches.push_back(r);
  costs.push_back(r.width() + r.height());
}

QRectF strokeBounds(const QPainterPath& path, const QPen& pen) {
  // Covers both what the pen strokes and what a fill would paint.
  return QPainterPathStroker(pen).createStroke(path).boundingRect() | path.boundingRect();
}

std::vector<int> disjointGroups(const std::vector<QRect>& reaches, const std::vector<double>& costs,
                                int groups) {
  const size_t n = reaches.size();
  std::vector<int> groupOf(n, 0);
  if (groups <= 1 || n < 2) return groupOf;
  // Items that meet, directly or through others, are one cluster.
  std::vector<int> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (reaches[i].intersects(reaches[j])) {
        const int a = rootOf(parent, int(i)), b = rootOf(parent, int(j));
        // The smaller index becomes the root, so each cluster is named by its first item.
        if (a != b) parent[size_t(std::max(a, b))] = std::min(a, b);
      }
  // A cluster's cost is the sum of its items' costs; items past the end of `costs` count 1 each.
  std::vector<double> clusterCost(n, 0);
  for (size_t i = 0; i < n; ++i)
    clusterCost[size_t(rootOf(parent, int(i)))] += i < costs.size() ? costs[i] : 1;
  std::vector<int> clusters;
  for (size_t i = 0; i < n; ++i)
    if (parent[i] == int(i)) clusters.push_back(int(i));
  // The costliest cluster first, each to the least loaded group (the first of equals).
  std::stable_sort(clusters.begin(), clusters.end(),
                   [&](int a, int b) { return clusterCost[size_t(a)] > clusterCost[size_t(b)]; });
  // Greedy balancing: for clusters of cost 5, 3 and 2 over two groups, 5 goes to group 0, 3 to
  // group 1, and 2 to group 1 (load 3 < 5), so the loads are 5 and 5. With fewer clusters than
  // groups, only as many groups are used.
  const size_t used = std::min(size_t(groups), clusters.size());
  std::vector<double> load(used, 0);
  std::vector<int> clusterGroup(n, 0);
  for (int c : clusters) {
    const size_t g = size_t(std::min_element(load.begin(), load.end()) - load.begin());
    load[g] += clusterCost[size_t(c)];
    clusterGroup[size_t(c)] = int(g);
  }
  // Numbered by load, the costliest first (it is drawn on the calling thread).
  std::vector<int> byLoad(used);
  std::iota(byLoad.begin(), byLoad.end(), 0);
  std::stable_sort(byLoad.begin(), byLoad.end(),
                   [&load](int a, int b) { return load[size_t(a)] > load[size_t(b)]; });
  std::vector<int> number(used);
  for (size_t k = 0; k < used; ++k) number[size_t(byLoad[k])] = int(k);
  for (size_t i = 0; i < n; ++i)
    groupOf[i] = number[size_t(clusterGroup[size_t(rootOf(parent, int(i)))])];
  return groupOf;
}

void drawDisjoint(QPainter& painter, const std::vector<QRect>& reaches,
                  const std::vector<double>& costs, int threads,
                  const std::function<void(QPainter&, const std::function<bool(size_t)>&)>& draw) {
  const auto all = [](size_t) { return true; };
  QPaintDevice* device = painter.device();
  // Draws once on the caller's painter when threads cannot help: the extra painters need an
  // image's pixels, and a clip on `painter` would not carry over to them.
  if (threads <= 1 || !device || device->devType() != QInternal::Image || painter.hasClipping()) {
    draw(painter, all);
    return;
  }
  const std::vector<int> groupOf = disjointGroups(reaches, costs, threads);
  const int groups = groupOf.empty() ? 1 : *std::max_element(groupOf.begin(), groupOf.end()) + 1;
  if (groups <= 1) {
    draw(painter, all);
    return;
  }
  // The pixels and the painter's state, read here on the painter's thread. The font stays the
  // device's default, as on `painter` unless set: a QFont shared between threads is not safe.
  auto* image = static_cast<QImage*>(device);
  uchar* const bits = image->bits();
  const QSize size = image->size();
  const qsizetype line = image->bytesPerLine();
  const QImage::Format format = image->format();
  const int dpmX = image->dotsPerMeterX(), dpmY = image->dotsPerMeterY();
  const qreal ratio = image->devicePixelRatio();
  const QPainter::RenderHints hints = painter.renderHints();
  // World and view (window and viewport) together: the new painter has no view of its own.
  const QTransform transform = painter.combinedTransform();
  const QPen pen = painter.pen();
  const QBrush brush = painter.brush();
  const QPointF brushOrigin = painter.brushOrigin();
  const qreal opacity = painter.opacity();
  const QPainter::CompositionMode mode = painter.compositionMode();
  const Qt::LayoutDirection direction = painter.layoutDirection();

  std::vector<std::function<void()>> jobs;
  for (int g = 0; g < groups; ++g) {
    // Indexes past `groupOf` belong to no group.
    const auto takes = [&groupOf, g](size_t i) { return i < groupOf.size() && groupOf[i] == g; };
    if (g == 0) {
      jobs.push_back([&painter, &draw, takes] { draw(painter, takes); });
      continue;
    }
    // Each other group paints through its own QImage over the same pixel buffer (no copy), with a
    // painter set up like `painter`. Reaches of different groups never intersect, so the groups
    // write different pixels.
    jobs.push_back([=, &draw] {
      QImage same(bits, size.width(), size.height(), line, format);
      same.setDotsPerMeterX(dpmX);
      same.setDotsPerMeterY(dpmY);
      same.setDevicePixelRatio(ratio);
      QPainter p(&same);
      p.setRenderHints(hints);
      p.setWorldTransform(transform);
      p.setPen(pen);
      p.setBrush(brush);
      p.setBrushOrigin(brushOrigin);
      p.setOpacity(opacity);
      p.setCompositionMode(mode);
      p.setLayoutDirection(direction);
      draw(p, takes);
    });
  }
  runAlongside(jobs);
}

}  // namespace kit
