#pragma once
// The plausible bounds of a BI-RADS lesion's lengths, in millimetres: what a breast holds. The
// lesion table refuses a longer value at the cell with its reason; a saved state holding one is
// read in part (the value left out, and written back as stored until the user sets it).

namespace bsr {

// No breast measures more than 50 cm from its nipple to its farthest edge (the largest
// measured in reduction surgery stay below it): no lesion in it is longer, and none lies farther
// from the nipple.
inline constexpr double kMaximumLesionSizeMillimetres = 500;
inline constexpr double kMaximumNippleDistanceMillimetres = 500;

}  // namespace bsr
