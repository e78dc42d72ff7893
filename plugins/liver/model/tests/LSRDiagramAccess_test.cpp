// The guarded current diagrams: the last one constructed is current, a destroyed one never is,
// and requests without a current diagram do nothing.

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>

#include "LSR3DDiagramAccess.h"
#include "LSRDiagramAccess.h"

using namespace lsr;

namespace {

class FakeDiagram : public LSRDiagramAccess {
 public:
  FakeDiagram() { setCurrent(this); }
  ~FakeDiagram() override { clearCurrent(this); }
  void refresh() override { ++refreshes; }
  void reset() override {}
  QList<LSRSegment*> segments() const override { return {nullptr, nullptr}; }
  int refreshes = 0;
};

class Fake3DView : public LSR3DDiagramAccess {
 public:
  Fake3DView() { setCurrent(this); }
  ~Fake3DView() override { clearCurrent(this); }
  void highlightSegmentWithName(const QString& name) override { names << name; }
  QStringList names;
};

// Set without clearing in its own destructor: the base destructor still forgets it.
class CarelessDiagram : public LSRDiagramAccess {
 public:
  CarelessDiagram() { setCurrent(this); }
  void refresh() override {}
  void reset() override {}
  QList<LSRSegment*> segments() const override { return {}; }
};

}  // namespace

TEST(LSRDiagramAccess, LastConstructedIsCurrentAndDestroyedOnesAreForgotten) {
  ASSERT_EQ(LSRDiagramAccess::current(), nullptr);
  LSRDiagramAccess::refreshCurrent();  // nothing to reach: no effect, no crash
  EXPECT_TRUE(LSRDiagramAccess::currentSegments().isEmpty());

  auto first = std::make_unique<FakeDiagram>();
  auto second = std::make_unique<FakeDiagram>();
  EXPECT_EQ(LSRDiagramAccess::current(), second.get());
  LSRDiagramAccess::refreshCurrent();
  EXPECT_EQ(second->refreshes, 1);
  EXPECT_EQ(first->refreshes, 0);
  EXPECT_EQ(LSRDiagramAccess::currentSegments().size(), 2);

  // Destroying one that is not current leaves the current one alone.
  first.reset();
  EXPECT_EQ(LSRDiagramAccess::current(), second.get());
  second.reset();
  EXPECT_EQ(LSRDiagramAccess::current(), nullptr);

  { CarelessDiagram careless; }
  EXPECT_EQ(LSRDiagramAccess::current(), nullptr);
}

TEST(LSR3DDiagramAccess, HighlightReachesOnlyALiveView) {
  LSR3DDiagramAccess::highlightCurrent(QStringLiteral("4b"));  // no view: nothing happens
  QStringList seen;
  {
    Fake3DView view;
    LSR3DDiagramAccess::highlightCurrent(QStringLiteral("4b"));
    LSR3DDiagramAccess::highlightCurrent(QString());
    seen = view.names;
  }
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(seen[0], "4b");
  EXPECT_TRUE(seen[1].isNull());
  EXPECT_EQ(LSR3DDiagramAccess::current(), nullptr);
  LSR3DDiagramAccess::highlightCurrent(QStringLiteral("1"));  // after destruction: nothing
}
