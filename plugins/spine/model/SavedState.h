#pragma once
// The labelling kept in the study (inside a DICOM SR): the spine region, the extra-vertebra
// setting and the intervertebral planes, as an XML property list
//   {"VertalignAnatomicalRegion": integer, "kAdditionalVertebra": boolean,
//    "intervertebralPlanes": [{"name": string, "point": [x, y, z], "vector": [x, y, z]}]}
// with coordinates as reals in millimetres. Each entry is optional; the empty state, an empty
// dictionary, is what a reset stores.
//
// Reading. The stored bytes come from a file of the study, so they are outside input. The
// reader never throws and takes nothing on trust: more than 64 KiB, bytes that are not a
// property list (also after dropping a last byte, the pad that DICOM adds to odd lengths), a
// root that is not a dictionary, an entry of the wrong type, a region outside -1 ... 2, a
// coordinate that is not a finite number or a zero normal reject the whole state with a log
// line, and the caller keeps what it had. Normals are made unit length. Planes beyond the
// region's plane names are dropped (logged). Pure functions; any thread.

#include <QByteArray>
#include <QString>
#include <QVariant>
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

namespace SavedStateCodec {

constexpr qsizetype kMaxBytes = 64 * 1024;

// The bytes to store: the dictionary as an XML property list.
QByteArray encode(const SavedState& state);

// The state in `bytes`, or std::nullopt (logged; `why`, when given, says why). The region and
// setting that decide how many planes are kept are the state's own, else `currentRegion` and
// `currentAdditionalVertebra`, the values the loading keeps.
std::optional<SavedState> decode(const QByteArray& bytes, qint64 currentRegion,
                                 bool currentAdditionalVertebra, QString* why = nullptr);

// The same checks on an already parsed property list.
std::optional<SavedState> fromPropertyList(const QVariant& root, qint64 currentRegion,
                                           bool currentAdditionalVertebra, QString* why = nullptr);

}  // namespace SavedStateCodec

}  // namespace vertalign
