/*
 * Defines a typed googletest suite that any secret store type can be run through by way of
 * SSKeychainUtility. The fixture builds one store and a keychain over it, and hands out fresh
 * service names. TearDown then deletes every item under those names, so a case never sees
 * another's items. Each case checks one rule: how a missing item reads, replacement on a second
 * store, refusal of null or empty arguments, the service-plus-path form, item classes, and listing
 * across services. The cases are only declared and registered here, as a parameterized suite to be
 * instantiated once per store type.
 */
#pragma once
// What every secret store must do behind SSKeychainUtility, run on the in-memory store and on
// the desktop's Secret Service. Each case works on services of its own and removes its items.

#include "account/SSKeychainUtility.h"

#include <gtest/gtest.h>
#include <QUuid>

namespace quillon::testing {

template <typename Store>
class KeychainContract : public ::testing::Test {
 protected:
  // Only services handed out by service() are cleaned, and only the items they still hold; a
  // service with no items gives an empty optional and is skipped.
  void TearDown() override {
    for (const QString& service : m_services) {
      const auto items = keychain.accountsForService(service);
      for (const QVariantMap& item : items.value_or(QList<QVariantMap>()))
        keychain.deletePasswordForService(service, item.value("acct").toString());
    }
  }
  // A service name no other case or run uses.
  QString service() {
    // A fresh UUID in its 128-bit hex form makes each name unique across cases and across runs
    // against a lasting store.
    m_services
        << QStringLiteral("Corvia Account Test %1").arg(QUuid::createUuid().toString(QUuid::Id128));
    return m_services.last();
  }

  // store is declared before keychain, so it is constructed first and is still alive while
  // keychain is built from it and used.
  Store store;
  SSKeychainUtility keychain{store};

 private:
  // Every name service() returned, kept so TearDown can remove their items.
  QStringList m_services;
};

TYPED_TEST_SUITE_P(KeychainContract);

// A missing item must read as an empty but non-null string, with the item-not-found code in the
// keychain's own error domain.
TYPED_TEST_P(KeychainContract, AMissingPasswordReadsAsEmptyTextWithItemNotFound) {
  KeychainError error;
  const QString text = this->keychain.passwordForService(this->service(), "jane", &error);
  EXPECT_TRUE(text.isEmpty());
  EXPECT_FALSE(text.isNull());
  EXPECT_EQ(error.code, KeychainStatus::kItemNotFound);
  EXPECT_EQ(error.domain, kKeychainErrorDomain);
}

// The second store must replace the first value, not add a second item, and the non-ASCII text
// must come back unchanged.
TYPED_TEST_P(KeychainContract, StoringReplacesSoOneItemStays) {
  const QString service = this->service();
  KeychainError error;
  EXPECT_TRUE(this->keychain.setPassword("first", service, "jane", &error));
  EXPECT_TRUE(this->keychain.setPassword("sécond ✓", service, "jane", &error));
  // error was filled by neither call, so its code is still the default.
  EXPECT_EQ(error.code, 0);  // untouched on success
  EXPECT_EQ(this->keychain.passwordForService(service, "jane"), "sécond ✓");
  const auto items = this->keychain.accountsForService(service);
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1);
  EXPECT_EQ(items->first().value("acct"), "jane");
  EXPECT_EQ(items->first().value("svce"), service);

  EXPECT_TRUE(this->keychain.deletePasswordForService(service, "jane"));
  EXPECT_FALSE(this->keychain.deletePasswordForService(service, "jane", &error));
  EXPECT_EQ(error.code, KeychainStatus::kItemNotFound);
  // With the last item gone, the listing is an empty optional, not an empty list.
  EXPECT_FALSE(this->keychain.accountsForService(service));
}

// A null service, a null account, or both empty must each fail every call with kMissingArgument.
TYPED_TEST_P(KeychainContract, MissingArgumentsFailWithoutAsking) {
  const QString service = this->service();
  const struct {
    QString service, account;
  } cases[] = {{QString(), "jane"}, {service, QString()}, {"", ""}};
  for (const auto& c : cases) {
    KeychainError read, removed, stored;
    EXPECT_FALSE(this->keychain.passwordDataForService(c.service, c.account, &read));
    EXPECT_FALSE(this->keychain.deletePasswordForService(c.service, c.account, &removed));
    EXPECT_FALSE(this->keychain.setPassword("pw", c.service, c.account, &stored));
    for (const KeychainError& error : {read, removed, stored})
      EXPECT_EQ(error.code, KeychainStatus::kMissingArgument);
  }
  KeychainError nilPassword;
  // A null password, as text or as absent data, is refused too, so nothing is stored and the
  // service stays unlisted.
  EXPECT_FALSE(this->keychain.setPassword(QString(), service, "jane", &nilPassword));
  EXPECT_EQ(nilPassword.code, KeychainStatus::kMissingArgument);
  EXPECT_FALSE(this->keychain.setPasswordData(std::nullopt, service, "jane", &nilPassword));
  EXPECT_FALSE(this->keychain.accountsForService(service));
}

// The four-argument form stores under service plus path joined as given, so "/studies" supplies
// its own slash.
TYPED_TEST_P(KeychainContract, ThePathFormJoinsWithoutSeparator) {
  const QString service = this->service();
  EXPECT_TRUE(this->keychain.setPassword("pw", service, "/studies", "jane"));
  EXPECT_EQ(this->keychain.passwordForService(service + "/studies", "jane"), "pw");
  EXPECT_EQ(this->keychain.passwordForService(service, "/studies", "jane"), "pw");
  EXPECT_TRUE(this->keychain.passwordForService(service, "jane").isEmpty());
  // A null path leaves the plain service name.
  EXPECT_TRUE(this->keychain.setPassword("plain", service, QString(), "jane"));
  EXPECT_EQ(this->keychain.passwordForService(service, "jane"), "plain");
  EXPECT_TRUE(this->keychain.deletePasswordForService(service, "/studies", "jane"));
  this->keychain.deletePasswordForService(service, "jane");
}

// An empty class and "genp" both reach the item setPassword stored; "inet" reaches nothing, yet no
// call alters the stored item.
TYPED_TEST_P(KeychainContract, TheItemClassOnlyChangesWhatIsRead) {
  const QString service = this->service();
  ASSERT_TRUE(this->keychain.setPassword("pw", service, "jane"));
  EXPECT_EQ(this->keychain.passwordForService(service, "jane", nullptr, ""), "pw");
  EXPECT_EQ(this->keychain.passwordForService(service, "jane", nullptr, "genp"), "pw");
  KeychainError error;
  EXPECT_TRUE(this->keychain.passwordForService(service, "jane", &error, "inet").isEmpty());
  EXPECT_EQ(error.code, KeychainStatus::kItemNotFound);
  EXPECT_EQ(SSKeychainUtility::queryForService(service, "jane", "inet"),
            (QVariantMap{{"class", "inet"}, {"svce", service}, {"acct", "jane"}}));
  // Empty service and account are left out of the query, and the class defaults to "genp".
  EXPECT_EQ(SSKeychainUtility::queryForService({}, {}), (QVariantMap{{"class", "genp"}}));
}

// Other items may also be listed, so the check is only that both entries are present.
TYPED_TEST_P(KeychainContract, EveryServiceIsListedWithoutAServiceName) {
  const QString a = this->service();
  const QString b = this->service();
  ASSERT_TRUE(this->keychain.setPassword("1", a, "jane"));
  ASSERT_TRUE(this->keychain.setPassword("2", b, "bob"));
  QStringList seen;
  for (const QVariantMap& item : this->keychain.allAccounts().value_or(QList<QVariantMap>()))
    seen << item.value("svce").toString() + "/" + item.value("acct").toString();
  EXPECT_TRUE(seen.contains(a + "/jane"));
  EXPECT_TRUE(seen.contains(b + "/bob"));
}

// Every TYPED_TEST_P must be named here for googletest to accept and run the suite.
REGISTER_TYPED_TEST_SUITE_P(KeychainContract, AMissingPasswordReadsAsEmptyTextWithItemNotFound,
                            StoringReplacesSoOneItemStays, MissingArgumentsFailWithoutAsking,
                            ThePathFormJoinsWithoutSeparator, TheItemClassOnlyChangesWhatIsRead,
                            EveryServiceIsListedWithoutAServiceName);

}  // namespace quillon::testing
