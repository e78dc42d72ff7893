#pragma once
// Display texts of the TAVI measurements. The host measures lengths in centimetres and areas in
// square centimetres; its user default "ROIPreferMM" asks for millimetres. The default is read
// at every call (absent means no), so a change shows at the next text.
//
//   length  "%0.2f mm" of the value times 10, or "%0.3f cm" of the value
//   area    "%0.2f mm²" of the value times 100, or "%0.3f cm²" of the value (U+00B2)
//   angle   "%0.1f°" of the value in degrees
// The products are taken in double precision on the float widened to double; the digits are
// printf's (asprintf in the C locale), so the decimal separator is a full stop whatever the
// user's locale.
//
// Reads the shared user defaults; any thread.

#include <QString>

namespace tavi {

class TAVIFormat {
 public:
  static QString formattedStringWithUnitsForValueInCentimeters(float value);
  static QString formattedStringWithUnitsForValueInSquareCentimeters(float value);
  static QString angleString(float degrees);
  // Whether the host shows millimetres ("ROIPreferMM").
  static bool prefersMillimetres();
};

}  // namespace tavi
