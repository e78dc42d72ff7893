// What a restore could not read is written back as it was until the user changes that field,
// and the numbers that refuse a whole state.
#include "kit/SavedState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(UnreadValues, WritesBackWhatWasNotReadUntilTheFieldChanges) {
  kit::UnreadValues unread;
  unread.notRead("score", QStringLiteral("4"), "a text is not a number");  // mistyped
  unread.notRead("flag", QVariant(), "missing");                           // missing
  unread.carry("later", 7);                                                // unknown key
  EXPECT_TRUE(unread.hasNotRead());
  EXPECT_EQ(unread.descriptions(),
            (QStringList{"\"score\" a text is not a number", "\"flag\" missing"}));

  // Before it is settled, everything goes back as stored.
  QVariantMap early{{"score", 1}, {"flag", false}};
  unread.mergeInto(early);
  EXPECT_EQ(early, (QVariantMap{{"score", QStringLiteral("4")}, {"later", 7}}));

  // Read as: the score not set (left out), the flag not set (left out).
  unread.settle({{"kept", 1}});
  struct Case {
    const char* name;
    QVariantMap now;
    QVariantMap written;
  } cases[] = {
      {"nothing changed",
       {{"kept", 1}},
       {{"kept", 1}, {"score", QStringLiteral("4")}, {"later", 7}}},
      {"the score set", {{"kept", 1}, {"score", 3}}, {{"kept", 1}, {"score", 3}, {"later", 7}}},
      {"the flag set",
       {{"kept", 1}, {"flag", true}},
       {{"kept", 1}, {"flag", true}, {"score", QStringLiteral("4")}, {"later", 7}}},
      // A key the model now writes with the value it read is unchanged (1 == 1.0).
      {"a later key written by the model",
       {{"later", 7.0}},
       {{"later", 7}, {"score", QStringLiteral("4")}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    QVariantMap written = test.now;
    unread.mergeInto(written);
    EXPECT_EQ(written, test.written);
  }
}

TEST(UnreadValues, ACarriedKeyAloneIsNoPartialRead) {
  kit::UnreadValues unread;
  unread.carry("later", QStringLiteral("x"));
  EXPECT_FALSE(unread.hasNotRead());
  EXPECT_FALSE(unread.isEmpty());
}

TEST(InvalidStoredNumber, RefusesWhatCannotBeTrueAndLeavesOtherTypesToTheReader) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const QList<kit::NumberRule> rules = {{"size", 0, 1e6}, {"score", 1, 5, true}};
  struct Case {
    const char* name;
    QVariantMap record;
    const char* why;  // nullptr: valid
  } cases[] = {
      {"sound", {{"size", 12.5}, {"score", 3}}, nullptr},
      {"absent", {}, nullptr},
      {"a text", {{"size", QStringLiteral("-4")}}, nullptr},
      {"a boolean", {{"score", true}}, nullptr},
      {"negative", {{"size", -0.5}}, "\"size\" is -0.5, outside 0..1e+06"},
      {"huge", {{"size", 1e300}}, "\"size\" is 1e+300, outside 0..1e+06"},
      {"huge integer", {{"score", qint64(4'000'000'000'000'000'000)}}, "outside 1..5"},
      {"not a number", {{"size", nan}}, "not a finite number"},
      {"infinite", {{"size", -inf}}, "not a finite number"},
      {"not whole", {{"score", 2.5}}, "\"score\" is 2.5, not a whole number"},
      {"beyond its scale", {{"score", 7}}, "\"score\" is 7, outside 1..5"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::optional<QString> why = kit::invalidStoredNumber(test.record, rules);
    if (!test.why) {
      EXPECT_FALSE(why) << why->toStdString();
    } else {
      ASSERT_TRUE(why);
      EXPECT_TRUE(why->contains(QString::fromUtf8(test.why))) << why->toStdString();
    }
  }
}

}  // namespace
