// A segment's highlight: its state and fill, and the 3D view it reaches by name.

#include <gtest/gtest.h>

#include "LSR3DDiagramAccess.h"
#include "LSRSegment.h"

using namespace lsr;

namespace {

// A 3D view registered as current for its lifetime; it records the index its name maps to and
// counts the highlight requests.
class Segment3DView : public LSR3DDiagramAccess {
 public:
  Segment3DView() { setCurrent(this); }
  ~Segment3DView() override { clearCurrent(this); }
  void highlightSegmentWithName(const QString& name) override {
    index = highlightIndexForSegmentName(name);
    ++requests;
  }
  int index = 0;
  int requests = 0;
};

}  // namespace

TEST(LSRSegment, HighlightReachesTheThreeDViewAndResetLeavesIt) {
  LSRSegment segment;
  segment.setName(QStringLiteral("4b"));
  EXPECT_EQ(segment.state(), LSRSegmentStateNormal);
  EXPECT_EQ(segment.backgroundColor(), n2::Color::clear());

  {
    Segment3DView view;
    segment.highlight();
    EXPECT_EQ(segment.state(), LSRSegmentStateHighlighted);
    EXPECT_EQ(view.index, 5);
    EXPECT_EQ(segment.backgroundColor(), n2::Color::rgba(0.6, 0.0, 1.0, 0.2));
    // reset changes only the state: no second request reaches the view, whose index stays 5.
    segment.reset();
    EXPECT_EQ(segment.state(), LSRSegmentStateNormal);
    EXPECT_EQ(view.index, 5);
    EXPECT_EQ(view.requests, 1);
  }
  // Without a 3D view only the state changes.
  segment.highlight();
  EXPECT_EQ(segment.state(), LSRSegmentStateHighlighted);
  EXPECT_EQ(segment.description(), "4b");
}

TEST(LSRSegment, ThreeDIndexOfEveryName) {
  const struct {
    QString name;
    int index;
  } cases[] = {{"1", 1},  {"2", 2}, {"3", 3}, {"4a", 4}, {"4b", 5},
               {"5", 6},  {"6", 7}, {"7", 8}, {"8", 9},  {"4", 0},
               {"4A", 0}, {"9", 0}, {"", 0},  {" 1", 0}, {QString(), 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(LSR3DDiagramAccess::highlightIndexForSegmentName(c.name), c.index)
        << c.name.toStdString();
  }
}
