#pragma once
// The liver window's working state as the framework keeps it in the study (a property list in a
// DICOM SR):
//   "lesions"     the lesions' records (LSRLesion::dictionaryRepresentation), in list order,
//                 each naming its segment by "segmentName"
//   "conclusion"  the conclusion text, "" for none
//   "sizeUnits"   "mm" or "cm": the unit the records' sizes are written in (the unit in force
//                 when saved). States written before it was stored have none; their sizes are
//                 read in the unit in force. Any other unit leaves every size not read (and
//                 the unit is written back as stored).
// Liver states carry no "version".
//
// Reading it back (kit/SavedState.h). The state comes from a file of the study, so it is outside
// input. invalidValue() is the window's validation: a number that cannot be true (not finite, a
// negative or endless size, a flag other than 0 or 1) refuses the whole state. A diagnostic
// outside its four classes or an icon size beyond 0..100 is read in part (LSRLesion). Otherwise a
// "lesions" value that is not a list and entries that are not dictionaries are skipped with a log
// line; each record's values are read by the lesion, strictly, what it cannot read reading as not
// set. A "segmentName" that names no segment of the diagram leaves the lesion without segment (""
// is a lesion placed in none). A "conclusion" that is missing or not text is logged and not shown.
// Everything not read is noted (Restored::notRead) and written back unchanged with the next save
// (Carried, each lesion's unreadValues) unless the user changes it. A key that a stored
// dictionary repeats is read with its first value and noted; lesions past the lesion cap are not
// read, carried over as stored and noted once.
//
// Main thread only (lesions are QObjects of the main thread).

#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kit/SavedState.h"

namespace lsr {

class LSRLesion;
class LSRLesionsArrayController;
class LSRSegment;

class LSRSavedState {
 public:
  // What a restore could not use, written back unchanged with the next save: entries it did not
  // read (past the cap, first) or could not (not a dictionary), top-level keys it does not
  // know, and
  // top-level values not read (kept while the window still shows what they were read as).
  struct Carried {
    QVariantList lesions;
    QVariantMap keys;
    kit::UnreadValues unread;
  };
  static QVariantMap dictionaryRepresentation(const QList<LSRLesion*>& lesions,
                                              const QString& conclusion,
                                              const Carried& carried = {});

  struct Restored {
    // New lesions in stored order, in their segments, not listed yet (the caller adds them to
    // the list, then renumbers): at most LSRMaxLesionCount.
    std::vector<std::unique_ptr<LSRLesion>> lesions;
    // Stored lesions past the lesion cap, carried over unread (told once in notRead).
    int pastTheCap = 0;
    // The stored conclusion when the key is present and holds text.
    std::optional<QString> conclusion;
    // What was not read, one line each ("lesion 2: "washOut" missing"), for the user.
    QStringList notRead;
    Carried carried;
  };
  // Why the state cannot be trusted at all (see above), or std::nullopt.
  static std::optional<QString> invalidValue(const QVariantMap& dictionary);
  // Reads a saved state against the diagram's segments (creation order); `reading` is what the
  // property list's reading reported.
  static Restored restore(const QVariantMap& dictionary, const QList<LSRSegment*>& segments,
                          const n2::PropertyListReading& reading = {});

  // Takes a restored state in, as the window shows it: the one sequence of the window and of the
  // saved-state fuzzer. `carried` becomes the restored state's carried values, with the lesions
  // `lesions` refuses at its cap in front of them as stored; the lesions are added (the cap's
  // alert once, whether the reader or the list stopped them) and numbered 1..n, icons without a
  // readable place are centred in their segment, their unread values settled, and nothing is
  // selected. `show` puts the restored conclusion (when one was read) where the user sees it and
  // gives back the conclusion shown, against which the top-level values not read are settled.
  // Returns what was not read, for the user.
  using ShowConclusion = std::function<QString(const Restored& restored)>;
  static QStringList load(Restored& restored, LSRLesionsArrayController& lesions, Carried& carried,
                          const ShowConclusion& show);
};

}  // namespace lsr
