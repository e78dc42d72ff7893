#pragma once
// The plausible bound of a coronary lesion's length, in millimetres: what the arteries hold. The
// lesion table refuses a longer value at the cell with its reason; a saved state holding one is
// read in part (the length left out, and written back as stored until the user sets it).

namespace casr {

// No coronary artery is longer than 30 cm from its ostium to its end: no lesion along it is
// longer.
inline constexpr double kMaximumLesionLengthMillimetres = 300;

}  // namespace casr
