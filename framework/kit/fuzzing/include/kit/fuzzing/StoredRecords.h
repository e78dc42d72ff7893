#pragma once
// Support for the fuzzers of stored records (saved states and the lesion lists in them, read
// from a study's structured report, so any bytes may arrive): a quiet process, the input read as
// a saved state, and the dictionaries of a property list as the records to restore.

#include <QList>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantMap>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"

namespace kit::fuzzing {

// Once per process: user defaults in a private temporary file, log lines dropped.
inline void setUpQuietProcess() {
  static bool done = false;
  if (done) return;
  done = true;
  static QTemporaryDir dir;
  n2::UserDefaults::setStandardStorageForTesting(dir.filePath(QStringLiteral("defaults.ini")));
  n2::setLogSink([](const QString&) {});
}

// Every dictionary of `value` and below, depth first, to a depth of 4; stops adding once `out`
// holds more than `limit`.
inline void collectDictionaries(const QVariant& value, QList<QVariantMap>& out, qsizetype limit,
                                int depth = 0) {
  if (depth > 4 || out.size() > limit) return;
  if (value.typeId() == QMetaType::QVariantMap) {
    out.append(value.toMap());
    for (const QVariant& v : value.toMap()) collectDictionaries(v, out, limit, depth + 1);
  } else if (value.typeId() == QMetaType::QVariantList) {
    for (const QVariant& v : value.toList()) collectDictionaries(v, out, limit, depth + 1);
  }
}

// The fuzzer's input read as a window reads a saved state: an XML property list whose repeated
// keys are reported (the first value of each kept); nothing when the bytes are no property list.
struct StoredState {
  QVariant root;
  n2::PropertyListReading reading;
};
inline std::optional<StoredState> storedState(const uint8_t* data, size_t size) {
  StoredState state;
  std::optional<QVariant> root = n2::PropertyList::fromXml(
      QByteArray(reinterpret_cast<const char*>(data), int(size)), nullptr, &state.reading);
  if (!root) return std::nullopt;
  state.root = std::move(*root);
  return state;
}

// The fuzzer's input read as an XML property list, and its dictionaries (collectDictionaries);
// nothing when the bytes are no property list.
inline std::optional<QList<QVariantMap>> storedDictionaries(const uint8_t* data, size_t size,
                                                            qsizetype limit) {
  const auto root =
      n2::PropertyList::fromXml(QByteArray(reinterpret_cast<const char*>(data), int(size)));
  if (!root) return std::nullopt;
  QList<QVariantMap> stored;
  collectDictionaries(*root, stored, limit);
  return stored;
}

}  // namespace kit::fuzzing
