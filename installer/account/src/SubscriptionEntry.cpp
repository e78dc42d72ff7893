/*
 * Holds one subscription's values as a QVariantMap behind m_mutex, so every read and write takes
 * the lock and reads return copies. Path methods reach into nested maps, for example
 * {"cloud_storage","name"}. The entry also keeps a shared one-permit semaphore that callers use to
 * run one sign-in attempt at a time; the same semaphore can be handed on to a newer entry.
 */
#include "account/SubscriptionEntry.h"

#include <QMutexLocker>

namespace quillon {
namespace {

// An empty path returns the whole map. A missing key, or a non-map value met before the last step,
// gives an invalid QVariant.
QVariant getAtPath(const QVariantMap& map, const QStringList& path) {
  QVariant node = map;
  for (const QString& step : path) {
    if (node.typeId() != QMetaType::QVariantMap) return {};
    const QVariantMap level = node.toMap();
    if (!level.contains(step)) return {};
    node = level.value(step);
  }
  return node;
}

// Each level is copied, changed and reinserted on the way back up. A non-map value in the way is
// replaced by a new map: path {"a","b"} with 1 on {"a":5} gives {"a":{"b":1}}. Removing a leaf
// still reinserts its parents, even when they end up empty.
void setAtPath(QVariantMap& map, const QStringList& path, qsizetype index, const QVariant& value) {
  const QString& step = path[index];
  if (index == path.size() - 1) {
    if (value.isValid())
      map.insert(step, value);
    else
      map.remove(step);
    return;
  }
  QVariantMap child =
      map.value(step).typeId() == QMetaType::QVariantMap ? map.value(step).toMap() : QVariantMap();
  setAtPath(child, path, index + 1, value);
  map.insert(step, child);
}

}  // namespace

SubscriptionEntry::SubscriptionEntry(QVariantMap values) : m_values(std::move(values)) {}

QVariantMap SubscriptionEntry::values() const {
  QMutexLocker lock(&m_mutex);
  return m_values;
}

QVariant SubscriptionEntry::value(const QString& key) const {
  QMutexLocker lock(&m_mutex);
  return m_values.value(key);
}

bool SubscriptionEntry::contains(const QString& key) const {
  QMutexLocker lock(&m_mutex);
  return m_values.contains(key);
}

void SubscriptionEntry::setValue(const QString& key, const QVariant& value) {
  QMutexLocker lock(&m_mutex);
  // An invalid QVariant removes the key, so copying a missing value from another entry leaves the
  // key missing.
  if (value.isValid())
    m_values.insert(key, value);
  else
    m_values.remove(key);
}

void SubscriptionEntry::remove(const QString& key) {
  QMutexLocker lock(&m_mutex);
  m_values.remove(key);
}

QVariant SubscriptionEntry::valueAtPath(const QStringList& path) const {
  QMutexLocker lock(&m_mutex);
  return getAtPath(m_values, path);
}

void SubscriptionEntry::setValueAtPath(const QStringList& path, const QVariant& value) {
  // An empty path is ignored, because setAtPath indexes path[0].
  if (path.isEmpty()) return;
  QMutexLocker lock(&m_mutex);
  setAtPath(m_values, path, 0, value);
}

QString SubscriptionEntry::string(const QString& key) const {
  const QVariant v = value(key);
  // A value of any other type, for example a number, reads as an empty string.
  return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

QString SubscriptionEntry::stringAtPath(const QStringList& path) const {
  const QVariant v = valueAtPath(path);
  return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

std::shared_ptr<QSemaphore> SubscriptionEntry::lock() const {
  QMutexLocker lock(&m_mutex);
  return m_lock;
}

void SubscriptionEntry::setLock(std::shared_ptr<QSemaphore> semaphore) {
  QMutexLocker lock(&m_mutex);
  m_lock = std::move(semaphore);
}

// Creates the one-permit semaphore on first need. Entries sharing it through setLock then block
// each other's attempts.
std::shared_ptr<QSemaphore> SubscriptionEntry::ensureLock() {
  QMutexLocker lock(&m_mutex);
  if (!m_lock) m_lock = std::make_shared<QSemaphore>(1);
  return m_lock;
}

}  // namespace quillon
