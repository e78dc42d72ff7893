#pragma once
// Where the labelling panel's frame goes on the screen, next to the viewer the user draws in:
// beside the viewer's frame when the screen has room for it there, otherwise over the viewer's
// image from its top-left corner; in either case inside the screen's free area and never over
// the viewer's menu and tool bar, whose buttons the user needs while the panel is open, nor over
// the image counter in the view's top-left corner.
//
// Pure rectangle arithmetic in global screen coordinates (y down) on outer frames, as
// kit::frameBeside; safe from any thread.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace vertalign {

struct PanelPlacement {
  QSize frame;           // the panel's frame (the window with its title bar and borders)
  QSize minimum;         // the smallest frame the panel can be shrunk to
  QRect viewerFrame;     // the viewer's frame
  QRect viewerControls;  // the viewer's menu and tool bar, the band above its image
  QRect cornerText;      // the view's top-left corner text: the image counter and the window
  QPoint imageCorner;    // the image's top-left corner on the screen
  QRect available;       // the screen's free area
};

QRect panelFrame(const PanelPlacement& placement);

}  // namespace vertalign
