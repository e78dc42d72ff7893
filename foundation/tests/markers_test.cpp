/*
 * Tests how localization markers in text are replaced with translations from a bundle's
 * per-language strings files. The fixture builds a temporary main bundle holding the shipped
 * marker pattern and English and French strings, plus a plug-in folder with English and German
 * strings. It also captures log lines and points user defaults at a temporary file. The tests
 * cover the pattern itself, falling back to English, escaping, a "JS:" prefix, French spacing,
 * dropping caches when the main bundle changes, broken patterns that must leave text untouched and
 * log once, and concurrent callers.
 */
#include "foundation/Bundle.h"
#include "foundation/LocalizedMarkers.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <vector>

#include "foundation/testing/TestFiles.h"

using namespace n2;

namespace {

using n2::testing::writeFile;

// Reads the pattern from the source tree, so the fixture's bundle and the pattern test both use
// the file as shipped. A failed open is recorded as a test failure and yields an empty array.
QByteArray shippedPattern() {
  QFile file(CORVIA_SOURCE_DIR "/foundation/resources/RegExPattern.txt");
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

// A main bundle with the shipped marker pattern, and a plug-in bundle of its own.
class MarkersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // English is the default locale, so a call without a language does not follow the machine's
    // locale.
    QLocale::setDefault(QLocale(QLocale::English));
    // The previous main bundle and log sink are saved before they are replaced, so TearDown can
    // restore them for later tests.
    m_previousMain = Bundle::main();
    m_previousSink = setLogSink([this](const QString& line) { m_log << line; });
    writeFile(main("RegExPattern.txt"), shippedPattern());
    // The strings-file escapes give Quote a real apostrophe, double quotes and a CR LF. Empty has
    // an empty value, and Numbered uses positional format specifiers.
    writeFile(main("en.lproj/Localizable.strings"),
              "\"Hello\" = \"Hello\";\n"
              "\"Quote\" = \"It's \\\"here\\\"\\r\\nnext\";\n"
              "\"Empty\" = \"\";\n"
              "\"Numbered\" = \"%2$@ of %1$@, %3$d and %4$d; %X: done\";\n");
    writeFile(main("fr.lproj/Localizable.strings"), "\"Hello\" = \"Bonjour\";");
    writeFile(plugin("en.lproj/Localizable.strings"), "\"Hello\" = \"Hi from the plug-in\";");
    writeFile(plugin("de.lproj/Localizable.strings"), "\"Hello\" = \"Hallo\";");
    // The bundle is installed only after its files exist.
    Bundle::setMain(Bundle(main("")));
    UserDefaults::setStandardStorageForTesting(m_dir.filePath("defaults.ini"));
  }
  void TearDown() override {
    // Restores what SetUp replaced, so state does not leak into other tests.
    Bundle::setMain(m_previousMain);
    setLogSink(m_previousSink);
  }
  // main("") and plugin("") give the bundle roots themselves.
  QString main(const QString& relative) const { return m_dir.filePath("main/" + relative); }
  QString plugin(const QString& relative) const { return m_dir.filePath("plugin/" + relative); }

  // Removed with everything in it when the fixture is destroyed.
  QTemporaryDir m_dir;
  Bundle m_previousMain;
  LogSink m_previousSink;
  // Every line logged during a test, in order.
  QStringList m_log;
};

}  // namespace

TEST_F(MarkersTest, ShippedPatternIsOneLineWithTheKeyInGroupOne) {
  // trimmed() drops the file's trailing newline; any newline left inside would mean the pattern
  // spans lines.
  const QByteArray pattern = shippedPattern().trimmed();
  EXPECT_FALSE(pattern.contains('\n'));
  const QRegularExpression re(QString::fromUtf8(pattern));
  ASSERT_TRUE(re.isValid());
  // The key in group 1 may hold commas and double quotes.
  const auto match = re.match("a {{L10N:Some key, with \"quotes\"}} b");
  ASSERT_TRUE(match.hasMatch());
  EXPECT_EQ(match.captured(1), "Some key, with \"quotes\"");
  // Nothing that a page's markup, style or script holds reads as a marker.
  const QString page =
      "<style>a{{color:red}}</style><script>if (a) {{ b: 1 }} var o = {L10N: 1};</script>"
      "<p>{{L10N</p><<KEY>>";
  // Covers CSS rules, object literals with "L10N:" and an unclosed marker.
  EXPECT_FALSE(re.match(page).hasMatch());
}

// In the third case Quote has no French entry, so it resolves to its key rather than to English. A
// key with an empty value also falls back to the key, while an empty key resolves to nothing. With
// escape false, a "JS:" just before a marker is dropped and only that marker is escaped. With
// escape true, the prefix stays as text. In Numbered, the "%n$" specifiers lose their positions
// ("%2$@" becomes "%@"), and the expected text loses the space after "%X:".
TEST_F(MarkersTest, ResolvesMarkersInALanguage) {
  struct Case {
    QString text, language;
    bool escape;
    QString expected;
  };
  const Case cases[] = {
      {"no markers at all", "fr", true, "no markers at all"},
      {"<b>{{L10N:Hello}}</b>", "fr", true, "<b>Bonjour</b>"},
      {"{{L10N:Hello}}{{L10N:Hello}}|{{L10N:Quote}}", "fr", false, "BonjourBonjour|Quote"},
      {"{{L10N:Hello}}", "xx", true, "Hello"},     // unknown language: "en"
      {"{{L10N:Hello}}", "../fr", true, "Hello"},  // unsafe name: "en"
      {"{{L10N:Missing key}}", "en", true, "Missing key"},
      {"{{L10N:Don't}}", "en", true, "Don\\'t"},  // a missing key is escaped like any text
      {"{{L10N:Empty}}", "en", true, "Empty"},
      {"{{L10N:}}", "en", true, ""},
      {"\"{{L10N:Quote}}\"", "en", true, "\"It\\'s \\\"here\\\"\\r\\nnext\""},
      {"{{L10N:Quote}}", "en", false, "It's \"here\"\r\nnext"},
      {"JS:{{L10N:Quote}} {{L10N:Quote}}", "en", false,
       "It\\'s \\\"here\\\"\\r\\nnext It's \"here\"\r\nnext"},
      {"x='JS:{{L10N:Quote}}'", "en", false, "x='It\\'s \\\"here\\\"\\r\\nnext'"},
      {"JS:{{L10N:Hello}}", "en", true, "JS:Hello"},
      {"S:{{L10N:Hello}}", "en", false, "S:Hello"},
      {"JS:{{L10N:Missing}}", "en", false, "Missing"},
      {"{{L10N:Numbered}}", "en", true, "%@ of %@, %d and %d; %X:done"},
      {"{{L10N:Hello}\n}}", "en", true, "{{L10N:Hello}\n}}"},  // a marker stays on one line
  };
  for (const Case& c : cases) {
    // The message names the text and language of a failing case.
    EXPECT_EQ(resolveNSLocalizedStringsForLanguage(c.text, c.language, nullptr, c.escape),
              c.expected)
        << c.text.toStdString() << " / " << c.language.toStdString();
  }
  // Missing keys, unknown languages and unsafe names are ordinary outcomes that log nothing.
  EXPECT_TRUE(m_log.isEmpty()) << m_log.join('\n').toStdString();
}

// A French report sets its texts as French typesetting does: a no-break space before a colon
// the template puts after a marker, and in the translations themselves; English stays as written.
TEST_F(MarkersTest, FrenchTextsTakeFrenchSpacing) {
  // Replaces the fixture's strings files for this test only.
  writeFile(main("fr.lproj/Localizable.strings"),
            "\"Report date\" = \"Date du compte rendu\";\n"
            "\"Odds\" = \"4A : faible ; 4B : > 2 %\";\n");
  writeFile(main("en.lproj/Localizable.strings"),
            "\"Report date\" = \"Report date\";\n\"Odds\" = \"4A: low; 4B: > 2%\";\n");
  // U+00A0, the no-break space.
  const QString nbsp(QChar(0x00A0));
  const struct {
    const char* language;
    QString text, resolved;
  } cases[] = {
      {"fr", "<p>{{L10N:Report date}}: 5 mars</p>",
       "<p>Date du compte rendu" + nbsp + ": 5 mars</p>"},
      {"fr", "{{L10N:Odds}}",
       "4A" + nbsp + ": faible" + nbsp + "; 4B" + nbsp + ": > 2" + nbsp + "%"},
      {"fr", "{{L10N:Report date}} : x", "Date du compte rendu : x"},
      {"en", "<p>{{L10N:Report date}}: March 5</p>", "<p>Report date: March 5</p>"},
      {"en", "{{L10N:Odds}}", "4A: low; 4B: > 2%"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(
        resolveNSLocalizedStringsForLanguage(c.text, c.language, nullptr, false).toStdString(),
        c.resolved.toStdString())
        << c.text.toStdString();
}

TEST_F(MarkersTest, ShorterFormsAndTheUsersLanguage) {
  const Bundle pluginBundle(plugin(""));
  // The short form escapes by default, as the backslashes show.
  EXPECT_EQ(resolveNSLocalizedStringsForLanguage("'{{L10N:Quote}}'", "en"),
            "'It\\'s \\\"here\\\"\\r\\nnext'");
  EXPECT_EQ(resolveNSLocalizedStringsForLanguage("{{L10N:Hello}}", "de", &pluginBundle), "Hallo");
  EXPECT_EQ(resolveNSLocalizedStringsForLanguage("{{L10N:Hello}}", "fr", &pluginBundle),
            "Hi from the plug-in");
  // The pattern always comes from the main bundle, the texts from the bundle given.
  EXPECT_EQ(resolveNSLocalizedStringsForLanguage("{{L10N:Quote}}", "de", &pluginBundle), "Quote");

  // No language: the first preferred language of the user.
  QLocale::setDefault(QLocale(QLocale::French, QLocale::Canada));
  // The Canadian French locale picks the "fr" folder.
  EXPECT_EQ(resolveNSLocalizedStringsForLanguage("{{L10N:Hello}}", ""), "Bonjour");
  QLocale::setDefault(QLocale(QLocale::German));  // no such folder: "en"
  EXPECT_EQ(resolveNSLocalizedStringsForLanguage("{{L10N:Hello}}", QString()), "Hello");
  QLocale::setDefault(QLocale(QLocale::English));
  // resolveNSLocalizedStrings and localizedForWebPortal take their language from the
  // "webPortalLanguage" default.
  UserDefaults::standard().setValue("webPortalLanguage", "fr");
  EXPECT_EQ(resolveNSLocalizedStrings("{{L10N:Hello}}"), "Bonjour");
  // The flag works as in resolveNSLocalizedStringsForLanguage: false drops the "JS:" prefix, and
  // true keeps it as text.
  EXPECT_EQ(resolveNSLocalizedStringsEscapeQuotationMarks("JS:{{L10N:Hello}}", false), "Bonjour");
  EXPECT_EQ(resolveNSLocalizedStringsEscapeQuotationMarks("JS:{{L10N:Hello}}", true), "JS:Bonjour");
  EXPECT_EQ(localizedForWebPortal("Hello"), "Bonjour");
  UserDefaults::standard().removeObjectForKey("webPortalLanguage");
  EXPECT_EQ(localizedForWebPortal("Hello"), "");
}

TEST_F(MarkersTest, SingleStrings) {
  EXPECT_EQ(localizedForLanguage("Hello", "fr"), "Bonjour");
  EXPECT_EQ(localizedForLanguage("Hello", ""), "");
  // A missing key comes back as the key. An unknown language uses English, with no escaping.
  EXPECT_EQ(localizedForLanguage("Not there", "fr"), "Not there");
  EXPECT_EQ(localizedForLanguage("Quote", "xx"), "It's \"here\"\r\nnext");  // via "en"
  // Without any language folder there is nothing to translate with.
  QTemporaryDir bare;
  // The bare temporary folder has no pattern and no language folders.
  Bundle::setMain(Bundle(bare.path()));
  EXPECT_EQ(localizedForLanguage("Hello", "fr"), "");
}

TEST_F(MarkersTest, NewMainBundleIsNotAnsweredFromTheOldOnesCache) {
  // These calls fill whatever caches the first bundle leaves behind.
  EXPECT_EQ(resolveNSLocalizedStringsForLanguage("{{L10N:Hello}}", "fr"), "Bonjour");
  EXPECT_EQ(localizedForLanguage("Hello", "fr"), "Bonjour");
  QTemporaryDir other;
  writeFile(other.filePath("RegExPattern.txt"), shippedPattern());
  writeFile(other.filePath("fr.lproj/Localizable.strings"), "\"Hello\" = \"Salut\";");
  // The new bundle says "Salut" for the same key and language, so a cached "Bonjour" would show
  // here.
  Bundle::setMain(Bundle(other.path()));
  EXPECT_EQ(resolveNSLocalizedStringsForLanguage("{{L10N:Hello}}", "fr"), "Salut");
  EXPECT_EQ(localizedForLanguage("Hello", "fr"), "Salut");
}

TEST_F(MarkersTest, BrokenPatternsLeaveTheTextAndLogOnce) {
  const QString text = "keep {{L10N:Hello}} as is";
  // With no pattern file, the text comes back unchanged and one line is logged, naming the
  // exception and the pattern file.
  QFile::remove(main("RegExPattern.txt"));
  EXPECT_EQ(resolveNSLocalizedStringsForLanguage(text, "fr"), text);
  ASSERT_EQ(m_log.size(), 1);
  EXPECT_TRUE(m_log[0].startsWith("NSInvalidArgumentException (in ")) << m_log[0].toStdString();
  EXPECT_TRUE(m_log[0].contains("RegExPattern")) << m_log[0].toStdString();

  // A pattern that does not compile adds one more log line.
  writeFile(main("RegExPattern.txt"), "([unclosed");
  EXPECT_EQ(resolveNSLocalizedStringsForLanguage(text, "fr"), text);
  EXPECT_EQ(m_log.size(), 2);

  // A pattern without a group marks nothing; an empty one finds nothing.
  writeFile(main("RegExPattern.txt"), "\\{\\{L10N:[^}]*\\}\\}");
  EXPECT_EQ(resolveNSLocalizedStringsForLanguage(text, "fr"), text);
  writeFile(main("RegExPattern.txt"), "\n");
  EXPECT_EQ(resolveNSLocalizedStringsForLanguage(text, "fr"), text);
  // A group that took no part in the match marks nothing either.
  writeFile(main("RegExPattern.txt"), "\\{\\{L10N:(?:(x)|Hello)\\}\\}");
  EXPECT_EQ(resolveNSLocalizedStringsForLanguage(text, "fr"), text);
  EXPECT_EQ(m_log.size(), 2);
}

TEST_F(MarkersTest, APrefixInsideTheEarlierMarkerIsNotTaken) {
  // With a pattern whose markers may end in "JS:", growing a later marker backwards would eat
  // into the earlier one.
  writeFile(main("RegExPattern.txt"), "<([A-Za-z:]*)>");
  // "<JS:>" is a marker whose key is "JS:", which resolves to itself. The "JS:" before "<Hello>"
  // lies inside that marker, so it is not taken as a prefix, and both pieces are output. In the
  // second call, the "JS:" follows "<x>" and is taken as a prefix and dropped.
  EXPECT_EQ(resolveNSLocalizedStringsForLanguage("<JS:><Hello>", "fr", nullptr, false),
            "JS:Bonjour");
  EXPECT_EQ(resolveNSLocalizedStringsForLanguage("<x>JS:<Hello>", "fr", nullptr, false),
            "xBonjour");
}

TEST_F(MarkersTest, ConcurrentCallersShareTheCaches) {
  std::vector<QThread*> threads;
  // Incremented from every thread, so it is atomic.
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.push_back(QThread::create([&, t] {
      // Threads cycle through fr, en and xx, and "xx" falls back to English, hence "Hello" for two
      // thirds of them.
      const QString language = QStringList{"fr", "en", "xx"}[t % 3];
      const QString expected = t % 3 == 0 ? "Bonjour" : "Hello";
      for (int i = 0; i < 100; ++i) {
        if (resolveNSLocalizedStringsForLanguage("{{L10N:Hello}}", language) != expected) ++wrong;
        if (localizedForLanguage("Hello", language) != expected) ++wrong;
      }
    }));
    threads.back()->start();
  }
  for (QThread* thread : threads) {
    // Each thread is joined before it is deleted; wrong is read only after all have finished.
    thread->wait();
    delete thread;
  }
  EXPECT_EQ(wrong, 0);
}
