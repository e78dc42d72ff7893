// The desktop's Secret Service as the secret store. Runs under
// `dbus-run-session -- with-secret-service.sh`, with a private keyring.

#undef signals
#include <libsecret/secret.h>
// Restores Qt's signals macro only after the libsecret and GLib headers are read, because those
// headers use signals as a plain field name and the macro would rewrite it.
#define signals Q_SIGNALS

#include "AccountTestSupport.h"
#include "KeychainCases.h"

#include "account/LibsecretStore.h"
#include "account/Subscriptions.h"

using namespace quillon;
using namespace quillon::testing;

// Runs the shared KeychainContract typed cases against LibsecretStore, so every generic keychain
// expectation is checked against the live Secret Service in the private keyring.
INSTANTIATE_TYPED_TEST_SUITE_P(SecretService, KeychainContract, LibsecretStore);

namespace {

// Checks that lookups, listing and deletion match only items under the store's own schema name,
// even when another program's item carries identical attribute values.
TEST(LibsecretStore, ItemsOfAnotherSchemaWithEqualAttributesStayUnseen) {
  // Declares the same three string attributes as the store's items, under a different schema name;
  // the nullptr-named entry ends the attribute list and the trailing zero and null fields fill the
  // struct's remaining members.
  static const SecretSchema kForeign = {"org.example.Foreign",
                                        SECRET_SCHEMA_NONE,
                                        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"class", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
  GError* error = nullptr;
  // The variadic attribute pairs end with nullptr; on failure the GError message, if any, is
  // printed with the assertion.
  ASSERT_TRUE(secret_password_store_sync(
      &kForeign, SECRET_COLLECTION_DEFAULT, "foreign", "foreign-secret", nullptr, &error, "service",
      "Corvia Account Foreign", "account", "jane", "class", "genp", nullptr))
      << (error ? error->message : "");

  LibsecretStore store;
  SSKeychainUtility keychain(store);
  KeychainError notFound;
  // An item that matches by attributes alone still reads as absent: the result is empty text and
  // the error is kItemNotFound, not a lookup failure.
  EXPECT_EQ(keychain.passwordForService("Corvia Account Foreign", "jane", &notFound), "");
  EXPECT_EQ(notFound.code, KeychainStatus::kItemNotFound);
  // With no item of its own the account list is empty, so the returned optional tests false.
  EXPECT_FALSE(keychain.accountsForService("Corvia Account Foreign"));

  // Ours beside it is found, and removing ours leaves the other program's item alone.
  ASSERT_TRUE(keychain.setPassword("ours", "Corvia Account Foreign", "jane"));
  EXPECT_EQ(keychain.passwordForService("Corvia Account Foreign", "jane"), "ours");
  // Exactly one account is listed, so the foreign item is not counted beside the store's own item.
  EXPECT_EQ(keychain.accountsForService("Corvia Account Foreign")->size(), 1);
  EXPECT_TRUE(keychain.deletePasswordForService("Corvia Account Foreign", "jane"));
  // Looks the foreign item up under its own schema after the delete, to prove the store removed
  // only its own entry.
  gchar* foreign =
      secret_password_lookup_sync(&kForeign, nullptr, &error, "service", "Corvia Account Foreign",
                                  "account", "jane", "class", "genp", nullptr);
  EXPECT_STREQ(foreign, "foreign-secret");
  secret_password_free(foreign);
  // Clears by the service attribute alone, so any item of the foreign schema for this service goes
  // and later tests start from a clean keyring.
  secret_password_clear_sync(&kForeign, nullptr, nullptr, "service", "Corvia Account Foreign",
                             nullptr);
}

// Routes the account context's secrets into the real Secret Service, so Subscriptions reads and
// writes the keyring instead of a test double.
class SecretServiceSessionTest : public AccountTest {
 protected:
  SecretStore& secretsForContext() override { return libsecret; }
  LibsecretStore libsecret;
};

// Follows a session through the keyring: the stored password is picked up when a client is
// created, signing in stores the session under its own service, and logout clears only that
// session.
TEST_F(SecretServiceSessionTest, TheSessionAndPasswordLiveInTheKeyringUntilSignOut) {
  const QString jane = QStringLiteral("jane@corvia.example");
  service->addAccount({jane, "jane-pw", "Jane", {}, {}, {}});
  defaults->setValue("savePasswordIntoKeychain", true);
  SSKeychainUtility keychain(libsecret);
  // The password must be in the keyring before the client is created, because the client reads it
  // then.
  ASSERT_TRUE(keychain.setPassword("jane-pw", kAccountKeychainService, jane));

  auto client = Subscriptions::create(*context, jane);
  EXPECT_EQ(client->password(), "jane-pw");
  ASSERT_TRUE(client->loginBlocking(true));
  const QString session = client->session_uuid();
  // The session id is stored under kSessionKeychainService, keyed by the same account name as the
  // password.
  EXPECT_EQ(keychain.passwordForService(kSessionKeychainService, jane), session);
  defaults->synchronize();
  // Flushes the defaults first, so a copy of the session written to the settings files under the
  // test directory would be found.
  EXPECT_FALSE(anyFileHolds(dir.path(), session.toUtf8()));

  client->logout();
  // Logout removes the session entry but leaves the saved account password in place.
  EXPECT_EQ(keychain.passwordForService(kSessionKeychainService, jane), "");
  EXPECT_EQ(keychain.passwordForService(kAccountKeychainService, jane), "jane-pw");
  // Deletes the password so later tests sharing this keyring do not find it.
  keychain.deletePasswordForService(kAccountKeychainService, jane);
}

}  // namespace
