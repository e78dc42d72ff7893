#pragma once
// Where a window's frame goes on the screen: inside the screen's available area (the part that
// panels and docks leave free), and, for a window that must not hide another one, beside it.
//
// Pure rectangle arithmetic in global screen coordinates (y down, as the window system gives
// them), on outer frames (the window with its title bar and borders); the windows apply it once
// they are shown, when their frame is known. Safe from any thread.

#include <QRect>
#include <QSize>

namespace kit {

// `frame` shrunk to at most the size of `available`, never below `minimum`, then moved the least
// distance that puts it inside `available`; a frame that cannot fit keeps its top-left corner
// inside (the title bar stays in reach). An empty `available` leaves `frame` as it is.
QRect frameInside(const QRect& frame, const QRect& available, const QSize& minimum = QSize());

// A frame of `size` inside `available` (as frameInside places it) that covers as little of
// `avoid` as possible. Tried in order: right of `avoid`, left of it (both top-aligned with it),
// below it, above it (both left-aligned), then the four corners of `available`; the first
// place with the least overlap wins. An empty `avoid` gives the top-right corner.
QRect frameBeside(const QSize& size, const QRect& avoid, const QRect& available);

}  // namespace kit
