/*
 * Keeps secrets in memory under a key of item class, service and account, and answers with the
 * same status codes a keychain returns. Every call first counts itself in m_calls. A nonzero
 * m_forcedStatus is then returned before the map is touched, so any operation can be made to fail
 * on demand. The map is read and changed only under m_mutex.
 */
#include "account/MemorySecretStore.h"

#include <QMutexLocker>

namespace quillon {

int MemorySecretStore::find(const QString& itemClass, const QString& service,
                            const QString& account, QByteArray* secret) {
  ++m_calls;
  if (m_forcedStatus) return m_forcedStatus;
  QMutexLocker lock(&m_mutex);
  // Only an exact match of all three parts counts. *secret is written only on success, and a null
  // secret just tests whether the item is present.
  const auto it = m_items.find({itemClass, service, account});
  if (it == m_items.end()) return KeychainStatus::kItemNotFound;
  if (secret) *secret = it->second;
  return KeychainStatus::kSuccess;
}

int MemorySecretStore::add(const QString& itemClass, const QString& service, const QString& account,
                           const QByteArray& secret) {
  ++m_calls;
  if (m_forcedStatus) return m_forcedStatus;
  QMutexLocker lock(&m_mutex);
  // An existing item under the same triple is overwritten, so adding twice succeeds and keeps the
  // last secret.
  m_items[{itemClass, service, account}] = secret;
  return KeychainStatus::kSuccess;
}

int MemorySecretStore::remove(const QString& itemClass, const QString& service,
                              const QString& account) {
  ++m_calls;
  if (m_forcedStatus) return m_forcedStatus;
  QMutexLocker lock(&m_mutex);
  return m_items.erase({itemClass, service, account}) ? KeychainStatus::kSuccess
                                                      : KeychainStatus::kItemNotFound;
}

int MemorySecretStore::list(const QString& itemClass, const QString& service,
                            QList<QVariantMap>* items) {
  ++m_calls;
  if (m_forcedStatus) return m_forcedStatus;
  QMutexLocker lock(&m_mutex);
  QList<QVariantMap> found;
  for (const auto& [key, secret] : m_items) {
    const auto& [cls, svce, acct] = key;
    // An empty service matches every service of the class. A listing carries only the three key
    // parts, never the secret.
    if (cls != itemClass || (!service.isEmpty() && svce != service)) continue;
    found.append(QVariantMap{{"class", cls}, {"svce", svce}, {"acct", acct}});
  }
  // With no match, *items is left as it was.
  if (found.isEmpty()) return KeychainStatus::kItemNotFound;
  if (items) *items = found;
  return KeychainStatus::kSuccess;
}

int MemorySecretStore::itemCount() const {
  QMutexLocker lock(&m_mutex);
  return int(m_items.size());
}

}  // namespace quillon
