// Colours in logic: the blend the drawing code uses for shades, tints and fades.

#include <gtest/gtest.h>

#include "foundation/Color.h"

// Checks that blended(f, other) moves each component, alpha included, a fraction f of the way
// toward other: at f = 0.2 toward black, red 1 becomes 0.8 and alpha stays 1, a clear colour half
// blended with black reaches alpha 0.5, and f = 0 and f = 1 give back each end.
TEST(Color, BlendTakesTheFractionOfTheOtherColourEveryComponentAlphaIncluded) {
  const n2::Color suspect = n2::Color::rgba(1, 0.67, 0, 1);
  const n2::Color black = n2::Color::white(0), white = n2::Color::white(1);
  const n2::Color shade = suspect.blended(0.2, black);
  EXPECT_DOUBLE_EQ(shade.r, 0.8);
  EXPECT_DOUBLE_EQ(shade.g, 0.67 * 0.8);
  EXPECT_DOUBLE_EQ(shade.b, 0);
  EXPECT_DOUBLE_EQ(shade.a, 1);
  const n2::Color tint = suspect.blended(0.8, white);
  EXPECT_DOUBLE_EQ(tint.g, 0.67 * 0.2 + 0.8);
  EXPECT_DOUBLE_EQ(n2::Color::white(1, 0).blended(0.5, black).a, 0.5);
  EXPECT_EQ(suspect.blended(0, white), suspect);
  EXPECT_EQ(suspect.blended(1, white), white);
}
