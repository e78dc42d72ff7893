#pragma once
// Where passwords and session identifiers are kept: items named by a service, an account and
// an item class ("genp" for generic passwords), holding secret bytes.
//
// Every operation answers a keychain status: 0 success, or one of the Status values below.
// Implementations: LibsecretStore (the desktop's Secret Service) and MemorySecretStore (tests,
// and a process without a Secret Service). Thread-safe.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace quillon {

namespace KeychainStatus {
inline constexpr int kSuccess = 0;
inline constexpr int kMissingArgument = -1001;
inline constexpr int kItemNotFound = -25300;
inline constexpr int kUserCancelled = -128;
inline constexpr int kNotAvailable = -25291;
}  // namespace KeychainStatus

// Item class of generic passwords.
inline constexpr char kGenericPasswordClass[] = "genp";

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The secret of the one item with these attributes. An empty service or account matches
  // nothing (the utility above refuses them before asking).
  virtual int find(const QString& itemClass, const QString& service, const QString& account,
                   QByteArray* secret) = 0;
  // Adds an item (a stored one with the same attributes is replaced by the store).
  virtual int add(const QString& itemClass, const QString& service, const QString& account,
                  const QByteArray& secret) = 0;
  virtual int remove(const QString& itemClass, const QString& service, const QString& account) = 0;
  // The attributes of every item of the class, of one service when `service` is not empty:
  // maps with "class", "svce" and "acct". kItemNotFound when there is none.
  virtual int list(const QString& itemClass, const QString& service, QList<QVariantMap>* items) = 0;
};

}  // namespace quillon
