#pragma once
// How a monochrome image's values become grey levels, as its file declares it (its VOI LUT
// module, or the frame's own in an enhanced image): a window taken through one of DICOM's three
// functions, or a lookup table. Read by the DICOM module, kept by DCMPix, which draws with it.

#include <QString>
#include <cmath>
#include <cstdint>
#include <vector>

// The function a window is taken through (VOI LUT Function): DICOM's linear function, whose
// narrowest window is 1 wide, a threshold (c - 0.5 - (w - 1) / 2 black, c - 0.5 + (w - 1) / 2
// white); the exact one (c - w / 2 black, c + w / 2 white, any width above 0); the sigmoid (1 / (1
// + exp(-4 (x - c) / w)) of the grey scale, any width above 0).
enum class DCMPixVOIFunction : unsigned char { Linear, LinearExact, Sigmoid };

// A VOI LUT: a value v is shown as entry number floor(v) - firstMapped (the first entry below it,
// the last above the table), an entry e standing at e / (2^bits - 1) of the grey scale.
struct DCMPixVOILUT {
  int firstMapped = 0;
  int bits = 16;  // 8 to 16
  std::vector<std::uint16_t> entries;
  QString explanation;  // LUT Explanation, empty when the file gives none

  // The grey level (0 to 255) of entry `index`.
  int grey(size_t index) const {
    return int(std::lround(double(entries[index]) * 255.0 / double((1 << bits) - 1)));
  }
  // The entry that shows value `v`.
  size_t indexOf(double v) const {
    const double i = std::floor(v) - double(firstMapped);
    if (!(i > 0)) return 0;
    return i >= double(entries.size() - 1) ? entries.size() - 1 : size_t(i);
  }
};
