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
// input. invalidValue() is the window's validation: a number that cannot be true (not finite, a
// negative size, a type or characterization that is not whole) refuses the whole state.
// Otherwise each value is read with the type and range it must have, and what cannot be used
// (missing included) is logged, noted as not read (Restored::notRead) and replaced by what means
// "not given", so that one damaged value costs nothing else; the stored value is kept and
// written back with the next save unless the user changes that field (each lesion's
// unreadValues, Carried):
//   - "type" and "characterization": a whole number from -1 to 8 (4); otherwise -1 (not set),
//     a whole number outside the table included (none of the choices);
//   - "size" and "nippleDistance": a finite number of 0 or more; otherwise 0;
//   - "units": the values are converted from centimetres to millimetres (x 10) only when saved
//     in "cm" and shown in "mm", the other way (x 0.1) only when saved in "mm" and shown in
//     "cm", and taken as they are without a unit ("" or missing); the lesion takes the units of
//     the moment. Any other unit cannot say what the values are: size and distance are not read
//     (0), and the unit is written back with them;
//   - a segment name that names no segment of that view leaves that marker unplaced; a frame not
//     strictly of the form "{{x, y}, {w, h}}" does too;
//   - "comment": text, else ""; a text longer than kit::kMaximumShownCommentLength is shown cut
//     there (the window lays out no megabytes in a table cell).
// Titles saved in any report language are found again (kit::storedNamesForKey); an unknown title
// selects nothing (logged). A key that a stored dictionary repeats is read with its first value
// and noted; lesions past the lesion cap are not read, carried over as stored and noted once.
//
// Main thread only (lesions are QObjects of the main thread).

#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/Bundle.h"
#include "kit/SavedState.h"

namespace bsr {

class BSRLesion;
class BSRLesionsArrayController;
class BSRSegment;

class BSRSavedState {
 public:
  struct Choices {
    QString breastDensity;
    QString birads;
    QString followingProcedure;
    QString conclusion;
  };
  // What a restore could not use, written back unchanged with the next save: stored lesions it
  // did not read (past the cap, first) or could not (not a dictionary), top-level keys it does
  // not know, and
  // top-level values not read (kept while the window still shows what they were read as).
  struct Carried {
    QVariantList lesions;
    QVariantMap keys;
    kit::UnreadValues unread;
  };
  // The state to save.
  static QVariantMap dictionaryRepresentation(const QList<BSRLesion*>& lesions,
                                              const Choices& choices, const Carried& carried = {});

  struct Restored {
    // New lesions in stored order, placed in their segments, not numbered and not listed yet: at
    // most BSRMaxLesionCount.
    std::vector<std::unique_ptr<BSRLesion>> lesions;
    // Stored lesions past the lesion cap, carried over unread (told once in notRead).
    int pastTheCap = 0;
    // Positions in BSRChoices' lists: -1 for no density; 0 (the empty item) for no category.
    int breastDensityIndex = -1;
    int biradsIndex = 0;
    std::optional<QString> followingProcedure;
    std::optional<QString> conclusion;
    // What was not read, one line each ("lesion 2: "size" missing"), for the user.
    QStringList notRead;
    Carried carried;
  };
  // Why the state cannot be trusted at all (see above), or std::nullopt.
  static std::optional<QString> invalidValue(const QVariantMap& dictionary);
  // Reads a saved state against the diagram's segments. `bundle` names the stored titles;
  // `reading` is what the property list's reading reported.
  static Restored restore(const QVariantMap& dictionary, const QList<BSRSegment*>& oblique,
                          const QList<BSRSegment*>& craniocaudal, const n2::Bundle& bundle,
                          const n2::PropertyListReading& reading = {});

  // Takes a restored state in, as the window shows it: the one sequence of the window and of the
  // saved-state fuzzer. `carried` becomes the restored state's carried values, with the lesions
  // `lesions` refuses at its cap in front of them as stored; the lesions are added (the cap's
  // alert once, whether the reader or the list stopped them) and numbered 1..n, markers without a
  // readable place are centred in their segments, their unread values settled, and nothing is
  // selected. The following procedure and the conclusion read are turned to the report's
  // language (BSRChoices); `show` then puts the restored choices where the user sees them and
  // gives back the choices shown, against which the top-level values not read are settled.
  // Returns what was not read, for the user.
  using ShowChoices = std::function<Choices(const Restored& restored)>;
  static QStringList load(Restored& restored, BSRLesionsArrayController& lesions, Carried& carried,
                          const ShowChoices& show);

  // The factor from `stored` units to `current` ones: 10 from "cm" to "mm", 0.1 from "mm" to
  // "cm", otherwise 1.
  static float unitFactor(const QString& stored, const QString& current);
};

}  // namespace bsr
