/*
 * Checks a folder-based resource bundle and the parser for its key-value string tables. The free
 * tests feed raw bytes to parseStringsFile, covering its syntax, its byte-order marks and the
 * rejection of broken input with a reason. The fixture tests build a folder with ".lproj" language
 * subfolders, a top-level table and loose resources. They then check resource lookup, the choice
 * of language, the fallback of localized strings, re-reading a changed file, lookups from many
 * threads and the process-wide main bundle. Tests that change the default locale or the main
 * bundle put the previous one back before they end.
 */
#include "foundation/Bundle.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QThread>
#include <vector>

#include "foundation/testing/TestFiles.h"

using n2::Bundle;
using n2::parseStringsFile;

namespace {

using n2::testing::writeFile;

// Parses bytes that must be valid. On failure the test is marked failed with the parser's error
// and the input, and an empty table is returned, so the caller's comparison also fails instead of
// reading an empty optional.
QHash<QString, QString> parseOk(const QByteArray& bytes) {
  QString error;
  const auto table = parseStringsFile(bytes, &error);
  EXPECT_TRUE(table.has_value()) << error.toStdString() << "\n" << bytes.toStdString();
  return table.value_or(QHash<QString, QString>());
}

// Writes the byte-order mark, then each 16-bit code unit in the chosen byte order. For example,
// U+2603 gives bytes 03 26 little-endian and 26 03 big-endian. A character outside the basic plane
// is already two QChars, so its surrogate pair comes out unchanged.
QByteArray utf16(const QString& text, bool littleEndian) {
  QByteArray bytes = littleEndian ? QByteArray("\xff\xfe") : QByteArray("\xfe\xff");
  for (QChar c : text) {
    const char lo = char(c.unicode() & 0xff), hi = char(c.unicode() >> 8);
    bytes.append(littleEndian ? lo : hi).append(littleEndian ? hi : lo);
  }
  return bytes;
}

// A bundle with two languages and a top-level resource.
class BundleTest : public ::testing::Test {
 protected:
  // The German table lacks its final semicolon, so it fails to parse, and empty.lproj holds no
  // table at all. The lookup tests expect both to read as empty tables.
  void SetUp() override {
    writeFile(path("en.lproj/Localizable.strings"),
              "\"Report\" = \"Report\";\n\"Only English\" = \"English text\";\n\"Empty\" = \"\";");
    writeFile(path("fr.lproj/Localizable.strings"), "\"Report\" = \"Compte rendu\";");
    writeFile(path("fr.lproj/Other.strings"), "\"Report\" = \"Rapport\";");
    writeFile(path("de.lproj/Localizable.strings"), "\"Report\" = \"Befund\"");  // broken: no ';'
    writeFile(path("Localizable.strings"), "\"Top\" = \"Top level\";");
    writeFile(path("RegExPattern.txt"), "x");
    writeFile(path("Resources/logo.png"), "png");
    QDir().mkpath(path("empty.lproj"));
  }
  QString path(const QString& relative) const { return m_dir.filePath(relative); }

  // Removes the folder and everything written into it when the fixture is destroyed, so each test
  // starts from the same files.
  QTemporaryDir m_dir;
};

}  // namespace

TEST(StringsFile, ParsesThePlatformSyntax) {
  const QHash<QString, QString> table = parseOk(
      "/* A comment with \"quotes\" = and ; inside */\n"
      "\"plain\" = \"value\";\n"
      "// line comment \"x\" = \"y\";\n"
      "\"escapes\" = \"q\\\" b\\\\ n\\n t\\t r\\r u\\U00e9\\u00E8 s\\' o\\101\";\n"
      "\"pair\" = \"\\UD83D\\UDE00\";\n"
      "\"multi\nline\"=\"spans\nlines\";"
      "unquoted_key = value.1;\n"
      "\"alone\";\n"
      "\"dup\" = \"first\"; \"dup\" = \"last\";\n"
      "\"\" = \"empty key\"; \"empty value\" = \"\";\n"
      "\"utf8\" = \"é 漢字\"; /* trailing */");
  // The \UD83D\UDE00 escapes combine into one character, \101 is octal for 'A', a lone quoted
  // string maps to itself, and the later "dup" entry replaces the earlier one.
  const QHash<QString, QString> expected{
      {"plain", "value"},
      {"escapes", "q\" b\\ n\n t\t r\r u\u00e9\u00e8 s' oA"},
      {"pair", QString::fromUtf8("😀")},
      {"multi\nline", "spans\nlines"},
      {"unquoted_key", "value.1"},
      {"alone", "alone"},
      {"dup", "last"},
      {"", "empty key"},
      {"empty value", ""},
      {"utf8", QString::fromUtf8("é 漢字")},
  };
  EXPECT_EQ(table, expected);
}

// The same entry must give the same table with no mark, with a UTF-8 mark and as UTF-16 in either
// byte order. Empty input and input with only comments give an empty table, not an error.
TEST(StringsFile, ReadsEveryEncodingWithItsMark) {
  const QString text = QString::fromUtf8("\"clé\" = \"valeur ☃\";");
  const QHash<QString, QString> expected{{QString::fromUtf8("clé"), QString::fromUtf8("valeur ☃")}};
  EXPECT_EQ(parseOk(text.toUtf8()), expected);
  EXPECT_EQ(parseOk("\xef\xbb\xbf" + text.toUtf8()), expected);
  EXPECT_EQ(parseOk(utf16(text, true)), expected);
  EXPECT_EQ(parseOk(utf16(text, false)), expected);
  EXPECT_TRUE(parseOk("").isEmpty());
  EXPECT_TRUE(parseOk(" /* only */ // comments\n").isEmpty());
}

TEST(StringsFile, RejectsBrokenInputWithAReason) {
  // Every case must fail and leave a non-empty reason. The last is a UTF-16 mark followed by one
  // byte, which cannot form a whole code unit.
  const QByteArray cases[] = {
      "\"a\" = \"b\"",       // no semicolon
      "\"a\" \"b\";",        // no equals sign
      "\"a\" = ;",           // no value
      "\"a\" = \"b",         // unterminated string
      "\"a\" = \"b\\",       // escape at the end
      "\"a\" = \"\\U12\";",  // short \U
      "/* never closed",
      "= \"b\";",
      "\"a\" = \"b\";;",
      "\"a\" = \"\xff\xfe\";",        // not UTF-8
      QByteArray("\xff\xfe\x41", 3),  // UTF-16 with an odd byte
  };
  for (const QByteArray& bytes : cases) {
    QString error;
    EXPECT_FALSE(parseStringsFile(bytes, &error)) << bytes.toStdString();
    EXPECT_FALSE(error.isEmpty()) << bytes.toStdString();
  }
  QString error;
  EXPECT_FALSE(parseStringsFile("\"a\" = \"b\";\n\n\"c\" = ;", &error));
  EXPECT_TRUE(error.contains("line 3")) << error.toStdString();
}

TEST_F(BundleTest, LooksUpResourcesAndLanguages) {
  const Bundle bundle(m_dir.path());
  ASSERT_TRUE(bundle.isValid());
  EXPECT_EQ(bundle.pathForResource("RegExPattern", "txt"), path("RegExPattern.txt"));
  EXPECT_EQ(bundle.pathForResource("logo", "png"), path("Resources/logo.png"));
  EXPECT_EQ(bundle.pathForResource("Localizable", "strings", "fr.lproj"),
            path("fr.lproj/Localizable.strings"));
  EXPECT_EQ(bundle.pathForResource("missing", "txt"), QString());
  // Names that climb out with ".." are refused even when the path would lead back into the same
  // folder, as this case does through the bundle folder's own name.
  EXPECT_EQ(bundle.pathForResource("../x", "txt"), QString());
  EXPECT_EQ(bundle.pathForResource("Localizable", "strings",
                                   "../" + QFileInfo(m_dir.path()).fileName() + "/fr.lproj"),
            QString());
  // Languages are the folder names without ".lproj", in sorted order. "empty" is listed although
  // it holds no table.
  EXPECT_EQ(bundle.localizations(), (QStringList{"de", "empty", "en", "fr"}));

  EXPECT_FALSE(Bundle().isValid());
  EXPECT_FALSE(Bundle(path("nowhere")).isValid());
  // A bundle whose folder is missing still answers a lookup, with the key itself.
  EXPECT_EQ(Bundle(path("nowhere")).localizedString("Report"), "Report");
}

TEST_F(BundleTest, LanguageBundlesAcceptOnlyPlainExistingNames) {
  const Bundle bundle(m_dir.path());
  const std::optional<Bundle> fr = bundle.languageBundle("fr");
  ASSERT_TRUE(fr.has_value());
  EXPECT_EQ(fr->bundlePath(), path("fr.lproj"));
  // Each bad name yields no language bundle, and languageBundleOrSelf then falls back to en.lproj
  // rather than the bundle itself.
  for (const QString& bad :
       {QString(), QString(""), QString("."), QString(".."), QString("xx"), QString("../fr"),
        QString("fr/"), QString("a\\b"), QString("fr.lproj/../fr")}) {
    EXPECT_FALSE(bundle.languageBundle(bad).has_value()) << bad.toStdString();
    EXPECT_EQ(bundle.languageBundleOrSelf(bad).bundlePath(), path("en.lproj"));
  }
  EXPECT_EQ(bundle.languageBundleOrSelf("fr").bundlePath(), path("fr.lproj"));
}

TEST_F(BundleTest, LocalizedStringsFallBackAsDocumented) {
  const Bundle bundle(m_dir.path());
  const Bundle fr = *bundle.languageBundle("fr");
  EXPECT_EQ(fr.localizedString("Report"), "Compte rendu");
  // The third argument names the table, so "Other" reads fr.lproj/Other.strings instead of
  // Localizable.strings.
  EXPECT_EQ(fr.localizedString("Report", {}, "Other"), "Rapport");
  // A language folder does not reach into the development language.
  EXPECT_EQ(fr.localizedString("Only English"), "Only English");
  EXPECT_EQ(fr.localizedString("Only English", "given"), "given");
  EXPECT_FALSE(fr.hasLocalizedString("Only English"));
  // The bundle itself: its own table, then "en".
  EXPECT_EQ(bundle.localizedString("Top"), "Top level");
  EXPECT_EQ(bundle.localizedString("Only English"), "English text");
  EXPECT_EQ(bundle.localizedString("Missing"), "Missing");
  // An empty entry is an entry.
  const Bundle en = *bundle.languageBundle("en");
  EXPECT_TRUE(en.hasLocalizedString("Empty"));
  EXPECT_EQ(en.localizedString("Empty", "fallback"), "");
  // A broken table reads as empty rather than failing the lookup.
  EXPECT_EQ(bundle.languageBundle("de")->localizedString("Report"), "Report");
  EXPECT_EQ(bundle.languageBundle("empty")->localizedString("Report"), "Report");
}

// A bundle's own lookup is in the user's language wherever it has the text, for every caller;
// what that language lacks comes from the bundle's own table, then from English.
TEST_F(BundleTest, LocalizedStringsAreInTheUsersLanguage) {
  const Bundle bundle(m_dir.path());
  // The folder is written after the bundle is built, yet fr_CA is expected as the user's language,
  // so the bundle must see it at lookup time.
  writeFile(path("fr_CA.lproj/Localizable.strings"), "\"Report\" = \"Rapport (CA)\";");
  const QLocale previous;
  const struct {
    QLocale::Language language;
    QLocale::Territory territory;
    const char* folder;
    const char* report;
  } cases[] = {
      {QLocale::French, QLocale::France, "fr", "Compte rendu"},
      {QLocale::French, QLocale::Canada, "fr_CA", "Rapport (CA)"},
      {QLocale::English, QLocale::UnitedStates, "en", "Report"},
      {QLocale::Japanese, QLocale::Japan, "", "Report"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    // Changes the process-wide default locale, which is what userLanguage follows. It is restored
    // after the loop.
    QLocale::setDefault(QLocale(c.language, c.territory));
    EXPECT_EQ(bundle.userLanguage(), QString::fromLatin1(c.folder));
    EXPECT_EQ(bundle.localizedString("Report"), QString::fromUtf8(c.report));
    EXPECT_EQ(bundle.localizedString("Top"), "Top level");
    EXPECT_EQ(bundle.localizedString("Only English"), "English text");
    EXPECT_EQ(bundle.localizedString("Missing", "given"), "given");
    // A text asked for in a language comes in it, else in English, never in the user's.
    EXPECT_EQ(bundle.languageBundle("en")->localizedString("Report"), "Report");
    EXPECT_EQ(bundle.languageBundleOrSelf("it").localizedString("Report"), "Report");
  }
  QLocale::setDefault(previous);
}

TEST_F(BundleTest, TablesAreReadAgainOnlyWhenTheFileChanges) {
  const Bundle bundle(m_dir.path());
  EXPECT_EQ(bundle.languageBundle("fr")->localizedString("Report"), "Compte rendu");
  // The same bundle object must return the new text, so a table read earlier cannot hide the
  // rewritten file.
  writeFile(path("fr.lproj/Localizable.strings"), "\"Report\" = \"Un autre texte\";");
  EXPECT_EQ(bundle.languageBundle("fr")->localizedString("Report"), "Un autre texte");
}

TEST_F(BundleTest, ConcurrentLookupsAgree) {
  const Bundle bundle(m_dir.path());
  std::vector<QThread*> threads;
  std::atomic<int> wrong{0};
  // Eight threads each make 200 lookups, alternating fr and en and reading the English fallback.
  // Every wrong answer is counted in the atomic.
  for (int t = 0; t < 8; ++t) {
    threads.push_back(QThread::create([&] {
      for (int i = 0; i < 200; ++i) {
        if (bundle.languageBundleOrSelf(i % 2 ? "fr" : "en").localizedString("Report") !=
            (i % 2 ? "Compte rendu" : "Report")) {
          ++wrong;
        }
        if (bundle.localizedString("Only English") != "English text") ++wrong;
      }
    }));
    threads.back()->start();
  }
  for (QThread* thread : threads) {
    thread->wait();
    // A thread from QThread::create has no parent, so it is deleted here, only after wait has
    // returned.
    delete thread;
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(BundleTest, MainBundleIsSetOnce) {
  const Bundle bundle(m_dir.path());
  // Keeps the current main bundle so it can be set back, and later tests see it unchanged.
  const Bundle previous = Bundle::main();
  Bundle::setMain(bundle);
  EXPECT_EQ(Bundle::main().bundlePath(), bundle.bundlePath());
  Bundle::setMain(previous);
}
