/*
 * Wraps a keychain-style store (m_store) that holds generic-password items keyed by service and
 * account. It reads, writes and deletes secrets as raw bytes or as UTF-8 text, and it lists items.
 * Each method checks its arguments and calls the store. The store's status is then turned into a
 * boolean or an empty optional through fail, which fills the caller's KeychainError only when the
 * call fails. The overloads taking a path join it onto the service with servicePath and pass no
 * error object. A write deletes any old item before adding the new one.
 */
#include "account/SSKeychainUtility.h"

namespace quillon {
namespace {

// Returns true for success, so callers test !fail(...). On any other status it records the error
// domain and the raw status as the code, but only if the caller passed an error object.
bool fail(int status, KeychainError* error) {
  if (status != KeychainStatus::kSuccess && error) {
    error->domain = QString::fromLatin1(kKeychainErrorDomain);
    error->code = status;
  }
  return status == KeychainStatus::kSuccess;
}

// An empty type falls back to the generic-password class.
QString classOrGeneric(const QString& type) {
  return type.isEmpty() ? QString::fromLatin1(kGenericPasswordClass) : type;
}

}  // namespace

std::optional<QList<QVariantMap>> SSKeychainUtility::allAccounts(KeychainError* error) {
  // Lists with an empty service string. What the store does with an empty service is up to
  // m_store.list.
  return accountsForService(QString(), error);
}

std::optional<QList<QVariantMap>> SSKeychainUtility::accountsForService(const QString& service,
                                                                        KeychainError* error) {
  QList<QVariantMap> items;
  if (!fail(m_store.list(QString::fromLatin1(kGenericPasswordClass), service, &items), error))
    return std::nullopt;
  return items;
}

std::optional<QByteArray> SSKeychainUtility::passwordDataForService(const QString& service,
                                                                    const QString& account,
                                                                    KeychainError* error,
                                                                    const QString& type) {
  // An empty service or account is refused before the store is called and is reported as
  // kMissingArgument.
  if (service.isEmpty() || account.isEmpty()) {
    fail(KeychainStatus::kMissingArgument, error);
    return std::nullopt;
  }
  QByteArray secret;
  if (!fail(m_store.find(classOrGeneric(type), service, account, &secret), error))
    return std::nullopt;
  return secret;
}

QString SSKeychainUtility::passwordForService(const QString& service, const QString& account,
                                              KeychainError* error, const QString& type) {
  const std::optional<QByteArray> bytes = passwordDataForService(service, account, error, type);
  // A failed look-up and an item whose secret is empty both come back as an empty string; only
  // passwordDataForService tells them apart.
  if (!bytes || bytes->isEmpty()) return QStringLiteral("");
  return QString::fromUtf8(*bytes);
}

QString SSKeychainUtility::passwordForService(const QString& service, const QString& path,
                                              const QString& account) {
  return passwordForService(servicePath(service, path), account);
}

bool SSKeychainUtility::deletePasswordForService(const QString& service, const QString& account,
                                                 KeychainError* error) {
  if (service.isEmpty() || account.isEmpty()) return fail(KeychainStatus::kMissingArgument, error);
  return fail(m_store.remove(QString::fromLatin1(kGenericPasswordClass), service, account), error);
}

bool SSKeychainUtility::deletePasswordForService(const QString& service, const QString& path,
                                                 const QString& account) {
  return deletePasswordForService(servicePath(service, path), account);
}

bool SSKeychainUtility::setPassword(const QString& password, const QString& service,
                                    const QString& account, KeychainError* error) {
  // A null QString becomes a missing password and is refused with kMissingArgument. An empty but
  // non-null string is stored as zero bytes.
  return setPasswordData(
      password.isNull() ? std::nullopt : std::optional<QByteArray>(password.toUtf8()), service,
      account, error);
}

bool SSKeychainUtility::setPassword(const QString& password, const QString& service,
                                    const QString& path, const QString& account) {
  return setPassword(password, servicePath(service, path), account);
}

bool SSKeychainUtility::setPasswordData(const std::optional<QByteArray>& password,
                                        const QString& service, const QString& account,
                                        KeychainError* error) {
  if (!password || service.isEmpty() || account.isEmpty())
    return fail(KeychainStatus::kMissingArgument, error);
  // The delete's own result is ignored, so a missing old item does not stop the add. The add's
  // status alone decides what is returned.
  deletePasswordForService(service, account);
  return fail(m_store.add(QString::fromLatin1(kGenericPasswordClass), service, account, *password),
              error);
}

QVariantMap SSKeychainUtility::queryForService(const QString& service, const QString& account,
                                               const QString& type) {
  // Service and account are added only when non-empty, so with both empty the query holds the
  // class alone.
  QVariantMap query{{"class", classOrGeneric(type)}};
  if (!service.isEmpty()) query.insert("svce", service);
  if (!account.isEmpty()) query.insert("acct", account);
  return query;
}

QString SSKeychainUtility::servicePath(const QString& service, const QString& path) {
  // Plain concatenation with no separator: service "app" and path "/docs" give "app/docs". An
  // empty path leaves the service unchanged.
  return path.isEmpty() ? service : service + path;
}

}  // namespace quillon
