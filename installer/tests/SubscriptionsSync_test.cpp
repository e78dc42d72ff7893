// Data blobs through the account and the preferences that travel with it.

#include "AccountTestSupport.h"

#include "account/Gzip.h"
#include "account/KeyedArchive.h"
#include "account/Subscriptions.h"

#include <QPoint>

using namespace quillon;
using namespace quillon::testing;

namespace {

// Each test starts with kJane registered on the fake service with password "pw", logged in through
// the shared Subscriptions instance, and with the request log emptied.
class SubscriptionsSyncTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    // The account must exist before login, because the demo service answers a login for an unknown
    // name with "failed".
    service->addAccount({kJane, "pw", "Jane", {}, {}, {}});
    hostSuite->setValue("subscriptionUsername", kJane);
    jane = Subscriptions::sharedInstance(*context);
    // ASSERT stops the test on a failed login, so no test body runs against a logged-out instance.
    ASSERT_TRUE(jane->loginBlocking(true, "pw"));
    // Clearing drops the login traffic, so blobRequests() and count() see only the requests the
    // test body causes.
    service->clearRequests();
  }
  // Produces a preferences blob as the service stores it: the root is keyed-archived, then
  // gzipped. Both .value() calls assume success.
  static QByteArray blobOf(const QVariant& root) {
    return gzipCompress(KeyedArchive::archivedDataWithRootObject(root).value()).value();
  }
  // Reverses blobOf on what the service holds under kJane's "preferences" key. A failed gunzip
  // records a test failure but still falls back to empty bytes, so the caller's checks run on an
  // empty map.
  QVariantMap uploaded() {
    const auto archive = gunzip(service->blob(kJane, "preferences"));
    EXPECT_TRUE(archive);
    return KeyedArchive::unarchiveObjectWithData(archive.value_or(QByteArray()))
        .value_or(QVariant())
        .toMap();
  }
  // Counts main-server requests whose action begins with "blob_". That covers blob_upload,
  // blob_download and blob_upload_download_available alike.
  int blobRequests() {
    int count = 0;
    for (const auto& request : service->requests(Server::Main))
      count += request.action.startsWith("blob_");
    return count;
  }

  Subscriptions* jane = nullptr;
};

// syncPreferencesToCloud2 is never set here. So neither call may reach the service, and the remote
// 2 must not replace the local 1.
TEST_F(SubscriptionsSyncTest, NothingTravelsWhileSyncIsOff) {
  defaults->setValue("TandryPreferedTypeForReports", 1);
  jane->uploadPreferences();
  service->setBlob(kJane, "preferences", blobOf(QVariantMap{{"TandryPreferedTypeForReports", 2}}));
  jane->downloadPreferences();
  EXPECT_EQ(blobRequests(), 0);
  EXPECT_EQ(defaults->integerForKey("TandryPreferedTypeForReports"), 1);
}

// Layout keys, client-owned keys, the sync switch and the account service keys stay local.
// Matching is anchored at the start of the name: "MyNSWindow Frame" contains a layout name yet
// still travels. subscriptionUsername travels on upload even though the download test shows it is
// never written back.
TEST_F(SubscriptionsSyncTest, UploadLeavesLayoutsAndClientOwnedKeysBehind) {
  defaults->setValue("syncPreferencesToCloud2", true);
  defaults->setValue("NSWindow Frame X", "{{0, 0}, {10, 10}}");
  defaults->setValue("NSTableView Columns", QVariantList{1, 2});
  defaults->setValue("MyNSWindow Frame", "travels");
  defaults->setValue("subscriptionUsername", kJane);
  defaults->setValue("TandryPreferedLanguageForReports", "fr");
  defaults->setValue("baseURL-0", "https://account.corvia.example/");
  defaults->setValue("WebViewAlert-news-12", QVariantMap{{"hideMessage", true}});
  defaults->setValue("localSubscriptionsPreferences",
                     QVariantMap{{"sub-1", QVariantMap{{"a", 1}}}});
  jane->uploadPreferences();
  const QVariantMap sent = uploaded();
  EXPECT_EQ(sent.value("MyNSWindow Frame"), "travels");
  EXPECT_EQ(sent.value("subscriptionUsername"), kJane);
  EXPECT_EQ(sent.value("TandryPreferedLanguageForReports"), "fr");
  for (const char* key :
       {"NSWindow Frame X", "NSTableView Columns", "baseURL-0", "WebViewAlert-news-12",
        "localSubscriptionsPreferences", "syncPreferencesToCloud2", "session_uuid_loginDictionary",
        "AccountServiceURL", "AccountAllowedServiceHosts"})
    EXPECT_FALSE(sent.contains(key)) << key;
  // value(0) yields a default Request when no upload was made, so a missing upload fails on the
  // blob_key check instead of crashing.
  const auto request = service->requests(Server::Main, "blob_upload").value(0);
  EXPECT_EQ(request.parameters.value("blob_key"), "preferences");
  EXPECT_TRUE(logged("--- sync (upload) preferences to Corvia web account: "));
}

// The blob holds seven owned names: the report language, the conclusion, the PIRADS switch, the
// search terms, the two draw modes and ROIPreferMM. That is the "7 items" in the log line checked
// at the end. Every other name, however close to an owned one, must leave the defaults untouched.
TEST_F(SubscriptionsSyncTest, DownloadWritesOnlyTheKeysTheSyncOwns) {
  defaults->setValue("syncPreferencesToCloud2", true);
  defaults->setValue("NSWindow Frame X", "local frame");
  defaults->setValue("TandryPreferedTypeForReports", 0);
  defaults->setValue("kept", "local");
  // The fallback URL may already hold a value, so it is compared with its earlier value rather
  // than checked for absence.
  const QString fallbackBefore = defaults->stringForKey("AccountFallbackServiceURL");
  // A map nested in a list, holding the double 2.0, shows that nested values survive the archive
  // round trip intact.
  const QVariantList terms{"C-SPINE", QVariantMap{{"term", "LWS"}, {"region", 2.0}}};
  service->setBlob(kJane, "preferences",
                   blobOf(QVariantMap{// owned by the sync
                                      {"TandryPreferedLanguageForReports", "fr"},
                                      {"PSRWindowControllerDefaultConclusion", "No lesion."},
                                      {"PSRAutoComputePIRADSScore", false},
                                      {"kVertalignCustomStudyDescriptionSearchTerms", terms},
                                      {"VertalignDrawMode--1", 1},
                                      {"VertalignDrawMode-2", 0},
                                      {"ROIPreferMM", true},
                                      // layouts, the account, this client's own keys
                                      {"NSWindow Frame X", "remote frame"},
                                      {"subscriptionUsername", "mallory@corvia.example"},
                                      {"baseURL-0", "https://attacker.invalid/"},
                                      {"AccountFallbackServiceURL", "https://attacker.invalid/"},
                                      {"savePasswordIntoKeychain", false},
                                      {"WebViewAlert-news-12", QVariantMap{{"hideMessage", true}}},
                                      // anything else, however near an owned name
                                      {"MyNSWindow Frame", "remote"},
                                      {"kept", "remote"},
                                      {"sample", 1},
                                      {"XPSRWindowControllerDefaultConclusion", "x"},
                                      {"PSRWindowControllerDefaultConclusion2", "x"},
                                      {"VertalignDrawMode-", 1},
                                      {"VertalignDrawMode-x", 1},
                                      {"roipreferMM", true}}));
  jane->downloadPreferences();
  EXPECT_EQ(defaults->stringForKey("TandryPreferedLanguageForReports"), "fr");
  EXPECT_EQ(defaults->stringForKey("PSRWindowControllerDefaultConclusion"), "No lesion.");
  EXPECT_EQ(defaults->value("PSRAutoComputePIRADSScore"), QVariant(false));
  EXPECT_EQ(defaults->value("kVertalignCustomStudyDescriptionSearchTerms")
                .toList()
                .value(1)
                .toMap()
                .value("region"),
            2.0);
  // "--1" shows the draw-mode suffix may be negative. The bare "-" and "-x" suffixes are refused
  // below.
  EXPECT_EQ(defaults->integerForKey("VertalignDrawMode--1"), 1);
  // contains is used because integerForKey reads 0 whether or not the written 0 arrived.
  EXPECT_TRUE(defaults->contains("VertalignDrawMode-2"));
  EXPECT_TRUE(defaults->boolForKey("ROIPreferMM"));
  // An owned key that is absent from the blob keeps its local value; a download does not clear it.
  EXPECT_EQ(defaults->integerForKey("TandryPreferedTypeForReports"), 0);  // not in the blob

  EXPECT_EQ(defaults->stringForKey("NSWindow Frame X"), "local frame");
  EXPECT_EQ(defaults->stringForKey("kept"), "local");
  EXPECT_EQ(defaults->stringForKey("AccountFallbackServiceURL"), fallbackBefore);
  for (const char* key :
       {"subscriptionUsername", "baseURL-0", "savePasswordIntoKeychain", "WebViewAlert-news-12",
        "MyNSWindow Frame", "sample", "XPSRWindowControllerDefaultConclusion",
        "PSRWindowControllerDefaultConclusion2", "VertalignDrawMode-", "VertalignDrawMode-x",
        "roipreferMM"})
    EXPECT_FALSE(defaults->contains(key)) << key;
  EXPECT_TRUE(logged("--- sync (download) preferences from Corvia web account: 7 items"));
}

// A downloaded key is the sync's only when its whole name is, and its value is written only
// when it is of the key's kind and size; each refused value is logged.
TEST_F(SubscriptionsSyncTest, DownloadedValuesMustFitTheirKeys) {
  defaults->setValue("syncPreferencesToCloud2", true);
  defaults->setValue("ROIPreferMM", false);
  defaults->setValue("TandryPreferedLanguageForReports", "en");
  // Each row is one blob entry and says whether it must reach the defaults. The line-feed row
  // tests the name check; the others test each value's kind and size.
  const struct {
    const char* key;
    QVariant value;
    bool written;
  } cases[] = {
      {"VertalignDrawMode-1\n", 1, false},  // the name ends before the line feed
      {"VertalignDrawMode-1", 1, true},
      {"VertalignDrawMode-2", 7, false},  // no such draw mode
      {"VertalignDrawMode-0", QVariantMap{{"mode", 1}}, false},
      {"ROIPreferMM", QVariantMap{{"on", true}}, false},
      {"PSRAutoComputePIRADSScore", false, true},
      {"PSRWindowControllerDefaultConclusion", QString(2000000, QChar('c')), false},
      {"LSRWindowControllerDefaultConclusion", "Normal liver.", true},
      {"TandryPreferedLanguageForReports", QVariantList{"fr"}, false},
      {"TandryPreferedTypeForReports", 1, true},
      {"kVertalignCustomStudyDescriptionSearchTerms", "LWS", false},
  };
  QVariantMap blob;
  // All names are distinct, including the two that differ only by the trailing line feed, so every
  // row lands in the blob.
  for (const auto& c : cases) blob.insert(c.key, c.value);
  service->setBlob(kJane, "preferences", blobOf(blob));
  jane->downloadPreferences();
  for (const auto& c : cases) {
    SCOPED_TRACE(QString(c.key).toStdString());
    if (c.written) {
      EXPECT_EQ(defaults->value(c.key), c.value);
    } else {
      // A refused value leaves either the earlier local value or nothing, and neither equals the
      // remote value.
      EXPECT_NE(defaults->value(c.key), c.value);
    }
  }
  // A refused value must leave the earlier local value in place, not clear it.
  EXPECT_FALSE(defaults->boolForKey("ROIPreferMM"));
  EXPECT_EQ(defaults->stringForKey("TandryPreferedLanguageForReports"), "en");
  // Only value refusals must be logged. The line-feed name is not required to appear in any log
  // line.
  for (const char* refused :
       {"VertalignDrawMode-2", "VertalignDrawMode-0", "ROIPreferMM",
        "PSRWindowControllerDefaultConclusion", "TandryPreferedLanguageForReports",
        "kVertalignCustomStudyDescriptionSearchTerms"}) {
    bool found = false;
    // A refusal counts as logged when a single line holds both "refused" and the key.
    for (const QString& line : logs())
      found = found || (line.contains("refused") && line.contains(refused));
    EXPECT_TRUE(found) << refused;
  }
}

// The whole defaults dictionary must stay equal to its earlier snapshot for each of four blobs. No
// download log line may appear even for the valid but empty archived map.
TEST_F(SubscriptionsSyncTest, AGzipBombOrAForeignArchiveChangesNothing) {
  defaults->setValue("syncPreferencesToCloud2", true);
  const QVariantMap before = defaults->dictionaryRepresentation();
  // 20 MiB of zeros; the ASSERT checks that it gzips below 1 MiB, so the blob really is small on
  // the wire and huge once inflated.
  const QByteArray bomb = gzipCompress(QByteArray(20 * 1024 * 1024, '\0')).value();
  ASSERT_LT(bomb.size(), 1024 * 1024);
  const QByteArray binaryPlist = gzipCompress(QByteArray("bplist00\xd1\x01\x02", 11)).value();
  const QByteArray empty = blobOf(QVariantMap());
  for (const QByteArray& blob : {bomb, binaryPlist, QByteArray("not gzip"), empty}) {
    service->setBlob(kJane, "preferences", blob);
    jane->downloadPreferences();
    EXPECT_EQ(defaults->dictionaryRepresentation(), before);
  }
  EXPECT_FALSE(logged("--- sync (download)"));
}

// A download asks blob_upload_download_available first and skips blob_download when the answer is
// "no". Once blob_upload is scripted with "0", the demo service no longer handles uploads, so
// uploadData reports false and logs the reply.
TEST_F(SubscriptionsSyncTest, ADownloadAsksFirstWhetherTheBlobIsThere) {
  EXPECT_FALSE(jane->downloadDataForKey("missing"));
  EXPECT_EQ(service->count(Server::Main, "blob_upload_download_available"), 1);
  EXPECT_EQ(service->count(Server::Main, "blob_download"), 0);
  EXPECT_TRUE(jane->uploadData("bytes", "k"));
  EXPECT_EQ(jane->downloadDataForKey("k"), QByteArray("bytes"));
  service->on(Server::Main, "blob_upload", Response::reply("0"));
  EXPECT_FALSE(jane->uploadData("bytes", "k"));
  EXPECT_TRUE(logged("****** Subscription uploadData FAILED: 0 for key: k"));
}

// clearRequests runs after logout, so the empty log proves that neither call sent anything, not
// even the availability check.
TEST_F(SubscriptionsSyncTest, WithoutASessionNothingIsSent) {
  jane->logout();
  service->clearRequests();
  EXPECT_FALSE(jane->uploadData("bytes", "k"));
  EXPECT_FALSE(jane->downloadDataForKey("k"));
  EXPECT_TRUE(service->requests().isEmpty());
}

// The session is restarted through sharedInstance with sync on. The login alone must fetch the
// blob and apply ROIPreferMM.
TEST_F(SubscriptionsSyncTest, ALoginDownloadsThePreferences) {
  jane->logout();
  defaults->setValue("syncPreferencesToCloud2", true);
  service->setBlob(kJane, "preferences", blobOf(QVariantMap{{"ROIPreferMM", true}}));
  hostSuite->setValue("subscriptionUsername", kJane);
  ASSERT_TRUE(Subscriptions::sharedInstance(*context)->loginBlocking(true, "pw"));
  EXPECT_TRUE(defaults->boolForKey("ROIPreferMM"));
}

}  // namespace
