// Without a Secret Service: every store call answers "not available", one line is logged, no
// other copy of a secret is made, and signing in still works with the password in memory.

#include "AccountTestSupport.h"

#include "account/LibsecretStore.h"
#include "account/SSKeychainUtility.h"
#include "account/Subscriptions.h"

using namespace quillon;
using namespace quillon::testing;

namespace {

// No session bus at all: libsecret must not find one, nor start one.
const bool g_noBus = [] {
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvia-test-bus");
  return true;
}();

class NoSecretServiceTest : public AccountTest {
 protected:
  SecretStore& secretsForContext() override { return libsecret; }
  LibsecretStore libsecret;
};

TEST_F(NoSecretServiceTest, EveryCallAnswersNotAvailableWithOneLogLine) {
  SSKeychainUtility keychain(libsecret);
  KeychainError stored, read, listed;
  EXPECT_FALSE(keychain.setPassword("pw", kAccountKeychainService, "jane", &stored));
  EXPECT_EQ(keychain.passwordForService(kAccountKeychainService, "jane", &read), "");
  EXPECT_FALSE(keychain.accountsForService(kAccountKeychainService, &listed));
  for (const KeychainError& error : {stored, read, listed})
    EXPECT_EQ(error.code, KeychainStatus::kNotAvailable);
  EXPECT_EQ(logs().filter("Secret Service not available").size(), 1);
}

TEST_F(NoSecretServiceTest, SignInWorksAndTheSecretsAreWrittenNowhere) {
  const QString jane = QStringLiteral("jane@corvia.example");
  service->addAccount({jane, "jane-secret-pw", "Jane", {}, {}, {}});
  defaults->setValue("savePasswordIntoKeychain", true);
  hostSuite->setValue("subscriptionUsername", jane);
  Subscriptions* shared = Subscriptions::sharedInstance(*context);
  ASSERT_TRUE(shared->loginBlocking(true, "jane-secret-pw"));
  const QString session = shared->session_uuid();
  ASSERT_FALSE(session.isEmpty());
  defaults->synchronize();
  hostSuite->synchronize();
  const QString home = QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + "/..";
  for (const QString& root : {dir.path(), home}) {
    EXPECT_FALSE(anyFileHolds(root, "jane-secret-pw")) << root.toStdString();
    EXPECT_FALSE(anyFileHolds(root, session.toUtf8())) << root.toStdString();
  }
  EXPECT_EQ(logs().filter("Secret Service not available").size(), 1);
}

}  // namespace
