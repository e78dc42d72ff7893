#pragma once
// The labelling kept in the study (inside a DICOM SR): the spine region, the extra-vertebra
// setting and the intervertebral planes, as an XML property list
//   {"VertalignAnatomicalRegion": integer, "kAdditionalVertebra": boolean,
//    "intervertebralPlanes": [{"name": string, "point": [x, y, z], "vector": [x, y, z]}]}
// with coordinates as reals in millimetres. A stop stores all three entries; a reset stores the
// empty state, an empty dictionary.
//
// Reading. The stored bytes come from a file of the study, so they are outside input. The
// reader never throws and takes nothing on trust. Bytes that cannot be a state (more than
// 64 KiB, not a property list, also after dropping a last byte, the pad that DICOM adds to odd
// lengths; a root that is not a dictionary) and planes that contradict the level table of the
// state's region and setting (a name other than the table's at its place, or more planes than
// the table names) refuse the whole state with one log line: the caller keeps what it had.
// Otherwise each entry is read on its own: one that is missing (from a state that is not the
// empty one), of the wrong type or out of its range (a region outside -1 ... 2; planes that are
// not a list of records each with a name, three finite coordinates and a non-zero normal) is
// read as not set, with one log line per entry, and the state counts as read in part. Planes are
// read only with the region and setting they name levels of: without both, they are not set
// either. A drawing gives every plane its region's table names: planes that stop short of the
// table's last one (none at all: not set) are read, and the state counts as read in part. A key
// that a dictionary of the state holds more than once is read with its first value and makes the
// state read in part too (one line each). Normals are made unit length. Pure functions; any thread.
//
// What the planes say against the table (PlanesAgainstTable) is logged in the codec's words; the
// line for the user (in `why` or `unread`) is the caller's words for it (PlanesWords: a
// radiologist's, in the user's language), the log's when the caller gives none.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

#include "IntervertebralPlane.h"

namespace vertalign {

struct SavedState {
  static const QString kRegionKey;      // "VertalignAnatomicalRegion"
  static const QString kAdditionalKey;  // "kAdditionalVertebra"
  static const QString kPlanesKey;      // "intervertebralPlanes"

  std::optional<qint64> anatomicalRegion;
  std::optional<bool> additionalVertebra;
  std::optional<IntervertebralPlanes> intervertebralPlanes;

  // The three-entry state of a labelling.
  static SavedState current(qint64 region, bool additionalVertebra,
                            const IntervertebralPlanes& planes);
  bool isEmpty() const { return !anatomicalRegion && !additionalVertebra && !intervertebralPlanes; }
  // The property-list form; two states are the same when these compare equal.
  QVariantMap dictionaryRepresentation() const;
  friend bool operator==(const SavedState&, const SavedState&) = default;
};

// Stored planes against the level table of the state's region and setting.
struct PlanesAgainstTable {
  enum Kind {
    Short,     // fewer planes than the table names (read in part)
    None,      // no plane at all (the planes not set)
    TooMany,   // more planes than the table names (refused)
    Misnamed,  // a plane named otherwise than the table names its place (refused)
  };
  Kind kind = Short;
  qint64 region = -1;
  bool additionalVertebra = false;
  qsizetype stored = 0;  // the planes stored
  qsizetype named = 0;   // the planes the table names
  QString name;          // Short: the last plane stored; Misnamed: the name stored
  QString expected;      // Misnamed: the table's name at its place
  qsizetype at = 0;      // Misnamed: its place (0-based)

  // For the log (English, the region by its number).
  QString description() const;
};
// The user's line for what the planes say against the table.
using PlanesWords = std::function<QString(const PlanesAgainstTable&)>;

namespace SavedStateCodec {

constexpr qsizetype kMaxBytes = 64 * 1024;

// The bytes to store: the dictionary as an XML property list.
QByteArray encode(const SavedState& state);

// The state in `bytes`, or std::nullopt when it is refused (logged; `why`, when given, says
// why). `unread`, when given, receives one line per entry read as not set (empty: the state was
// read whole).
std::optional<SavedState> decode(const QByteArray& bytes, QString* why = nullptr,
                                 QStringList* unread = nullptr, const PlanesWords& words = {});

// The same checks on an already parsed property list.
std::optional<SavedState> fromPropertyList(const QVariant& root, QString* why = nullptr,
                                           QStringList* unread = nullptr,
                                           const PlanesWords& words = {});

}  // namespace SavedStateCodec

}  // namespace vertalign
