#pragma once
// The two plain colours the markers and buttons mix their grade colours with (through
// n2::Color::blended) and draw their texts and outlines in.

#include "foundation/Color.h"

namespace casr {

inline constexpr n2::Color kBlack = n2::Color::rgba(0, 0, 0, 1);
inline constexpr n2::Color kWhite = n2::Color::rgba(1, 1, 1, 1);

}  // namespace casr
