#pragma once
// The liver window's working state as the framework keeps it in the study (a property list in a
// DICOM SR):
//   "lesions"     the lesions' records (LSRLesion::dictionaryRepresentation), in list order,
//                 each naming its segment by "segmentName"
//   "conclusion"  the conclusion text, "" for none
//   "sizeUnits"   "mm" or "cm": the unit the records' sizes are written in (the unit in force
//                 when saved). States written before it was stored have none; their sizes are
//                 read in the unit in force.
// Liver states carry no "version".
//
// Reading it back (kit/SavedState.h). The state comes from a file of the study, so it is outside
// input: a "lesions" value that is not a list and entries that are not dictionaries are skipped
// with a log line; each record's values are read by the lesion, strictly. A "segmentName" that
// names no segment of the diagram ("" included) leaves the lesion without segment. A
// "conclusion" that is not text is logged and ignored.
//
// Main thread only (lesions are QObjects of the main thread).

#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <vector>

namespace lsr {

class LSRLesion;
class LSRSegment;

class LSRSavedState {
 public:
  static QVariantMap dictionaryRepresentation(const QList<LSRLesion*>& lesions,
                                              const QString& conclusion);

  struct Restored {
    // New lesions in stored order, in their segments, not listed yet (the caller adds them to
    // the list, where the cap applies, then renumbers).
    std::vector<std::unique_ptr<LSRLesion>> lesions;
    // The stored conclusion when the key is present and holds text.
    std::optional<QString> conclusion;
  };
  // Reads a saved state against the diagram's segments (creation order).
  static Restored restore(const QVariantMap& dictionary, const QList<LSRSegment*>& segments);
};

}  // namespace lsr
