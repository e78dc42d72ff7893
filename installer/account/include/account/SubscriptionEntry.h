#pragma once
// One subscription of the account: the service's dictionary (deep-copied) with the values the
// client adds to it (tokens, "signedIn", local values), and its "lock": a semaphore of one
// permit that one thread takes and another may release.
//
// Entries are shared between the list and whoever looked them up; every access goes through
// the entry's own mutex, so callers need no further locking. Tokens live here, in memory
// only.

#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <memory>

namespace quillon {

class SubscriptionEntry {
 public:
  explicit SubscriptionEntry(QVariantMap values = {});

  QVariantMap values() const;
  QVariant value(const QString& key) const;
  bool contains(const QString& key) const;
  void setValue(const QString& key, const QVariant& value);
  void remove(const QString& key);
  // A value inside nested maps ({"cloud_storage", "service_provider", "dicom_web_url"});
  // invalid when a step is missing or not a map.
  QVariant valueAtPath(const QStringList& path) const;
  // Sets a value inside nested maps, making the missing ones.
  void setValueAtPath(const QStringList& path, const QVariant& value);
  // The text at the key or path, empty when absent or not a text.
  QString string(const QString& key) const;
  QString stringAtPath(const QStringList& path) const;

  // The entry's lock; null until a look-up gives it one.
  std::shared_ptr<QSemaphore> lock() const;
  void setLock(std::shared_ptr<QSemaphore> lock);
  // Gives the entry a free lock when it has none; returns the entry's lock.
  std::shared_ptr<QSemaphore> ensureLock();

 private:
  mutable QMutex m_mutex;
  QVariantMap m_values;
  std::shared_ptr<QSemaphore> m_lock;
};

using SubscriptionEntryRef = std::shared_ptr<SubscriptionEntry>;
using SubscriptionList = QList<SubscriptionEntryRef>;

}  // namespace quillon
