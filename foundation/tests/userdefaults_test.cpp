/*
 * Tests a key-value store kept in an INI file: values written and synchronized come back with
 * their types when the file is opened again, absent keys stay distinct from false or zero, plain
 * text written by other programs is read by the typed getters, and each write or removal emits
 * valueChanged with its key. Shared instances are checked too: the standard store can be pointed
 * at a test file, and named domains give one object per name under the configuration folder, with
 * names that would leave it mapped to the domain named Invalid.
 */
#include "foundation/UserDefaults.h"
#include "foundation/HostBundle.h"
#include "foundation/PropertyList.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QFile>
#include <QPoint>
#include <QSignalSpy>
#include <QTemporaryDir>

using n2::UserDefaults;

namespace {

// Named domains live in the user's configuration folder: point it into a private folder
// before anything of Qt reads it.
QTemporaryDir& configRoot() {
  // A function-local static, so the folder is made on first use and lives until the program ends,
  // keeping the path set below valid for every test.
  static QTemporaryDir dir;
  return dir;
}
// Runs during static initialization, before any test calls named(), so the configuration folder Qt
// derives from XDG_CONFIG_HOME is the private one.
const bool g_configIsolated = [] {
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(configRoot().path()));
  return true;
}();

// Each test gets a fresh temporary folder, so path() names a file no other test has written.
class UserDefaultsTest : public ::testing::Test {
 protected:
  QString path() const { return m_dir.filePath("defaults.ini"); }
  QTemporaryDir m_dir;
};

}  // namespace

TEST_F(UserDefaultsTest, ValuesComeBackWithTheirTypesAfterReopening) {
  const QVariantMap nested{{"lesions", QVariantList{QVariantMap{{"size", 1.5}, {"on", false}}}},
                           {"name", "A"}};
  const QDateTime when(QDate(2025, 5, 6), QTime(7, 8, 9), Qt::UTC);
  {
    UserDefaults defaults(path());
    defaults.setValue("flag", false);
    defaults.setValue("count", 42);
    defaults.setValue("ratio", 0.1);
    defaults.setValue("text", "true");  // a string that looks like a boolean stays a string
    defaults.setValue("markup", "<plist>\n\"quoted\"; = [x]\\");
    defaults.setValue("nested", nested);
    defaults.setValue("list", QVariantList{1, "two", 3.0});
    defaults.setValue("when", when);
    defaults.setValue("bytes", QByteArray("\0\1", 2));
    defaults.setValue("point", QPoint(3, 4));  // not a plist type: QSettings' own form
    // Written out before this object goes out of scope and a second one opens the same file below.
    defaults.synchronize();
  }
  UserDefaults defaults(path());
  EXPECT_EQ(defaults.value("flag").typeId(), QMetaType::Bool);
  EXPECT_FALSE(defaults.value("flag").toBool());
  // An int written comes back as LongLong, so comparisons of stored integers go through
  // integerForKey.
  EXPECT_EQ(defaults.value("count").typeId(), QMetaType::LongLong);
  EXPECT_EQ(defaults.integerForKey("count"), 42);
  EXPECT_EQ(defaults.doubleForKey("ratio"), 0.1);
  EXPECT_EQ(defaults.value("text").typeId(), QMetaType::QString);
  EXPECT_EQ(defaults.stringForKey("text"), "true");
  EXPECT_EQ(defaults.stringForKey("markup"), "<plist>\n\"quoted\"; = [x]\\");
  EXPECT_TRUE(n2::PropertyList::equal(defaults.value("nested"), nested));
  // The list held 3.0, so this passes only if PropertyList::equal accepts the integer 3 for it.
  EXPECT_TRUE(n2::PropertyList::equal(defaults.value("list"), QVariantList{1, "two", 3}));
  EXPECT_EQ(defaults.value("when").toDateTime(), when);
  EXPECT_EQ(defaults.value("bytes").toByteArray(), QByteArray("\0\1", 2));
  EXPECT_EQ(defaults.value("point").toPoint(), QPoint(3, 4));
  EXPECT_EQ(defaults.stringForKey("count"), QString());  // not a string
}

TEST_F(UserDefaultsTest, AbsentIsDistinctFromFalseAndZero) {
  UserDefaults defaults(path());
  EXPECT_FALSE(defaults.contains("flag"));
  EXPECT_FALSE(defaults.value("flag").isValid());
  EXPECT_EQ(defaults.value("flag", "fallback").toString(), "fallback");
  EXPECT_FALSE(defaults.boolForKey("flag"));
  EXPECT_EQ(defaults.integerForKey("flag"), 0);
  EXPECT_TRUE(defaults.stringForKey("flag").isNull());

  defaults.setValue("flag", false);
  EXPECT_TRUE(defaults.contains("flag"));
  // The fallback applies only to an absent key: a stored false is returned over the default true.
  EXPECT_EQ(defaults.value("flag", true), QVariant(false));
  defaults.setValue("flag", true);
  EXPECT_TRUE(defaults.boolForKey("flag"));
  defaults.removeObjectForKey("flag");
  EXPECT_FALSE(defaults.contains("flag"));
  defaults.setValue("flag", QVariant());  // an invalid value removes the key
  EXPECT_FALSE(defaults.contains("flag"));
}

TEST_F(UserDefaultsTest, ReadsPlainTextWrittenByOtherPrograms) {
  {
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Written without UserDefaults, so every value is untyped text the getters must interpret.
    file.write("[General]\nyes=YES\none=1\nzero=0\nword=hello\nreal=2.75\n");
  }
  UserDefaults defaults(path());
  // YES and 1 read as true, 0 as false, and a word that is none of these reads as false while
  // still being a string.
  EXPECT_TRUE(defaults.boolForKey("yes"));
  EXPECT_TRUE(defaults.boolForKey("one"));
  EXPECT_FALSE(defaults.boolForKey("zero"));
  EXPECT_FALSE(defaults.boolForKey("word"));
  EXPECT_EQ(defaults.stringForKey("word"), "hello");
  EXPECT_EQ(defaults.doubleForKey("real"), 2.75);
  // integerForKey truncates 2.75 to 2 rather than rounding.
  EXPECT_EQ(defaults.integerForKey("real"), 2);
}

TEST_F(UserDefaultsTest, EveryWriteAndRemoveSignalsItsKey) {
  UserDefaults defaults(path());
  QSignalSpy spy(&defaults, &UserDefaults::valueChanged);
  defaults.setValue("a", 1);
  defaults.setValue("a", 1);  // unchanged value: still a write
  // Removing a key that was never set still emits, giving the third signal.
  defaults.removeObjectForKey("b");
  ASSERT_EQ(spy.count(), 3);
  EXPECT_EQ(spy[0][0].toString(), "a");
  EXPECT_EQ(spy[1][0].toString(), "a");
  EXPECT_EQ(spy[2][0].toString(), "b");
}

TEST_F(UserDefaultsTest, StandardDefaultsCanBeRedirectedForTests) {
  UserDefaults::setStandardStorageForTesting(path());
  UserDefaults& standard = UserDefaults::standard();
  standard.setValue("webPortalLanguage", "fr");
  standard.synchronize();
  // A separate instance on the same file sees the value, so standard() wrote to the redirected
  // path.
  EXPECT_EQ(UserDefaults(path()).stringForKey("webPortalLanguage"), "fr");

  // Redirecting again keeps the same object and reads the new file.
  QTemporaryDir other;
  UserDefaults::setStandardStorageForTesting(other.filePath("other.ini"));
  EXPECT_EQ(&UserDefaults::standard(), &standard);
  // The same shared object now reads the new, empty file, so the key written earlier is gone.
  EXPECT_FALSE(standard.contains("webPortalLanguage"));
}

TEST_F(UserDefaultsTest, NamedDomainsAreSharedPerNameAndKeptApart) {
  UserDefaults& installer = UserDefaults::named("Quillon");
  EXPECT_EQ(&UserDefaults::named("Quillon"), &installer);
  installer.setValue("savePasswordIntoKeychain", true);
  installer.synchronize();
  // A named domain is stored as <name>/<name>.ini in the folder set through XDG_CONFIG_HOME above.
  EXPECT_TRUE(QFile::exists(configRoot().filePath("Quillon/Quillon.ini")));
  EXPECT_TRUE(UserDefaults(configRoot().filePath("Quillon/Quillon.ini"))
                  .boolForKey("savePasswordIntoKeychain"));
  // Another name is another file, so the key written to Quillon is not seen there.
  EXPECT_FALSE(UserDefaults::named("Other").contains("savePasswordIntoKeychain"));

  // The host's domain and the suite named by the host's bundle identifier are the standard
  // defaults; another identifier is a domain of its own.
  EXPECT_EQ(&UserDefaults::named(n2::kHostDefaultsDomain), &UserDefaults::standard());
  EXPECT_EQ(&UserDefaults::suite(n2::kHostBundleIdentifier), &UserDefaults::standard());
  EXPECT_EQ(&UserDefaults::suite("example.corvia.Other"),
            &UserDefaults::named("example.corvia.Other"));
}

TEST_F(UserDefaultsTest, DomainNamesThatLeaveTheFolderAreRefused) {
  for (const char* name : {"", "../escape", "a/b", ".hidden"}) {
    SCOPED_TRACE(name);
    // Empty names, parent references, slashes and leading dots each resolve to the very object
    // named Invalid.
    EXPECT_EQ(&UserDefaults::named(name), &UserDefaults::named("Invalid"));
  }
  // Nothing was written one level up, where ../escape would have led.
  EXPECT_FALSE(QFile::exists(configRoot().filePath("escape.ini")));
}

TEST_F(UserDefaultsTest, DictionaryRepresentationHoldsEveryKeyWithItsType) {
  UserDefaults defaults(path());
  // A key with spaces and a value full of braces and commas stays one entry with its text intact.
  defaults.setValue("NSWindow Frame Main", "{{1, 2}, {3, 4}}");
  defaults.setValue("count", 3);
  defaults.setValue("nested", QVariantMap{{"on", true}});
  const QVariantMap all = defaults.dictionaryRepresentation();
  EXPECT_EQ(all.size(), 3);
  EXPECT_EQ(all.value("NSWindow Frame Main").toString(), "{{1, 2}, {3, 4}}");
  EXPECT_EQ(all.value("count").typeId(), QMetaType::LongLong);
  EXPECT_TRUE(n2::PropertyList::equal(all.value("nested"), QVariantMap{{"on", true}}));
  // A file never written gives an empty map rather than an error.
  EXPECT_TRUE(UserDefaults(m_dir.filePath("empty.ini")).dictionaryRepresentation().isEmpty());
}
