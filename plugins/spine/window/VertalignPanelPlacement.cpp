#include "VertalignPanelPlacement.h"

#include <algorithm>

#include "kit/WindowFrames.h"

namespace vertalign {

QRect panelFrame(const PanelPlacement& p) {
  // Beside the viewer: right of it, else left, below or above, if one of them is free.
  const QRect beside = kit::frameBeside(p.frame, p.viewerFrame, p.available);
  if (p.viewerFrame.isEmpty() || !beside.intersects(p.viewerFrame)) return beside;

  // The viewer leaves no room: over its image, from the image's top-left corner but not left of
  // the viewer, kept in the part of the screen below the viewer's controls and the counter.
  QRect below = p.available;
  for (const QRect& kept : {p.viewerControls, p.cornerText})
    if (!kept.isEmpty()) below.setTop(std::max(below.top(), kept.bottom() + 1));
  const QPoint corner(std::max(p.imageCorner.x(), p.viewerFrame.left()),
                      std::max(p.imageCorner.y(), below.top()));
  if (below.height() < p.minimum.height()) return beside;  // no room below them: beside it
  return kit::frameInside(QRect(corner, p.frame), below, p.minimum);
}

}  // namespace vertalign
