#pragma once
// The desktop's Secret Service (libsecret) as the secret store. Items carry this program's
// own schema, so only items written by it are found or listed, never another program's with
// equal attribute values.
//
// Statuses: an item that is not there is kItemNotFound; a prompt dismissed by the user is
// kUserCancelled; a missing or failing Secret Service is kNotAvailable, logged once per
// store. Nothing is kept anywhere else when the service is missing: callers keep the secret
// in memory only.

#include "account/SecretStore.h"

#include <atomic>

namespace quillon {

class LibsecretStore : public SecretStore {
 public:
  // The schema name of the items ("example.corvia.Secret").
  static const char* schemaName();

  int find(const QString& itemClass, const QString& service, const QString& account,
           QByteArray* secret) override;
  int add(const QString& itemClass, const QString& service, const QString& account,
          const QByteArray& secret) override;
  int remove(const QString& itemClass, const QString& service, const QString& account) override;
  int list(const QString& itemClass, const QString& service, QList<QVariantMap>* items) override;

 private:
  int statusOfError(void* error);
  std::atomic<bool> m_loggedUnavailable{false};
};

}  // namespace quillon
