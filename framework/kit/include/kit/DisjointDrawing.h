#pragma once
// A drawing of many items into one bitmap, made on several threads at once, to the same pixels.
//
// Two items whose reaches (the device pixels their drawing may touch, antialiasing included) do
// not meet may be drawn in either order: each pixel gets the blends of the items that reach it,
// in their order, whatever else is drawn meanwhile elsewhere. So the items are gathered into
// groups whose reaches lie apart (items that meet, directly or through others, stay in one
// group), the groups balanced by cost, and each group is drawn in the items' order on a thread
// of its own, with a painter of its own over the same pixels. No clip is added: Qt rasterizes
// thin strokes apart with and without one.

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRect>
#include <QRectF>
#include <QTransform>
#include <cstddef>
#include <functional>
#include <vector>

namespace kit {

// The items of a drawing, in their order, as drawDisjoint takes them.
struct DisjointItems {
  explicit DisjointItems(const QTransform& toDevice) : toDevice(toDevice) {}
  // An item whose drawing stays within `bounds` (painter units, which `toDevice` maps to device
  // pixels): its reach, those pixels with two more for antialiasing (thin strokes shade the
  // pixels beside a line) and one for rounding, and its cost, the reach's width and height.
  void add(const QRectF& bounds);

  QTransform toDevice;
  std::vector<QRect> reaches;
  std::vector<double> costs;
};

// The extent of `path` stroked with `pen` (miter joins included), and of the path itself.
QRectF strokeBounds(const QPainterPath& path, const QPen& pen);

// The group of each item, from 0 to at most `groups` - 1 (fewer when the items do not part so
// far): no reach of one group meets a reach of another, and the groups' summed costs are balanced
// (the costliest first, each to the least loaded group). Group 0 is the costliest.
std::vector<int> disjointGroups(const std::vector<QRect>& reaches, const std::vector<double>& costs,
                                int groups);

// Draws items 0 to reaches.size() - 1 through `draw(painter, takes)`, which draws, in the items'
// order, each item i for which takes(i), and nothing else; `painter` maps items as the reaches
// were measured. When `painter` paints into a QImage without a clip, the items are split into at
// most `threads` groups (disjointGroups): group 0 is drawn with `painter` on this thread, each
// other group on a thread of Qt's pool with a new painter on the same pixels, in the same state
// (render hints, transform, pen, brush, opacity, composition mode; the font
// is the device's default: `draw` sets its fonts). `draw` must then touch
// nothing that another group's items touch, and no object bound to a thread. Otherwise, and with
// a single group, it is called once with every item taken. Returns when every group is drawn;
// the first exception comes out then.
void drawDisjoint(QPainter& painter, const std::vector<QRect>& reaches,
                  const std::vector<double>& costs, int threads,
                  const std::function<void(QPainter&, const std::function<bool(size_t)>&)>& draw);
inline void drawDisjoint(
    QPainter& painter, const DisjointItems& items, int threads,
    const std::function<void(QPainter&, const std::function<bool(size_t)>&)>& draw) {
  drawDisjoint(painter, items.reaches, items.costs, threads, draw);
}

}  // namespace kit
