// One answer to "is this a number" for values from property lists, JSON, defaults and bindings.

#include <gtest/gtest.h>

#include <QDateTime>
#include <cmath>
#include <limits>

#include "foundation/Numbers.h"

using namespace n2;

// A boolean counts as a number only with Booleans::AreNumbers. Strings and byte arrays never
// count, even when they hold digits, nor do dates or an invalid QVariant.
TEST(Numbers, WhatIsANumber) {
  const struct {
    QVariant value;
    bool number, withBooleans;
  } cases[] = {
      {QVariant(qint64(-3)), true, true},
      {QVariant(quint64(3)), true, true},
      {QVariant(int(1)), true, true},
      {QVariant(short(1)), true, true},
      {QVariant(2.5f), true, true},
      {QVariant(2.5), true, true},
      {QVariant(true), false, true},
      {QVariant(QStringLiteral("3")), false, false},
      {QVariant(QByteArray("3")), false, false},
      {QVariant(QDateTime::currentDateTime()), false, false},
      {QVariant(), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isNumber(c.value), c.number) << c.value.typeName();
    EXPECT_EQ(isNumber(c.value, Booleans::AreNumbers), c.withBooleans) << c.value.typeName();
  }
}

TEST(Numbers, FiniteAndWholeValues) {
  // finiteNumber gives a double for any finite number, integers included. NaN, infinities,
  // booleans and numeric strings give nothing.
  EXPECT_EQ(finiteNumber(QVariant(2.5)), 2.5);
  EXPECT_EQ(finiteNumber(QVariant(qint64(7))), 7.0);
  EXPECT_FALSE(finiteNumber(QVariant(std::nan(""))));
  EXPECT_FALSE(finiteNumber(QVariant(std::numeric_limits<double>::infinity())));
  EXPECT_FALSE(finiteNumber(QVariant(true)));
  EXPECT_FALSE(finiteNumber(QVariant(QStringLiteral("1"))));

  // wholeNumber accepts non-negative integral values, a double of 3.0 among them.
  EXPECT_EQ(wholeNumber(QVariant(qint64(3))), 3u);
  EXPECT_EQ(wholeNumber(QVariant(3.0)), 3u);
  EXPECT_EQ(wholeNumber(QVariant(quint64(5)), 5), 5u);
  // Negatives, fractions, -0.5, a huge double, NaN, a boolean, a string and a value over the bound
  // all give nothing.
  for (const QVariant& v : {QVariant(qint64(-1)), QVariant(3.5), QVariant(-0.5), QVariant(1e300),
                            QVariant(std::nan("")), QVariant(true), QVariant(QStringLiteral("2")),
                            QVariant(quint64(6))}) {
    EXPECT_FALSE(wholeNumber(v, 5)) << v.toString().toStdString();
  }
}
