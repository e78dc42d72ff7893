/*
 * Places a window's frame inside the available area. frameInside limits the frame's size to the
 * area, then grows it to a minimum, and slides it on each axis until it fits. frameBeside places
 * eight candidate frames: four beside the rectangle to avoid and four at the area's corners. It
 * fits each one with frameInside and keeps the one that overlaps the avoided rectangle least.
 */
#include "kit/WindowFrames.h"

#include <algorithm>
#include <array>

namespace kit {

namespace {

// Uses a 64-bit product so that large rectangles do not overflow int; an empty rectangle has area
// 0.
qint64 area(const QRect& r) {
  return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
}

// One axis: a span of `length` starting at `start`, moved into [low, low + room).
int startInside(int start, int length, int low, int room) {
  if (length >= room) return low;  // too long: its start (the title bar, the left edge) in reach
  return std::clamp(start, low, low + room - length);
}

}  // namespace

QRect frameInside(const QRect& frame, const QRect& available, const QSize& minimum) {
  if (available.isEmpty() || frame.isEmpty()) return frame;
  // For example, a 2000x600 frame on a 1920x1080 area becomes 1920x600. A minimum larger than the
  // area wins, and startInside then pins the start to the area's edge.
  const QSize size = frame.size().boundedTo(available.size()).expandedTo(minimum);
  return QRect(QPoint(startInside(frame.x(), size.width(), available.x(), available.width()),
                      startInside(frame.y(), size.height(), available.y(), available.height())),
               size);
}

QRect frameBeside(const QSize& size, const QRect& avoid, const QRect& available) {
  const QRect topRight(QPoint(available.right() - size.width() + 1, available.top()), size);
  if (avoid.isEmpty()) return frameInside(topRight, available);
  const std::array<QRect, 8> tries{
      QRect(QPoint(avoid.right() + 1, avoid.top()), size),
      QRect(QPoint(avoid.left() - size.width(), avoid.top()), size),
      QRect(QPoint(avoid.left(), avoid.bottom() + 1), size),
      QRect(QPoint(avoid.left(), avoid.top() - size.height()), size),
      topRight,
      QRect(available.topLeft(), size),
      QRect(QPoint(available.right() - size.width() + 1, available.bottom() - size.height() + 1),
            size),
      QRect(QPoint(available.left(), available.bottom() - size.height() + 1), size),
  };
  QRect best;
  qint64 bestOverlap = -1;
  for (const QRect& t : tries) {
    const QRect placed = frameInside(t, available);
    const qint64 overlap = area(placed.intersected(avoid));
    // The comparison is strict, so on equal overlap the earlier try wins, and the positions beside
    // `avoid` come before the corners.
    if (bestOverlap < 0 || overlap < bestOverlap) {
      best = placed;
      bestOverlap = overlap;
    }
  }
  return best;
}

}  // namespace kit
