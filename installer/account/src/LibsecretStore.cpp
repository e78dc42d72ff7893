// glib's headers use "signals" as a name; Qt defines it as a keyword macro.
#undef signals
#include <libsecret/secret.h>
#define signals Q_SIGNALS

#include "account/LibsecretStore.h"

#include "foundation/Log.h"

namespace quillon {
namespace {

// A function-local static gives one schema instance whose address stays valid for every libsecret
// call. The entry with a null name ends the attribute list, and with no flags set libsecret also
// matches items by the schema name.
const SecretSchema* schema() {
  static const SecretSchema kSchema = {"example.corvia.Secret",
                                       SECRET_SCHEMA_NONE,
                                       {
                                           {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {"class", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       },
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  return &kSchema;
}

// Attribute table over UTF-8 copies that live as long as the table object.
class Attributes {
 public:
  // The hash table keeps raw pointers into the member byte arrays and copies nothing, so those
  // arrays must outlive the table. Members are destroyed after the destructor body unrefs it,
  // which keeps this order. An empty service or account is left out, so it matches any value in a
  // search, while class is always present.
  Attributes(const QString& itemClass, const QString& service, const QString& account)
      : m_class(itemClass.toUtf8()), m_service(service.toUtf8()), m_account(account.toUtf8()) {
    m_table = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(m_table, const_cast<char*>("class"), m_class.data());
    if (!service.isEmpty())
      g_hash_table_insert(m_table, const_cast<char*>("service"), m_service.data());
    if (!account.isEmpty())
      g_hash_table_insert(m_table, const_cast<char*>("account"), m_account.data());
  }
  ~Attributes() { g_hash_table_unref(m_table); }
  // A copy would share the table pointer and unref it twice.
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  GHashTable* table() const { return m_table; }

 private:
  QByteArray m_class, m_service, m_account;
  GHashTable* m_table = nullptr;
};

// Gives a null QString when the item lacks the attribute.
QString attribute(GHashTable* attributes, const char* name) {
  const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, name));
  return value ? QString::fromUtf8(value) : QString();
}

}  // namespace

const char* LibsecretStore::schemaName() {
  return schema()->name;
}

// Takes ownership of the GError and frees it. Cancellation and a missing object map to their own
// statuses; anything else counts as the service being unavailable, and exchange returns the
// earlier flag so that case is logged only once.
int LibsecretStore::statusOfError(void* opaque) {
  auto* error = static_cast<GError*>(opaque);
  int status = KeychainStatus::kNotAvailable;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    status = KeychainStatus::kUserCancelled;
  } else if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT)) {
    status = KeychainStatus::kItemNotFound;
  } else if (!m_loggedUnavailable.exchange(true)) {
    n2::logLine(QStringLiteral("******* Secret Service not available: %1")
                    .arg(QString::fromUtf8(error->message)));
  }
  g_error_free(error);
  return status;
}

int LibsecretStore::find(const QString& itemClass, const QString& service, const QString& account,
                         QByteArray* secret) {
  // Empty arguments are refused before the lookup, because Attributes would drop them and the
  // lookup would match more broadly.
  if (service.isEmpty() || account.isEmpty()) return KeychainStatus::kItemNotFound;
  const Attributes attributes(itemClass, service, account);
  GError* error = nullptr;
  SecretValue* value =
      secret_password_lookupv_binary_sync(schema(), attributes.table(), nullptr, &error);
  if (error) return statusOfError(error);
  // Finding nothing is not an error in libsecret: it returns a null value with error unset.
  if (!value) return KeychainStatus::kItemNotFound;
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  // The bytes are copied out before the value is released; a null secret pointer just checks that
  // the item exists.
  if (secret) *secret = QByteArray(bytes, qsizetype(length));
  secret_value_unref(value);
  return KeychainStatus::kSuccess;
}

int LibsecretStore::add(const QString& itemClass, const QString& service, const QString& account,
                        const QByteArray& secret) {
  // Unlike find and remove, an empty argument here is reported as a missing argument instead of a
  // missing item.
  if (service.isEmpty() || account.isEmpty()) return KeychainStatus::kMissingArgument;
  const Attributes attributes(itemClass, service, account);
  SecretValue* value = secret_value_new(secret.constData(), secret.size(), "text/plain");
  GError* error = nullptr;
  // The label is built from service and account, for example "mail (alice)".
  const QByteArray label = QStringLiteral("%1 (%2)").arg(service, account).toUtf8();
  const gboolean stored =
      secret_password_storev_binary_sync(schema(), attributes.table(), SECRET_COLLECTION_DEFAULT,
                                         label.constData(), value, nullptr, &error);
  secret_value_unref(value);
  if (error) return statusOfError(error);
  return stored ? KeychainStatus::kSuccess : KeychainStatus::kNotAvailable;
}

int LibsecretStore::remove(const QString& itemClass, const QString& service,
                           const QString& account) {
  if (service.isEmpty() || account.isEmpty()) return KeychainStatus::kItemNotFound;
  const Attributes attributes(itemClass, service, account);
  GError* error = nullptr;
  // A false result without an error means nothing matched.
  const gboolean removed =
      secret_password_clearv_sync(schema(), attributes.table(), nullptr, &error);
  if (error) return statusOfError(error);
  return removed ? KeychainStatus::kSuccess : KeychainStatus::kItemNotFound;
}

int LibsecretStore::list(const QString& itemClass, const QString& service,
                         QList<QVariantMap>* items) {
  // The account is left empty so every account under this class, and this service when one is
  // given, is matched.
  const Attributes attributes(itemClass, service, QString());
  GError* error = nullptr;
  GList* found = secret_password_searchv_sync(
      schema(), attributes.table(),
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr, &error);
  if (error) return statusOfError(error);
  QList<QVariantMap> result;
  for (GList* node = found; node; node = node->next) {
    auto* retrievable = static_cast<SecretRetrievable*>(node->data);
    // The attributes table is returned with a reference of its own, which is dropped after the
    // three fields are read.
    GHashTable* values = secret_retrievable_get_attributes(retrievable);
    result.append(QVariantMap{{"class", attribute(values, "class")},
                              {"svce", attribute(values, "service")},
                              {"acct", attribute(values, "account")}});
    g_hash_table_unref(values);
  }
  g_list_free_full(found, g_object_unref);
  // On an empty result items is left untouched.
  if (result.isEmpty()) return KeychainStatus::kItemNotFound;
  if (items) *items = result;
  return KeychainStatus::kSuccess;
}

}  // namespace quillon
