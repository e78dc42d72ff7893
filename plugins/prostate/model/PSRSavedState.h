#pragma once
// The PI-RADS window's working state as the framework keeps it in the study (a property list in
// a DICOM SR): {"version": 2, "lesions": [stored lesion, ...], "conclusion": text}.
//
// Reading it back (kit/SavedState.h). The state comes from a file of the study, so it is outside
// input. invalidValue() is the window's validation: a state without a "version" of a whole
// number, or with a number that cannot be true (not finite, negative, beyond its field, a score
// that is not whole) is refused whole. A whole score outside its scale is none of its choices:
// it reads as not set, like a value of the wrong type, and so does a height or width in a unit
// other than "mm" or "cm". A lesion drawn in another sector than the one it names is restored
// as stored, logged and told with what was not read. Otherwise a "lesions" value that is not a
// list, entries that are not dictionaries and entries whose sector cannot be found are skipped, and
// values missing or of the wrong type read as not set (PSRLesion), each with a log line; the rest
// is restored, and what was not read is noted (Restored::notRead) for the user and written back
// unchanged with the next save (carried lesions and keys, each lesion's unread values). A key
// that a stored dictionary repeats is read with its first value and noted; lesions past the
// lesion cap are not read, carried over as stored and noted once.
//
// Sector matching. A stored lesion names its sector by "segmentName", "segmentLevel" and
// "segmentSide". The name is the sector's name in the report language of the day it was saved,
// so a sector is found by its current name first, then by its untranslated key under any of its
// names: the key itself, the bundle's own table and every translation folder of the bundle. A
// change of report language between two sessions therefore keeps every lesion.
//
// Main thread only (lesions are QObjects of the main thread).

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/Bundle.h"
#include "kit/SavedState.h"

namespace psr {

class PSRLesion;
class PSRLesionsArrayController;
class PSRSegment;

class PSRSavedState {
 public:
  static constexpr int kVersion = 2;
  // The bound of a restored comment, in characters, that of every report's lesion comments
  // (kit::kMaximumShownCommentLength): a longer one is cut there (logged). The conclusion has
  // the bound of every report's (kit::kMaximumShownTextLength).
  static constexpr int kMaximumCommentLength = int(kit::kMaximumShownCommentLength);

  // What a restore could not use, written back unchanged with the next save: stored lesions it
  // did not read (past the lesion cap, first) or dropped (unknown sector, not a dictionary) and
  // top-level keys it does not know.
  struct Carried {
    QVariantList lesions;
    QVariantMap keys;
    // Top-level values not read (the conclusion), written back while the window still shows
    // what they were read as.
    kit::UnreadValues unread;
    bool isEmpty() const { return lesions.isEmpty() && keys.isEmpty() && unread.isEmpty(); }
  };

  // The state to save: the lesions' stored forms in the given (table) order followed by the
  // carried ones, the version, the conclusion ("" when there is none) and the carried keys.
  static QVariantMap dictionaryRepresentation(const QList<PSRLesion*>& lesions,
                                              const QString& conclusion,
                                              const Carried& carried = {});

  struct Restored {
    // False when the state had no "version": nothing else is filled.
    bool loaded = false;
    // New lesions placed in their sectors, in stored order, not yet listed: at most
    // PSRMaxLesionCount.
    std::vector<std::unique_ptr<PSRLesion>> lesions;
    // The stored position (from 0) of each of `lesions`.
    QList<int> positions;
    // The stored conclusion when the key is present and holds text (cut to its bound,
    // kit::SavedStateReader::shownText).
    std::optional<QString> conclusion;
    // Entries that were skipped or texts that were cut (logged).
    int dropped = 0;
    // Stored lesions past the lesion cap, carried over unread (told once in notRead).
    int pastTheCap = 0;
    // What was not read: keys stored more than once, entries skipped ("lesion 3: ..."), then
    // each restored lesion's values not read ("lesion 1: "scoreT2" missing", by stored
    // position), those past the cap.
    QStringList notRead;
    Carried carried;
  };

  // Why the state cannot be trusted at all (see above), or std::nullopt.
  static std::optional<QString> invalidValue(const QVariantMap& dictionary);

  // Reads a saved state against the map's sectors (creation order). `bundle` is the plug-in
  // bundle whose tables name the sectors; `reading` what the property list's reading reported.
  static Restored restore(const QVariantMap& dictionary, const QList<PSRSegment*>& segments,
                          const n2::Bundle& bundle, const n2::PropertyListReading& reading = {});

  // Takes a restored state in, as the window shows it: the one sequence of the window and of the
  // saved-state fuzzer. A state that was not loaded (no "version") takes nothing in and returns
  // {"no "version""}. Otherwise `carried` becomes the restored state's carried values; the
  // lesions are listed in `lesions` (at most its cap; the cap's alert once when the reader left
  // some out) and numbered, ellipses without a readable place are centred in their sector, their
  // unread values settled, and nothing is selected. `show` puts the restored conclusion (when one
  // was read) where the user sees it and gives back the conclusion shown, against which the
  // top-level values not read are settled. Returns what was not read, for the user.
  using ShowConclusion = std::function<QString(const Restored& restored)>;
  static QStringList load(Restored& restored, PSRLesionsArrayController& lesions, Carried& carried,
                          const ShowConclusion& show);

  // The sector of a stored lesion: the first, in `segments` order, whose current name equals
  // `name`, else the first whose key is known under `name` (storedNamesForKey); both with equal
  // level and side. Null when none matches or the name is empty.
  static PSRSegment* segmentForStoredLesion(const QString& name, quint64 level, quint64 side,
                                            const QList<PSRSegment*>& segments,
                                            const n2::Bundle& bundle);

  // Every name under which a sector of `key` may have been saved (kit::storedNamesForKey).
  static QStringList storedNamesForKey(const QString& key, const n2::Bundle& bundle);
};

}  // namespace psr
