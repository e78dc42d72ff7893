#pragma once
// The one way a stored labelling is read back from the bytes its SR carries, for the window and
// its fuzzer alike: the codec (SavedState.h) reads the property list, then the planes read are
// held against the labelling rule, which the caller gives (the geometry's rule, set against the
// images at hand: the model knows no geometry).
//
// Outcome. Refused as a whole (the codec refused it, or nothing of it could be read: a state
// with nothing to show is no state); read in part (an entry not read, a key stored twice, or
// planes that break the rule: those planes are not read, so they are never shown); or read
// whole. Each entry not read is one line for the user, and is logged once here. Pure but for the
// log; any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "IntervertebralPlane.h"
#include "SavedState.h"

namespace vertalign {

// Why planes cannot label a spine: the labelling rule's words for the log, and the user's line
// (empty: the log's words), or std::nullopt.
struct PlanesFault {
  QString description;
  QString told;
};
using PlanesCheck = std::function<std::optional<PlanesFault>(const IntervertebralPlanes&)>;

struct LoadedState {
  std::optional<SavedState> state;  // std::nullopt: refused as a whole
  QString why;                      // why it was refused
  QStringList unread;               // what was not read, one line each (read in part)

  bool readInPart() const { return state && !unread.isEmpty(); }
};

// Reads `bytes` as above. `check` may be empty (no rule held against the planes); `words` are
// the user's for what the planes say against their table (SavedStateCodec::decode).
LoadedState loadSavedState(const QByteArray& bytes, const PlanesCheck& check,
                           const PlanesWords& words = {});

}  // namespace vertalign
