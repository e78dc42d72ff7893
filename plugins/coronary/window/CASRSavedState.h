#pragma once
// The coronary window's working state as the framework keeps it in the study (a property list in
// a DICOM SR), with exactly four keys:
//   "lesions"     the lesions' stored forms, in list order
//   "stents"      the stents' stored forms, in list order
//   "conclusion"  the conclusion text ("" when there is none)
//   "score"       the CAD-RADS value ("" when none is set)
// Numbers are not stored: list order gives them back.
//
// Reading it back. The state comes from a file of the study, so it is outside input: a value of
// the wrong type ("lesions" that is not a list, an entry that is not a dictionary, a
// "conclusion" or "score" that is not text) is logged and skipped, the rest restored; each entry
// is read by CASRStoredIndicatorReader, which takes only sound values. Main thread only.

#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <vector>

namespace casr {

class CASRIndicator;
class CASRLesion;
class CASRSegment;
class CASRStent;

class CASRSavedState {
 public:
  static QVariantMap dictionaryRepresentation(const QList<CASRIndicator*>& lesions,
                                              const QList<CASRIndicator*>& stents,
                                              const QString& conclusion, const QString& score);

  struct Restored {
    // New indicators placed on their segments, in stored order, not listed yet (the caller adds
    // them to its lists, where the cap applies).
    std::vector<std::unique_ptr<CASRLesion>> lesions;
    std::vector<std::unique_ptr<CASRStent>> stents;
    // The stored texts when present and of text type.
    std::optional<QString> conclusion;
    std::optional<QString> score;
    // Entries that were skipped (logged).
    int dropped = 0;
  };

  // Reads a saved state against the diagram's segments (in the diagram's order).
  static Restored restore(const QVariantMap& dictionary, const QList<CASRSegment*>& segments);
};

}  // namespace casr
