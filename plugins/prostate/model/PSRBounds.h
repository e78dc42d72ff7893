#pragma once
// The plausible bound of a PI-RADS lesion's lengths, in millimetres: what a prostate holds. The
// lesion table refuses a longer value at the cell with its reason; a saved state holding one is
// read in part (the length left out, and written back as stored until the user sets it).

namespace psr {

// No prostate, the largest enlarged glands included, measures more than 15 cm along any axis:
// no lesion in it is longer, along any axis.
inline constexpr double kMaximumLengthMillimetres = 150;

}  // namespace psr
