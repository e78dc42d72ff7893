#pragma once
// The plausible bound of a liver lesion's size, in millimetres: what a liver holds. The lesion
// table and the size field refuse a larger value with its reason; a saved state holding one is
// read in part (the size left out, and written back as stored until the user sets it).

namespace lsr {

// No liver measures more than 40 cm across, enlarged ones included: no lesion in it is larger.
inline constexpr double kMaximumLesionSizeMillimetres = 400;

}  // namespace lsr
