#pragma once
// Colour mixing of the markers and buttons: `a` blended `fraction` of the way toward `b`,
// (1 - f) * a + f * b for red, green, blue and alpha alike.

#include "foundation/Color.h"

namespace casr {

inline n2::Color blended(const n2::Color& a, double fraction, const n2::Color& b) {
  const double keep = 1 - fraction;
  return n2::Color::rgba(keep * a.r + fraction * b.r, keep * a.g + fraction * b.g,
                         keep * a.b + fraction * b.b, keep * a.a + fraction * b.a);
}

inline constexpr n2::Color kBlack = n2::Color::rgba(0, 0, 0, 1);
inline constexpr n2::Color kWhite = n2::Color::rgba(1, 1, 1, 1);

}  // namespace casr
