// Passwords by service and account in the in-memory store; the same cases run on the desktop's
// Secret Service in LibsecretStore_test.

#include "KeychainCases.h"

#include "account/MemorySecretStore.h"

using namespace quillon;
using namespace quillon::testing;

INSTANTIATE_TYPED_TEST_SUITE_P(Memory, KeychainContract, MemorySecretStore);

TEST(MemorySecretStore, MissingArgumentsNeverReachTheStore) {
  MemorySecretStore store;
  SSKeychainUtility keychain(store);
  keychain.passwordForService({}, "jane");
  keychain.setPassword("pw", "Corvia Account", {});
  keychain.deletePasswordForService("", "jane");
  EXPECT_EQ(store.calls(), 0);
}

TEST(MemorySecretStore, AnUnavailableStoreAnswersItsStatus) {
  MemorySecretStore store;
  store.failEveryCallWith(KeychainStatus::kNotAvailable);
  SSKeychainUtility keychain(store);
  KeychainError error;
  EXPECT_FALSE(keychain.setPassword("pw", "Corvia Account", "jane", &error));
  EXPECT_EQ(error.code, KeychainStatus::kNotAvailable);
  EXPECT_EQ(keychain.passwordForService("Corvia Account", "jane", &error), "");
  EXPECT_EQ(store.itemCount(), 0);
}
