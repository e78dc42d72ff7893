#pragma once
// The BI-RADS window's working state as the framework keeps it in the study (a property list in
// a DICOM SR), always with its five keys:
//   "lesions"             the lesions' stored forms (BSRLesion::dictionaryRepresentation), in
//                         list order
//   "breastDensity", "birads"   the titles of the chosen items in the report language of the
//                         day, "" for none
//   "followingProcedure", "conclusion"   texts, "" for none
//
// Reading it back (kit/SavedState.h). The state comes from a file of the study, so it is outside
// input: each value is read with the type and range it must have, and what cannot be used is
// logged and replaced by what means "not given", so that one damaged value costs nothing else:
//   - "type" and "characterization": a whole number from -1 to 8 (4); otherwise -1 (not set);
//   - "size" and "nippleDistance": a finite number of 0 or more; otherwise 0;
//   - "units": the values are converted from centimetres to millimetres (x 10) only when saved
//     in "cm" and shown in "mm", the other way (x 0.1) only when saved in "mm" and shown in
//     "cm"; the lesion takes the units of the moment;
//   - a segment name that names no segment of that view leaves that marker unplaced; a frame not
//     strictly of the form "{{x, y}, {w, h}}" does too;
//   - "comment": text, else "".
// Titles saved in any report language are found again (kit::storedNamesForKey); an unknown title
// selects nothing (logged).
//
// Main thread only (lesions are QObjects of the main thread).

#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/Bundle.h"

namespace bsr {

class BSRLesion;
class BSRSegment;

class BSRSavedState {
 public:
  struct Choices {
    QString breastDensity;
    QString birads;
    QString followingProcedure;
    QString conclusion;
  };
  // The state to save.
  static QVariantMap dictionaryRepresentation(const QList<BSRLesion*>& lesions,
                                              const Choices& choices);

  struct Restored {
    // New lesions in stored order, placed in their segments, not numbered and not listed yet.
    std::vector<std::unique_ptr<BSRLesion>> lesions;
    // Positions in BSRChoices' lists: -1 for no density; 0 (the empty item) for no category.
    int breastDensityIndex = -1;
    int biradsIndex = 0;
    std::optional<QString> followingProcedure;
    std::optional<QString> conclusion;
  };
  // Reads a saved state against the diagram's segments. `bundle` names the stored titles.
  static Restored restore(const QVariantMap& dictionary, const QList<BSRSegment*>& oblique,
                          const QList<BSRSegment*>& craniocaudal, const n2::Bundle& bundle);

  // The factor from `stored` units to `current` ones: 10 from "cm" to "mm", 0.1 from "mm" to
  // "cm", otherwise 1.
  static float unitFactor(const QString& stored, const QString& current);
};

}  // namespace bsr
