#pragma once
// Saved states as the plug-ins' readers get them from a study: XML property lists read with
// their repeated keys reported (as ReportStateStore reads them), and the hand edits that make a
// state hostile (a key repeated after its first value). Header only.

#include <QByteArray>
#include <QList>
#include <QVariantMap>
#include <optional>

#include "foundation/PropertyList.h"

namespace kit::testing {

struct StoredState {
  QVariantMap dictionary;
  n2::PropertyListReading reading;
  bool read = false;  // false: `xml` was no property list of a dictionary
};

// `xml` read as a window reads a saved state.
inline StoredState readAsStored(const QByteArray& xml) {
  StoredState state;
  const std::optional<QVariant> root = n2::PropertyList::fromXml(xml, nullptr, &state.reading);
  state.read = root && root->typeId() == QMetaType::QVariantMap;
  if (state.read) state.dictionary = root->toMap();
  return state;
}

// The XML property list of `state`, as a save writes it.
inline QByteArray storedXml(const QVariantMap& state) {
  return n2::PropertyList::toXml(state).value_or(QByteArray());
}

// `xml` with `text` put in before the `occurrence`th (from 1) `marker`; from the end when
// `occurrence` is negative (-1: before the last). Unchanged when there is no such marker.
inline QByteArray insertedBefore(QByteArray xml, const QByteArray& marker, int occurrence,
                                 const QByteArray& text) {
  QList<qsizetype> found;
  for (qsizetype at = xml.indexOf(marker); at >= 0; at = xml.indexOf(marker, at + 1))
    found.append(at);
  const qsizetype index = occurrence > 0 ? occurrence - 1 : found.size() + occurrence;
  if (index < 0 || index >= found.size()) return xml;
  return xml.insert(found[index], text);
}

// `xml` (a dictionary at its root) with `entry` ("<key>k</key><string>v</string>") added after
// every other key of the root: a later value of a key the root already holds.
inline QByteArray withRootEntry(const QByteArray& xml, const QByteArray& entry) {
  return insertedBefore(xml, "</dict>", -1, entry);
}

}  // namespace kit::testing
