// Window frames on the screen: kept inside the available area (shrunk, moved, never below the
// window's least size, the title bar in reach when it cannot fit) and placed beside a window it
// must not hide.

#include "kit/WindowFrames.h"

#include <gtest/gtest.h>

namespace {

// A 1600 x 1000 screen with a 28-pixel panel at the top.
const QRect kAvailable(0, 28, 1600, 972);

// Prints a rectangle as "x,y wxh" so a failing case shows what came back.
std::string str(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
         "x" + std::to_string(r.height());
}

}  // namespace

TEST(KitWindowFrames, FrameInsideTheAvailableArea) {
  struct Case {
    const char* name;
    QRect frame;
    QSize minimum;
    QRect expected;
  };
  // Traced for the second case: the right edge 300 + 1440 = 1740 passes 1600, so x becomes 1600 −
  // 1440 = 160; the bottom 200 + 900 = 1100 passes 1000, so y becomes 1000 − 900 = 100. With a
  // least size of 1700 x 1000 the frame cannot fit, so it goes to the area's top-left corner (0,
  // 28).
  const Case cases[] = {
      {"inside already: unchanged", QRect(100, 100, 800, 600), {}, QRect(100, 100, 800, 600)},
      {"too wide and too tall (1440 x 860 at y 200)",
       QRect(300, 200, 1440, 900),
       {},
       QRect(160, 100, 1440, 900)},
      {"taller than the screen: shrunk to it",
       QRect(0, 115, 1400, 1040),
       {},
       QRect(0, 28, 1400, 972)},
      {"under the panel: moved down", QRect(50, 0, 400, 300), {}, QRect(50, 28, 400, 300)},
      {"off the right edge of a narrower screen",
       QRect(1500, 400, 600, 300),
       {},
       QRect(1000, 400, 600, 300)},
      {"off the left and bottom", QRect(-300, 900, 500, 300), {}, QRect(0, 700, 500, 300)},
      {"the least size wins over the screen: top-left in reach", QRect(200, 300, 1800, 1100),
       QSize(1700, 1000), QRect(0, 28, 1700, 1000)},
      {"shrunk only down to the least size", QRect(0, 0, 2000, 800), QSize(1650, 100),
       QRect(0, 28, 1650, 800)},
  };
  for (const Case& c : cases) {
    const QRect got = kit::frameInside(c.frame, kAvailable, c.minimum);
    EXPECT_EQ(got, c.expected) << c.name << ": " << str(got);
  }
  // An empty available area leaves the frame as it is.
  EXPECT_EQ(kit::frameInside(QRect(5, 5, 10, 10), QRect()), QRect(5, 5, 10, 10));
}

TEST(KitWindowFrames, FrameBesideAWindowItMustNotHide) {
  struct Case {
    const char* name;
    QSize size;
    QRect avoid;
    QRect expected;
  };
  // Traced: right of an avoided window ending at 1000 there are 600 pixels, enough for 560, so x =
  // 1000 at the avoided window's top. Left of one starting at 700 there are 700 pixels, so x = 700
  // − 560 = 140. With nothing to avoid, x = 1600 − 560 = 1040.
  const Case cases[] = {
      {"room on the right", QSize(560, 700), QRect(0, 28, 1000, 800), QRect(1000, 28, 560, 700)},
      {"room on the left only", QSize(560, 700), QRect(700, 100, 900, 800),
       QRect(140, 100, 560, 700)},
      {"room below only", QSize(1200, 300), QRect(100, 28, 1400, 650), QRect(100, 678, 1200, 300)},
      {"no room anywhere: the least overlap (right, pushed inside)", QSize(700, 900),
       QRect(200, 28, 1200, 972), QRect(900, 28, 700, 900)},
      {"no window to avoid: the top-right corner", QSize(560, 700), QRect(),
       QRect(1040, 28, 560, 700)},
  };
  for (const Case& c : cases) {
    const QRect got = kit::frameBeside(c.size, c.avoid, kAvailable);
    EXPECT_EQ(got, c.expected) << c.name << ": " << str(got);
    // In every case the frame ends inside the available area.
    EXPECT_TRUE(kAvailable.contains(got)) << c.name;
  }
}
