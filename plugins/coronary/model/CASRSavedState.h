#pragma once
// The coronary window's working state as the framework keeps it in the study (a property list in
// a DICOM SR), with exactly five keys:
//   "lesions"        the lesions' stored forms, in list order
//   "stents"         the stents' stored forms, in list order
//   "conclusion"     the conclusion text ("" when there is none)
//   "score"          the CAD-RADS value ("" when none is set)
//   "stenosisBands"  the bands of the grades: "CAD-RADS 2.0" (kCurrentStenosisBands)
// Numbers are not stored: list order gives them back.
//
// Bands. Grades are stored as their numbers, which kept their meaning by rank when the bands
// changed. A state without "stenosisBands" (saved before, or by an older build) holds grades
// recorded under the earlier bands, and its lesions show them so (CASRLesion) until a band is
// picked; one with any other value is read the same way (logged). A grade still unconfirmed is
// saved with its number under "stenosis", as older builds read it, and marked in its lesion
// (CASRLesion::kStoredEarlierBandsKey), so that it reads back unconfirmed.
//
// Reading it back. The state comes from a file of the study, so it is outside input.
// invalidValue() is the window's validation: a number that cannot be true (not finite, a negative
// length, a type or grade outside its table) refuses the whole state. Otherwise a value that is
// missing or of the wrong type ("lesions" that is not a list, an entry that is not a dictionary,
// a "conclusion" or "score" that is not text) is logged, noted as not read (Restored::notRead)
// and kept to be written back with the next save (Carried), the rest restored; each entry is
// read by CASRStoredIndicatorReader, which takes only sound values. A key that a stored
// dictionary repeats is read with its first value and noted; indicators past a list's cap are
// not read, carried over as stored and noted once per list. Main thread only.

#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kit/SavedState.h"

namespace casr {

class CASRIndicator;
class CASRLesion;
class CASRLesionsArrayController;
class CASRSegment;
class CASRStent;
class CASRStentsArrayController;

class CASRSavedState {
 public:
  static constexpr const char* kCurrentStenosisBands = "CAD-RADS 2.0";

  // What a restore could not use, written back unchanged with the next save: entries it did not
  // read (past a cap, first) or could not (not a dictionary), top-level keys it does not know,
  // and top-level values not read (kept while the window still shows what they were read as).
  struct Carried {
    QVariantList lesions;
    QVariantList stents;
    QVariantMap keys;
    kit::UnreadValues unread;
  };
  static QVariantMap dictionaryRepresentation(const QList<CASRIndicator*>& lesions,
                                              const QList<CASRIndicator*>& stents,
                                              const QString& conclusion, const QString& score,
                                              const Carried& carried = {});

  struct Restored {
    // New indicators placed on their segments, in stored order, not listed yet: at most
    // CASRIndicatorsArrayController::indicatorsCountLimit() of each.
    std::vector<std::unique_ptr<CASRLesion>> lesions;
    std::vector<std::unique_ptr<CASRStent>> stents;
    // Stored lesions and stents past the cap, carried over unread (told once each in notRead).
    int lesionsPastTheCap = 0;
    int stentsPastTheCap = 0;
    // The stored texts when present and of text type.
    std::optional<QString> conclusion;
    std::optional<QString> score;
    // Entries that were skipped (logged).
    int dropped = 0;
    // What was not read, one line each ("lesion 2: "stenosis" missing"), for the user.
    QStringList notRead;
    Carried carried;
  };
  // Why the state cannot be trusted at all (see above), or std::nullopt.
  static std::optional<QString> invalidValue(const QVariantMap& dictionary);

  // Reads a saved state against the diagram's segments (in the diagram's order); `reading` is
  // what the property list's reading reported.
  static Restored restore(const QVariantMap& dictionary, const QList<CASRSegment*>& segments,
                          const n2::PropertyListReading& reading = {});

  // Takes a restored state in, as the window shows it: the one sequence of the window and of the
  // saved-state fuzzer. `carried` becomes the restored state's carried values; each list takes
  // its indicators up to its cap (after one refusal and its alert the rest are not offered and
  // are carried in front of that list's carried entries as stored; a list whose reader stopped
  // at the cap tells it once) and is numbered 1, 2, 3...; markers without a readable place go to
  // their segment, their unread values settled, and nothing is selected. `show` puts the
  // restored conclusion and CAD-RADS value (each when read) where the user sees them and gives
  // back both as shown, against which the top-level values not read are settled. Returns what
  // was not read, for the user.
  struct Shown {
    QString conclusion;
    QString score;
  };
  using Show = std::function<Shown(const Restored& restored)>;
  static QStringList load(Restored& restored, CASRLesionsArrayController& lesions,
                          CASRStentsArrayController& stents, Carried& carried, const Show& show);
};

}  // namespace casr
