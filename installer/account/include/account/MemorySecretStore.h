#pragma once
// A secret store that keeps its items in memory, for tests and for a process without the
// desktop's Secret Service. Tests may make every call answer one status (an unavailable or
// cancelled store) and count the calls.

#include "account/SecretStore.h"

#include <QMutex>
#include <atomic>
#include <map>
#include <tuple>

namespace quillon {

class MemorySecretStore : public SecretStore {
 public:
  int find(const QString& itemClass, const QString& service, const QString& account,
           QByteArray* secret) override;
  int add(const QString& itemClass, const QString& service, const QString& account,
          const QByteArray& secret) override;
  int remove(const QString& itemClass, const QString& service, const QString& account) override;
  int list(const QString& itemClass, const QString& service, QList<QVariantMap>* items) override;

  // Every later call answers `status` without touching the items (0 restores normal work).
  void failEveryCallWith(int status) { m_forcedStatus = status; }
  int calls() const { return m_calls; }
  int itemCount() const;

 private:
  using Key = std::tuple<QString, QString, QString>;
  mutable QMutex m_mutex;
  std::map<Key, QByteArray> m_items;  // in order of class, service, account
  std::atomic<int> m_forcedStatus{0};
  std::atomic<int> m_calls{0};
};

}  // namespace quillon
