#pragma once
// Passwords by service and account name in the secret store: read, store, delete and list.
// Stateless over the store it is given; any thread.
//
// Failures are keychain statuses (SecretStore.h), handed back only through the optional error
// argument: -1001 for a missing argument (no store call is made), else the store's own status.
// Reading a password as text never gives a null text: a missing one is the empty text.

#include "account/SecretStore.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace quillon {

inline constexpr char kKeychainErrorDomain[] = "example.corvia.SSKeychainUtility";

struct KeychainError {
  QString domain;
  qint64 code = 0;
};

class SSKeychainUtility {
 public:
  explicit SSKeychainUtility(SecretStore& store) : m_store(store) {}

  // Attribute maps ("acct" the account name, "svce" the service) of the generic passwords of
  // the service, or of every service when it is empty; std::nullopt on failure (no item
  // included).
  std::optional<QList<QVariantMap>> allAccounts(KeychainError* error = nullptr);
  std::optional<QList<QVariantMap>> accountsForService(const QString& service,
                                                       KeychainError* error = nullptr);

  // The password as UTF-8 text; the empty text when there is none. `type` is the item class
  // ("genp" when empty).
  QString passwordForService(const QString& service, const QString& account,
                             KeychainError* error = nullptr, const QString& type = {});
  QString passwordForService(const QString& service, const QString& path, const QString& account);
  std::optional<QByteArray> passwordDataForService(const QString& service, const QString& account,
                                                   KeychainError* error = nullptr,
                                                   const QString& type = {});

  bool deletePasswordForService(const QString& service, const QString& account,
                                KeychainError* error = nullptr);
  bool deletePasswordForService(const QString& service, const QString& path,
                                const QString& account);

  // Stores the UTF-8 bytes of the text; a null text is a missing argument. Replaces what the
  // service and account held: exactly one item stays.
  bool setPassword(const QString& password, const QString& service, const QString& account,
                   KeychainError* error = nullptr);
  bool setPassword(const QString& password, const QString& service, const QString& path,
                   const QString& account);
  bool setPasswordData(const std::optional<QByteArray>& password, const QString& service,
                       const QString& account, KeychainError* error = nullptr);

  // The item query: "class" (the given class, else generic), "svce" and "acct" when given.
  static QVariantMap queryForService(const QString& service, const QString& account,
                                     const QString& type = {});
  // The service name with the path appended directly; the name alone for an empty path.
  static QString servicePath(const QString& service, const QString& path);

 private:
  SecretStore& m_store;
};

}  // namespace quillon
