// The plug-in's two lookups: the user-interface language follows the locale, the report
// language follows its user default, and an unsafe or unknown language falls back to the
// bundle's own table.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include "foundation/UserDefaults.h"
#include "kit/PluginBundle.h"
#include "kit/StringMemo.h"
#include "kit/Strings.h"

namespace {

class KitStrings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    n2::UserDefaults::setStandardStorageForTesting(dir.filePath("defaults.ini"));
    n2::UserDefaults::standard().removeObjectForKey(kit::kReportLanguageKey);
    write("bundle/en.lproj/Localizable.strings", "\"Lesion\" = \"Lesion\";\n");
    write("bundle/fr.lproj/Localizable.strings", "\"Lesion\" = \"L\\U00e9sion\";\n");
    write("bundle/de.lproj/Localizable.strings", "\"Lesion\" = \"L\\U00e4sion\";\n");
    bundle = n2::Bundle(dir.filePath("bundle"));
  }
  void TearDown() override {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void write(const QString& path, const QByteArray& text) {
    QDir(dir.path()).mkpath(QFileInfo(dir.filePath(path)).path());
    QFile f(dir.filePath(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }

  QTemporaryDir dir;
  n2::Bundle bundle;
};

}  // namespace

TEST_F(KitStrings, UserInterfaceLanguageFollowsTheLocale) {
  QLocale::setDefault(QLocale(QLocale::French, QLocale::Canada));
  EXPECT_EQ(kit::localizedString(bundle, "Lesion"), QString::fromUtf8("Lésion"));
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  EXPECT_EQ(kit::localizedString(bundle, "Lesion"), QStringLiteral("Lesion"));
  EXPECT_EQ(kit::localizedString(bundle, "Unknown key"), QStringLiteral("Unknown key"));
  EXPECT_EQ(kit::localizedString(n2::Bundle(), "Lesion"), QStringLiteral("Lesion"));
}

TEST_F(KitStrings, ReportLanguageFollowsItsSettingSafely) {
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  n2::UserDefaults& defaults = n2::UserDefaults::standard();
  EXPECT_TRUE(kit::reportLanguage().isNull());
  defaults.setValue(kit::kReportLanguageKey, QStringLiteral("de"));
  EXPECT_EQ(kit::reportLocalizedString(bundle, "Lesion"), QString::fromUtf8("Läsion"));
  // The UI language is not the report language.
  EXPECT_EQ(kit::localizedString(bundle, "Lesion"), QString::fromUtf8("Lésion"));
  // A setting that names no plain folder (or none) is not followed: the user's own language.
  for (const char* language : {"../bundle/de", "nl", "", "de.lproj/../fr"}) {
    defaults.setValue(kit::kReportLanguageKey, QString::fromLatin1(language));
    EXPECT_EQ(kit::reportLocalizedString(bundle, "Lesion"), QString::fromUtf8("Lésion"))
        << language;
  }
  // Without a table for the user's language: English.
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  EXPECT_EQ(kit::reportLocalizedString(bundle, "Lesion"), QStringLiteral("Lesion"));
}

TEST_F(KitStrings, EachPluginKeepsItsOwnBundle) {
  using First = kit::PluginBundle<struct FirstPluginTag>;
  using Second = kit::PluginBundle<struct SecondPluginTag>;
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  // Before the entry sets it, every lookup gives its key back.
  EXPECT_FALSE(First::bundle().isValid());
  EXPECT_EQ(First::localizedString("Lesion"), QStringLiteral("Lesion"));
  First::setBundle(bundle);
  EXPECT_EQ(First::localizedString("Lesion"), QString::fromUtf8("Lésion"));
  EXPECT_FALSE(Second::bundle().isValid());
  EXPECT_EQ(Second::localizedString("Lesion"), QStringLiteral("Lesion"));
  n2::UserDefaults::standard().setValue(kit::kReportLanguageKey, QStringLiteral("de"));
  EXPECT_EQ(First::reportLocalizedString("Lesion"), QString::fromUtf8("Läsion"));
  EXPECT_EQ(First::reportLanguageBundle().localizedString("Lesion"), QString::fromUtf8("Läsion"));
  EXPECT_EQ(Second::reportLocalizedString("Lesion"), QStringLiteral("Lesion"));
}

TEST_F(KitStrings, AMemoKeepsAnswersOnlyWhileItLives) {
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  n2::UserDefaults& defaults = n2::UserDefaults::standard();
  defaults.setValue(kit::kReportLanguageKey, QStringLiteral("de"));
  write("other/en.lproj/Localizable.strings", "\"Lesion\" = \"Other lesion\";\n");
  const n2::Bundle other(dir.filePath("other"));
  {
    const kit::StringMemo memo;
    // Kept apart by lookup, bundle and key.
    EXPECT_EQ(kit::reportLocalizedString(bundle, "Lesion"), QString::fromUtf8("Läsion"));
    EXPECT_EQ(kit::localizedString(bundle, "Lesion"), QString::fromUtf8("Lésion"));
    EXPECT_EQ(kit::reportLocalizedString(other, "Lesion"), QStringLiteral("Other lesion"));
    EXPECT_EQ(kit::reportLocalizedString(bundle, "Unknown key"), QStringLiteral("Unknown key"));
    // A change of setting meanwhile is not seen, also under a nested memo.
    defaults.setValue(kit::kReportLanguageKey, QStringLiteral("fr"));
    const kit::StringMemo nested;
    EXPECT_EQ(kit::reportLocalizedString(bundle, "Lesion"), QString::fromUtf8("Läsion"));
  }
  // Once every memo ended, the setting is read again.
  EXPECT_EQ(kit::reportLocalizedString(bundle, "Lesion"), QString::fromUtf8("Lésion"));
  defaults.setValue(kit::kReportLanguageKey, QStringLiteral("de"));
  EXPECT_EQ(kit::reportLocalizedString(bundle, "Lesion"), QString::fromUtf8("Läsion"));
}

TEST_F(KitStrings, AnOpenReportKeepsItsOwnLanguage) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  n2::UserDefaults& defaults = n2::UserDefaults::standard();
  write("other/en.lproj/Localizable.strings", "\"Lesion\" = \"Lesion\";\n");
  write("other/fr.lproj/Localizable.strings", "\"Lesion\" = \"L\\U00e9sion\";\n");
  const n2::Bundle other(dir.filePath("other"));
  int window = 0, nextWindow = 0;
  defaults.setValue(kit::kReportLanguageKey, QStringLiteral("fr"));
  kit::setOpenReportLanguage(bundle, kit::chosenReportLanguage(bundle), &window);
  // Another plug-in's window switches to English: the setting changes, this report does not.
  defaults.setValue(kit::kReportLanguageKey, QStringLiteral("en"));
  EXPECT_EQ(kit::effectiveReportLanguage(bundle), QStringLiteral("fr"));
  EXPECT_EQ(kit::reportLocalizedString(bundle, "Lesion"), QString::fromUtf8("Lésion"));
  EXPECT_EQ(kit::reportLocalizedString(other, "Lesion"), QStringLiteral("Lesion"));
  // The next window of the plug-in opens while the earlier one goes: the earlier one's clearing
  // leaves the next one's language.
  kit::setOpenReportLanguage(bundle, QStringLiteral("de"), &nextWindow);
  kit::clearOpenReportLanguage(bundle, &window);
  EXPECT_EQ(kit::reportLocalizedString(bundle, "Lesion"), QString::fromUtf8("Läsion"));
  // A language the bundle has no table for counts as none.
  kit::setOpenReportLanguage(bundle, QStringLiteral("../other/fr"), &nextWindow);
  EXPECT_EQ(kit::effectiveReportLanguage(bundle), QStringLiteral("en"));
  kit::clearOpenReportLanguage(bundle, &nextWindow);
  EXPECT_EQ(kit::effectiveReportLanguage(bundle), QStringLiteral("en"));
}
