// The class-wide current view: the last one set, forgotten when it clears itself or is destroyed.

#include <gtest/gtest.h>

#include <QObject>
#include <memory>

#include "kit/CurrentView.h"

namespace {
struct Map : QObject {};
struct Chart : QObject {};
}  // namespace

TEST(KitCurrentView, TheLastViewSetUntilItGoes) {
  using Current = kit::CurrentView<Map>;
  EXPECT_EQ(Current::get(), nullptr);
  auto first = std::make_unique<Map>();
  auto second = std::make_unique<Map>();
  Current::set(first.get());
  Current::set(second.get());
  EXPECT_EQ(Current::get(), second.get());
  Current::clear(first.get());  // not the current one: nothing changes
  EXPECT_EQ(Current::get(), second.get());
  EXPECT_EQ(kit::CurrentView<Chart>::get(), nullptr);  // one pointer per view type
  // A view destroyed without clearing itself reads as none.
  second.reset();
  EXPECT_EQ(Current::get(), nullptr);
  Current::set(first.get());
  Current::clear(first.get());
  EXPECT_EQ(Current::get(), nullptr);
}
