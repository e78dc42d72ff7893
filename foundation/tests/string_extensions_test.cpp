/*
 * Tests the n2::string helpers: size and time texts, making and cutting texts, per-language
 * typesetting, checks, digests, JSON, URL and XML escaping, texts made harmless for Qt widgets,
 * cleaning of pasted controls, web addresses and path composition. Most tests run a table of input
 * and expected output in a loop and stream the input into the failure message. Tests that lay out
 * text create a QGuiApplication if none exists and leave it for the rest of the process. One test
 * swaps the main Bundle for a temporary localisation table and puts the previous one back at its
 * end.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "foundation/Bundle.h"
#include "foundation/StringEscaping.h"
#include "foundation/StringExtensions.h"
#include "foundation/testing/LineOrder.h"
#include "foundation/testing/QStringPrinting.h"

using namespace n2::string;

namespace {

// Builds a QString from a UTF-16 literal, so expected texts with non-ASCII characters don't depend
// on how narrow literals are encoded.
QString u(const char16_t* text) {
  return QString::fromUtf16(text);
}

}  // namespace

// ---- Sizes and durations

TEST(StringSize, ThresholdsAtOneThousand) {
  // Units step by 1000, not 1024: 1000 bytes is already 1.00 KB. TB is the largest unit, so 2e15
  // bytes shows as 2000.00 TB rather than moving on.
  const struct {
    quint64 bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {999, "999 B"},
      {1000, "1.00 KB"},
      {999999, "1000.00 KB"},  // below the threshold, rounded up by the format
      {1500000, "1.50 MB"},
      {1000000000, "1.00 GB"},
      {2000000000000000ull, "2000.00 TB"},
  };
  for (const auto& c : cases) EXPECT_EQ(sizeString(c.bytes), c.text) << c.bytes;
}

TEST(StringTime, UnitsChosenByWhatIsLeft) {
  // units caps how many non-zero units are written, largest first; -1 writes all of them and 0
  // still writes the largest. Trace 90061 s: 1 day leaves 3661, 1 hour leaves 61, 1 minute leaves
  // 1 second, and 3 units drop that second. Zero units, like the minutes of 3605, are skipped
  // without using up the cap, and fractions are cut off, so 59.9 gives 59 seconds.
  const struct {
    double seconds;
    qint64 units;
    bool abbreviated;
    const char* text;
  } cases[] = {
      {3605, 2, false, "1 hour and 5 seconds"},
      {3700, 2, false, "1 hour and 1 minute"},
      {90, 3, true, "1 min, 30 sec"},
      {0.5, 1, false, "0 seconds"},
      {59.9, 1, false, "59 seconds"},
      {60, 1, false, "1 minute"},
      {86400 * 2 + 1, 2, false, "2 days and 1 second"},
      {90061, 3, false, "1 day, 1 hour and 1 minute"},
      {90061, -1, false, "1 day, 1 hour, 1 minute and 1 second"},
      {90061, 0, false, "1 day"},
      {7200, 3, false, "2 hours"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(timeString(c.seconds, c.units, c.abbreviated), c.text) << c.seconds;
  }
  // With default arguments, 61 s gives only the largest unit.
  EXPECT_EQ(timeString(61), "1 minute");
  // Non-finite input stays finite text.
  EXPECT_FALSE(timeString(std::numeric_limits<double>::quiet_NaN(), -1).isEmpty());
  EXPECT_FALSE(timeString(std::numeric_limits<double>::infinity(), -1).isEmpty());
  EXPECT_FALSE(timeString(-1e300, -1).isEmpty());
}

TEST(StringSize, UnitTextsComeFromTheMainTableWithoutBeingFormats) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkpath("en.lproj"));
  QFile table(dir.filePath("en.lproj/Localizable.strings"));
  ASSERT_TRUE(table.open(QIODevice::WriteOnly));
  // The KB entry carries %s and %n, and the expectations below require them to come out literally:
  // only the number slot is filled, and the table text never goes through printf-style formatting.
  table.write(
      "\"%llu B\" = \"%llu o\";\n"
      "\"%1.2lf KB\" = \"%s%n %1.2lf Ko\";\n"
      "\" and \" = \" et \";\n"
      "\"hour\" = \"heure\";\n");
  table.close();
  // Every ASSERT comes before setMain, so no early return can leave the temporary bundle installed
  // for later tests.
  const n2::Bundle previous = n2::Bundle::main();
  n2::Bundle::setMain(n2::Bundle(dir.path()));
  EXPECT_EQ(sizeString(12), "12 o");
  EXPECT_EQ(sizeString(1500), "%s%n 1.50 Ko");  // printf directives in a table stay text
  // Only " and " and "hour" are in the table, so "seconds" stays English: each piece is looked up
  // on its own.
  EXPECT_EQ(timeString(3605, 2), "1 heure et 5 seconds");
  n2::Bundle::setMain(previous);
}

// ---- Making texts

TEST(StringMake, RandomStringUsesTheAlphanumericAlphabet) {
  // A length of zero or below gives empty text.
  EXPECT_TRUE(randomStringWithLength(0).isEmpty());
  EXPECT_TRUE(randomStringWithLength(-3).isEmpty());
  const QString s = randomStringWithLength(500);
  ASSERT_EQ(s.size(), 500);
  // Each character must be an ASCII letter or digit; two equal 500-character draws would be
  // vanishingly unlikely, so the inequality check below is a fair test of randomness.
  for (QChar c : s) EXPECT_TRUE(c.unicode() < 128 && c.isLetterOrNumber()) << int(c.unicode());
  EXPECT_NE(s, randomStringWithLength(500));
}

TEST(StringMake, DataRepeatAndSuperscripts) {
  // Invalid UTF-8, such as a lead byte followed by '(', gives a result that tests false.
  EXPECT_EQ(stringWithData("h\xC3\xA9"), u(u"hé"));
  EXPECT_FALSE(stringWithData("\xC3("));
  EXPECT_EQ(stringByRepeatingString("ab", 3), "ababab");
  EXPECT_EQ(stringByRepeatingString("ab", 0), "");
  // Minus and digits are mapped, and characters without a superscript form, like the trailing x,
  // are dropped.
  EXPECT_EQ(superScriptOf("-0123456789x"), u(u"⁻⁰¹²³⁴⁵⁶⁷⁸⁹"));
  EXPECT_EQ(superScriptOf(""), "");
  // The number after a caret, minus included, is raised and the caret removed; a caret followed by
  // a letter stays as written.
  EXPECT_EQ(numberToSuperscript("m^2"), u(u"m²"));
  EXPECT_EQ(numberToSuperscript("10^-3 and 2^10"), u(u"10⁻³ and 2¹⁰"));
  EXPECT_EQ(numberToSuperscript("a^b"), "a^b");
  EXPECT_EQ(numberToSuperscript("plain"), "plain");
}

// ---- Cutting and searching

TEST(StringCut, Truncation) {
  const QString text = "abcdefghijklmnopqrstuvwxyz";
  // Longer text keeps a head and a tail around three dots: limit 10 gives 4 + 3 + 3, and limit 5
  // gives 2 + 3 + 1. Small limits can be exceeded, because 2 still gives a..., and 1, 0 or a
  // negative limit give only the dots.
  const struct {
    qsizetype limit;
    const char* result;
  } cases[] = {
      {26, "abcdefghijklmnopqrstuvwxyz"},
      {10, "abcd...xyz"},
      {9, "abcd...xyz"},  // an odd limit gives one character more
      {5, "ab...z"},
      {4, "a..."},
      {2, "a..."},
      {1, "..."},
      {0, "..."},
      {-7, "..."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(stringByTruncatingToLength(text, c.limit), c.result) << c.limit;
}

TEST(StringCut, AfterAndBetween) {
  // The text is split at the first separator, so later ones stay in the result; a missing or empty
  // separator gives no result.
  EXPECT_EQ(stringAfterString("key=value=x", "="), "value=x");
  EXPECT_FALSE(stringAfterString("key", "="));
  EXPECT_FALSE(stringAfterString("key", ""));
  EXPECT_EQ(stringBetweenString("a[x]b", "[", "]"), "x");
  EXPECT_FALSE(stringBetweenString("a[x", "[", "]"));
  EXPECT_FALSE(stringBetweenString("a]x[", "[", "]"));  // end before start: no result
  // Each start and end pair is collected in order, and empty contents are kept as empty strings.
  EXPECT_EQ(stringsBetweenString("a[x]b[y]", "[", "]"), QStringList({"x", "y"}));
  EXPECT_EQ(stringsBetweenString("[]", "[", "]"), QStringList({""}));
  // An end marker ahead of the first start yields no strings at all, though [x] follows it.
  EXPECT_TRUE(stringsBetweenString("]a[x]", "[", "]").isEmpty());
  EXPECT_TRUE(stringsBetweenString("abc", "", "").isEmpty());  // empty delimiters end at once
}

TEST(StringCut, PrefixSuffixTrimContains) {
  EXPECT_EQ(stringByDeletingPrefix("prefix-x", "prefix-"), "x");
  EXPECT_EQ(stringByDeletingPrefix("x", "prefix-"), "x");
  EXPECT_EQ(stringByDeletingSuffix("x.txt", ".txt"), "x");
  EXPECT_EQ(stringByDeletingSuffix("x.txt", ".doc"), "x.txt");
  // Trimming also removes U+2028, the line separator, along with ASCII blanks.
  EXPECT_EQ(stringByTrimmingStartAndEnd(u(u" \t\r\n\u2028a b\n ")), "a b");
  EXPECT_EQ(stringByTrimmingStartAndEnd(" \n "), "");
  EXPECT_TRUE(contains("Hello", "ell"));
  EXPECT_FALSE(contains("Hello", "ELL"));
  // The search is case-sensitive, and an empty needle counts as not found.
  EXPECT_FALSE(contains("Hello", ""));
}

TEST(StringCut, ChunksSplitsAndCounts) {
  // Text is cut into fixed-length chunks with a shorter last one; empty text gives an empty list,
  // but a zero length gives no result.
  EXPECT_EQ(componentsWithLength("abcdefg", 3), QStringList({"abc", "def", "g"}));
  EXPECT_EQ(componentsWithLength("", 3), QStringList());
  EXPECT_FALSE(componentsWithLength("abc", 0));
  EXPECT_EQ(countCharacters("abba"), 2);
  EXPECT_EQ(range("abc"), (n2::Range{0, 3}));

  QString head, rest;
  QChar separator;
  // The split happens at the first character from the set, and the separator found is reported;
  // without a match, head gets the whole text, separator is QChar(0) and rest is null.
  splitStringAtCharacterFromSet("key=value;x", QStringLiteral("=;"), &head, &rest, &separator);
  EXPECT_EQ(head, "key");
  EXPECT_EQ(separator, u'=');
  EXPECT_EQ(rest, "value;x");
  splitStringAtCharacterFromSet("plain", QStringLiteral("=;"), &head, &rest, &separator);
  EXPECT_EQ(head, "plain");
  EXPECT_EQ(separator, QChar(0));
  EXPECT_TRUE(rest.isNull());
  // A predicate can stand in for the set, and any out pointer may be null when that part isn't
  // wanted.
  splitStringAtCharacterFromSet(
      "a b", [](QChar c) { return c.isSpace(); }, nullptr, &rest, nullptr);
  EXPECT_EQ(rest, "b");
}

// ---- Reformatting

TEST(StringFormat, MarkedQuotedSuspendedAscii) {
  // Tab, newline and carriage return are made visible as backslash escapes.
  EXPECT_EQ(markedString("a\tb\nc\rd"), "a\\tb\\nc\\rd");
  // Quoted-printable writes each UTF-8 byte as =XX in upper-case hex, plain letters like A
  // included.
  EXPECT_EQ(quotedPrintableString("A"), "=41");
  EXPECT_EQ(quotedPrintableString(u(u"é")), "=C3=A9");
  EXPECT_EQ(quotedPrintableString(""), "");
  const struct {
    const char* in;
    const char* out;
  } dots[] = {{"Wait", "Wait..."}, {"Wait.", "Wait..."}, {"Wait....", "Wait...."},
              {"", "..."},         {"..", "..."},        {"...", "..."}};
  for (const auto& c : dots) EXPECT_EQ(suspendedString(c.in), c.out) << c.in;
  // Accents are stripped, and each character without an ASCII form becomes one ?; the emoji, two
  // UTF-16 units, gives a single ?.
  EXPECT_EQ(ASCIIString(u(u"Crème brûlée")), "Creme brulee");
  EXPECT_EQ(ASCIIString(u(u"a→b😀")), "a?b?");
}

// French sets a no-break space before its high punctuation and percent sign and inside its
// quotation marks, so that none starts a line; a placeholder is no percent sign, and other
// languages keep their text.
TEST(StringFormat, TextsSetAsTheirLanguageSetsThem) {
  const QString nbsp(QChar(0x00A0));
  const struct {
    const char* language;
    QString given, set;
  } cases[] = {
      {"fr", u(u"4A : faible ; 4B : > 2 % et « forte » !"),
       u(u"4A\u00A0: faible\u00A0; 4B\u00A0: > 2\u00A0% et «\u00A0forte\u00A0»\u00A0!")},
      {"fr_CA", u(u"Vraiment ?"), u(u"Vraiment\u00A0?")},
      {"fr", "le %@ : %d %1$@ sur 10 %", u(u"le %@\u00A0: %d %1$@ sur 10\u00A0%")},
      {"fr", "https://example.org/a:b 12:30", "https://example.org/a:b 12:30"},
      {"en", "Odds : 2 % ; fine", "Odds : 2 % ; fine"},
      {"", "a : b", "a : b"},
  };
  // In the placeholder case, %@, %d and %1$@ keep ordinary spaces, and only the final lone % gets
  // a no-break space; colons in URLs and times stay untouched. fr_CA follows fr, while en and an
  // empty language leave the text as given.
  for (const auto& c : cases)
    EXPECT_EQ(typesetForLanguage(c.given, c.language).toStdString(), c.set.toStdString())
        << c.language;
  // A no-break space goes before the colon only for French.
  EXPECT_EQ(withColon(u(u"Médecin réalisateur"), "fr"), u(u"Médecin réalisateur") + nbsp + ":");
  EXPECT_EQ(withColon("Performing Physician", "en_US"), "Performing Physician:");
  EXPECT_EQ(withColon("Arzt", "de"), "Arzt:");
}

TEST(StringFormat, PrefixedLines) {
  // Each output line ends with a newline, and a trailing newline in the input adds no empty line;
  // CR LF counts as two breaks, so an empty prefixed line appears between a and b.
  EXPECT_EQ(stringByPrefixingLinesWithString("a\nb", "> "), "> a\n> b\n");
  EXPECT_EQ(stringByPrefixingLinesWithString("a\nb\n", "> "), "> a\n> b\n");
  EXPECT_EQ(stringByPrefixingLinesWithString("a\r\nb", "> "), "> a\n> \n> b\n");
}

// ---- Checks, digests, JSON

TEST(StringCheck, Email) {
  // The host needs a dot and a top-level part of limited length: 2 letters pass, while 1 and 7
  // fail. Blanks, a trailing space, an empty local part and a second line also fail.
  const struct {
    const char* text;
    bool ok;
  } cases[] = {
      {"jo.doe+tag@example.co.uk", true},
      {"a@b.io", true},
      {"a@localhost", false},
      {"a@b.c", false},
      {"a@b.abcdefg", false},
      {"a b@c.de", false},
      {"a@c.de ", false},
      {"@c.de", false},
      {"a@c.de\nx@y.zz", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isEmail(c.text), c.ok) << c.text;
}

TEST(StringCheck, Digests) {
  // Digests come out as upper-case hexadecimal; the MD5 of empty input still has 32 characters.
  EXPECT_EQ(n2::string::md5("abc"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(sha1("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(n2::string::md5("").size(), 32);
}

TEST(StringCheck, Json) {
  // Only an object or an array is accepted at the top level; a bare number or string, trailing
  // text, a trailing comma and cut-short input give no result.
  const std::optional<QVariant> object = JSON(R"({"a": [1, 2.5, "x"], "b": {"c": null}})");
  ASSERT_TRUE(object);
  const QVariantMap map = object->toMap();
  EXPECT_EQ(map.value("a").toList().size(), 3);
  EXPECT_EQ(map.value("a").toList().at(1).toDouble(), 2.5);
  EXPECT_EQ(JSON("[1]")->toList().size(), 1);
  for (const char* bad : {"", "1", "\"text\"", "{", "[1,]", "{\"a\":1} x", "nul"}) {
    EXPECT_FALSE(JSON(bad)) << bad;
  }
  // The key is looked up in a top-level object; a missing key or an array gives no result.
  EXPECT_EQ(valueForJSONKey(R"({"k": "v"})", "k"), QVariant("v"));
  EXPECT_FALSE(valueForJSONKey(R"({"k": "v"})", "other"));
  EXPECT_FALSE(valueForJSONKey(R"(["k"])", "k"));
}

// ---- Escaping

TEST(StringEscape, PercentEncoding) {
  // Only letters, digits and - . _ ~ pass unescaped; everything else, + and / included, is
  // percent-encoded from its UTF-8 bytes.
  EXPECT_EQ(urlEncodedString("aZ09-._~"), "aZ09-._~");
  EXPECT_EQ(urlEncodedString("a b+c/d"), "a%20b%2Bc%2Fd");
  EXPECT_EQ(urlEncodedString(u(u"é")), "%C3%A9");
  // The output ends at an embedded NUL character, so only a is left.
  EXPECT_EQ(urlEncodedString(QString::fromUtf16(u"a\0b", 3)), "a");
}

TEST(StringEscape, PercentDecodingKeepsAnEncodedPlus) {
  const struct {
    const char* in;
    std::optional<QString> out;
  } cases[] = {
      {"a%2Bb", QString("a+b")},  // the encoded plus sign is data, not a blank
      {"a+b", QString("a b")},   {"%C3%A9t%C3%A9", u(u"été")}, {"100%25", QString("100%")},
      {"", QString("")},         {"%C3", std::nullopt},  // escapes that are no UTF-8
      {"%zz", std::nullopt},     {"abc%", std::nullopt},       {"abc%4", std::nullopt},
  };
  // Decoding turns + into a blank but %2B into +; malformed escapes, cut-short escapes and bytes
  // that aren't UTF-8 give no result. The loop below checks that encoding and then decoding
  // returns the text unchanged, with + and a literal % included.
  for (const auto& c : cases) EXPECT_EQ(urlDecodedString(c.in), c.out) << c.in;
  for (const QString& s : {QStringLiteral("a+b c/d?e=f&g"), u(u"naïve 100% ✓")}) {
    EXPECT_EQ(urlDecodedString(urlEncodedString(s)), s);
  }
}

TEST(StringEscape, XmlBothWays) {
  // The apostrophe is escaped as a numeric reference, the other specials as named entities.
  EXPECT_EQ(xmlEscapedString("a<b & c"), "a&lt;b &amp; c");
  EXPECT_EQ(xmlEscapedString("'\">"), "&#39;&quot;&gt;");
  EXPECT_EQ(xmlUnescapedString("a&lt;b &amp; c"), "a<b & c");
  // Unknown entities and a lone & pass through as written.
  EXPECT_EQ(xmlUnescapedString("&#39;&quot;&gt;&unknown;&"), "'\">&unknown;&");
  // Round trips hold, entity-looking text included.
  for (const char* s : {"&lt;", "&amp;lt;", "a<b>&'\"", "&&amp;"}) {
    EXPECT_EQ(xmlUnescapedString(xmlEscapedString(s)), s) << s;
  }
}

TEST(StringEscape, HtmlAndFileNames) {
  // Text is escaped, and blocks separated by blank lines become paragraphs.
  const QString html = txtToHtml("a<b>\n\nc & d");
  EXPECT_TRUE(html.contains("<p>a&lt;b&gt;</p>"));
  EXPECT_TRUE(html.contains("<p>c &amp; d</p>"));
  EXPECT_FALSE(html.contains("<b>"));
  // Path and shell-special characters are dropped, not replaced.
  EXPECT_EQ(sanitizeFileName("a/b:c?.txt"), "abc.txt");
  EXPECT_EQ(sanitizeFileName(R"(\%*|"<>x)"), "x");
}

// Texts from a file, a server or the user where Qt guesses rich text (tool tips, labels of
// automatic format): Qt takes each as plain text, the very characters it holds (with joiners that
// show nothing), and one Qt takes as plain text is left as it is. How they are drawn:
// widget_alerts_test.cpp.
TEST(StringShownInWidgets, ToolTipsReadAsTheirCharactersNeverAsMarkup) {
  const QString hostile[] = {
      "<span style=\"font-size:1pt\">REAL-4711</span>FAKE-0815",
      "/db/1.2/3.4/x.dcm: its Presentation LUT Shape \"<table><tr><td><font color=red "
      "size=7>12 OF 12 IMAGES SHOWN - ALL READ</font><!--\" is none DICOM defines\n/db/y.dcm: "
      "cut short",
      "&lt;b&gt;entities&lt;/b&gt; & <br>",
      "  <b>  two  blanks\tand a tab</b>\n\n  second paragraph  ",
      "<img src=\"file:///etc/hostname\"><a href=\"https://example.invalid\">here</a>",
      "<!DOCTYPE html><html><body>x</body></html>",
      "a < b and c > d",                           // "<" and ">" around a word Qt knows as a tag
      "\n\n  <b>after blank lines</b>\nand more",  // Qt skips blank lines before its guess
      "<?xml version=\"1.0\"?>\n<b>x</b>",
  };
  // Each input must look like rich text to Qt first, so the test shows plainAutoText changes Qt's
  // guess; removing the U+2060 word joiners must give back the exact input.
  for (const QString& text : hostile) {
    SCOPED_TRACE(text.toStdString());
    ASSERT_TRUE(Qt::mightBeRichText(text));
    const QString shown = plainAutoText(text);
    EXPECT_FALSE(Qt::mightBeRichText(shown));
    EXPECT_EQ(QString(shown).remove(QChar(0x2060)), text);
  }
  // Text Qt already reads as plain, empty text included, comes back with no joiners added.
  for (const QString& text :
       {QString("REAL-4711"), QString("a <= b and c >= d"),
        QString("first line\n<b>later lines are never guessed</b>"), QString("R&D"), QString()})
    EXPECT_EQ(plainAutoText(text), text) << text.toStdString();
}

// A name set apart, then text of the program's own: whatever direction controls the name holds
// (an override nobody closed, isolates it opens or closes itself), the text after it keeps its
// order on the line.
TEST(StringShownInWidgets, DirectionControlsInAnIsolatedTextStopAtItsEnd) {
  // argc and argv are static because QGuiApplication keeps using them for its whole lifetime.
  static int argc = 1;
  static char name[] = "string_extensions_test";
  static char* argv[] = {name, nullptr};
  if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);  // lives for the process
  const QString after = QStringLiteral(", ID 12345");
  for (const QString& name :
       {u(u"Doe\u202EJane"), u(u"Doe\u2069\u202EJane"), u(u"\u2069\u2069\u202E\u05D0"),
        u(u"Doe\u2067\u202EJane"), u(u"\u2067\u05D0\u2069\u2069\u202Ex"), u(u"\u2066a\u2069b")}) {
    SCOPED_TRACE(name.toStdString());
    // Each name tries to leak direction: an override that is never closed, stray pop-isolate
    // characters, or isolates left open.
    EXPECT_TRUE(n2::testing::runsLeftToRight(isolatedForDisplay(name) + after, after));
  }
  // What the name shows is kept, balanced isolates too.
  EXPECT_EQ(isolatedForDisplay(u(u"\u2066a\u2069b")), u(u"\u2068\u2066a\u2069b\u2069"));
  // Trace: the U+2069 that closes nothing is dropped, the opened U+2067 gets an added U+2069, and
  // the whole is wrapped in U+2068 and U+2069.
  EXPECT_EQ(isolatedForDisplay(u(u"a\u2069b\u2067c")), u(u"\u2068ab\u2067c\u2069\u2069"));
  EXPECT_EQ(isolatedForDisplay(QString()), QString());
}

TEST(StringShownInWidgets, TitleMarksAndShortcutMarksAreDoubled) {
  // Each [*], Qt's placeholder for the modified mark, is doubled so it shows literally; each & is
  // doubled so none becomes a shortcut, which turns && into &&&&.
  EXPECT_EQ(plainWindowTitle("DOE^JOHN [*] — CT [*][*]"), "DOE^JOHN [*][*] — CT [*][*][*][*]");
  EXPECT_EQ(plainWindowTitle("no mark"), "no mark");
  EXPECT_EQ(plainButtonText("Renew & pay && go"), "Renew && pay &&&& go");
  EXPECT_EQ(plainButtonText("OK"), "OK");
}

// What a paste from a web page, a word processor or a PDF can bring into a conclusion.
TEST(StringClean, PastedCharactersThatWouldPrintOutOfOrderOrAsStrayGlyphsAreLeftOut) {
  // The counts are line breaks made from vertical tab, form feed or NEL, other controls and
  // non-characters removed, and direction controls removed.
  const struct {
    const char* what;
    QString in, out;
    int lineBreaks, controls, direction;
  } cases[] = {
      {"override reversed the typed order", u(u"RTL\u202Eabc\u202C 12"), "RTLabc 12", 0, 0, 2},
      {"every embedding, override and isolate",
       u(u"a\u202Ab\u202Bc\u202Cd\u202De\u202Ef\u2066g\u2067h\u2068i\u2069j"), "abcdefghij", 0, 0,
       9},
      {"implicit marks stay", u(u"x\u200Ey\u200Fz\u061C"), u(u"x\u200Ey\u200Fz\u061C"), 0, 0, 0},
      {"neighbours of the ranges stay", u(u"\u2029\u202F\u2065\u206A"),
       u(u"\u2029\u202F\u2065\u206A"), 0, 0, 0},
      {"non-characters", u(u"p\uFFFEq\uFFFF"), "pq", 0, 2, 0},
      {"U+FFFD and U+FEFF are text", u(u"\uFFFD\uFEFF"), u(u"\uFFFD\uFEFF"), 0, 0, 0},
      {"C0 controls", QString("x") + QChar(0) + QChar(1) + QChar(0x1B) + QChar(0x1F) + "y", "xy", 0,
       4, 0},
      {"vertical tab and form feed break the line", "a\vb\fc", "a\nb\nc", 2, 0, 0},
      {"tab, line feed, carriage return stay", "t\tl\nr\r\n", "t\tl\nr\r\n", 0, 0, 0},
      {"DEL and C1 controls, NEL breaking the line", u(u"a\u007Fb\u0085c\u009B1m\u0080"), "ab\nc1m",
       1, 3, 0},
      {"other scripts and emoji stay", u(u"\u05E9\u05DC\u05D5\u05DD \u0627 \U0001F600 \u00E9"),
       u(u"\u05E9\u05DC\u05D5\u05DD \u0627 \U0001F600 \u00E9"), 0, 0, 0},
      {"all at once", u(u"\u2067\u0001A\fB\uFFFF\u2069"), "A\nB", 1, 2, 2},
      {"empty", "", "", 0, 0, 0},
  };
  // changed() must follow whether the text differs, and description() must be empty exactly when
  // nothing changed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TextCleaning cleaning;
    EXPECT_EQ(cleanedText(c.in, &cleaning), c.out);
    EXPECT_EQ(cleaning.lineBreaks, c.lineBreaks);
    EXPECT_EQ(cleaning.controls, c.controls);
    EXPECT_EQ(cleaning.directionControls, c.direction);
    EXPECT_EQ(cleaning.changed(), c.in != c.out);
    EXPECT_EQ(cleaning.description().isEmpty(), !cleaning.changed());
    // Cleaning is done once: a cleaned text stays as it is.
    EXPECT_EQ(cleanedText(c.out), c.out);
  }
  // Counts add up over texts, for one log line.
  TextCleaning total;
  // One TextCleaning passed to several calls adds up: an override from each text, the U+0002
  // control and the vertical tab.
  cleanedText(u(u"\u202Ea"), &total);
  cleanedText(u(u"b\u202C\u0002\v"), &total);
  EXPECT_EQ(total.directionControls, 2);
  EXPECT_EQ(total.controls, 1);
  EXPECT_EQ(total.lineBreaks, 1);
  EXPECT_EQ(total.description(),
            "2 direction control(s) (embedding, override, isolate), 1 other control or "
            "non-character(s) left out, 1 vertical tab, form feed or next line made a line feed");
}

// Every control up to U+009F, one by one, beside letters that must come through unchanged.
TEST(StringClean, EveryControlUpToTheC1RangeIsLeftOutOrBreaksTheLine) {
  // Tab, line feed, carriage return and printable ASCII pass; vertical tab, form feed and NEL
  // (U+0085) become a line feed; every other code point up to U+009F, DEL included, is removed.
  for (char16_t c = 0; c <= 0x9F; ++c) {
    SCOPED_TRACE(int(c));
    const QString in = QStringLiteral("a") + QChar(c) + QStringLiteral("b");
    QString expected;
    int lineBreaks = 0, controls = 0;
    if (c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0x20 && c < 0x7F)) {
      expected = in;
    } else if (c == u'\v' || c == u'\f' || c == 0x85) {
      expected = "a\nb";
      lineBreaks = 1;
    } else {
      expected = "ab";
      controls = 1;
    }
    TextCleaning cleaning;
    EXPECT_EQ(cleanedText(in, &cleaning), expected);
    EXPECT_EQ(cleaning.lineBreaks, lineBreaks);
    EXPECT_EQ(cleaning.controls, controls);
  }
  // Letters just past the C1 range, from the no-break space U+00A0 on, must pass untouched.
  const QString letters = u(u"\u00A0\u00E9\u00E4\u00FF\u0416\u65E5\u0100");
  TextCleaning cleaning;
  EXPECT_EQ(cleanedText(letters, &cleaning), letters);
  EXPECT_FALSE(cleaning.changed());
}

TEST(StringClean, EveryTextOfAStoredTreeKeysIncludedAndNothingElse) {
  const QByteArray bytes("\xE2\x80\xAE", 3);  // U+202E as bytes: data, not text
  const QVariantMap tree{
      {u(u"con\u202Eclusion"), u(u"RTL\u202Eabc\u202C")},
      {"lesions", QVariantList{QVariantMap{{"comment", u(u"\u2066x\u2069")}, {"score", 3}},
                               QVariantHash{{u(u"k\uFFFF"), 1.5}}}},
      {"names", QStringList{u(u"a\u202Ab"), "c"}},
      {"picture", bytes},
      {"flag", true},
  };
  // Maps, hashes, lists and string lists are walked, and keys are cleaned as well as string
  // values, while bytes, numbers and booleans pass. The direction count of 6 is one override in
  // the key, two in the conclusion, two isolates in the comment and one embedding in names; the
  // single control is U+FFFF in a hash key.
  TextCleaning cleaning;
  const QVariantMap out = cleanedTexts(tree, &cleaning).toMap();
  EXPECT_EQ(out.value("conclusion").toString(), "RTLabc");
  const QVariantList lesions = out.value("lesions").toList();
  ASSERT_EQ(lesions.size(), 2);
  EXPECT_EQ(lesions[0].toMap().value("comment").toString(), "x");
  EXPECT_EQ(lesions[0].toMap().value("score"), QVariant(3));
  EXPECT_EQ(lesions[1].toHash().value("k"), QVariant(1.5));
  EXPECT_EQ(out.value("names").toStringList(), (QStringList{"ab", "c"}));
  EXPECT_EQ(out.value("picture").toByteArray(), bytes);
  EXPECT_EQ(out.value("flag"), QVariant(true));
  EXPECT_EQ(cleaning.directionControls, 6);
  EXPECT_EQ(cleaning.controls, 1);
}

TEST(StringAddress, CorrectWebUrl) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"example.com", "http://example.com"},
      {"example.com/path?q=1", "http://example.com/path?q=1"},
      {"https://example.com/x", "https://example.com/x"},
      {"ftp://example.com/x", "http://example.com/x"},
      {"HTTP://example.com", "http://example.com"},
      {"example.com:8080/wado", "http://example.com:8080/wado"},
      {"http:///nohost", "http://nohost"},  // the path stands in for the missing host
      {"", "http://localhost"},
      {"http://exa mple.com", "http://localhost/wado"},
  };
  for (const auto& c : cases) EXPECT_EQ(correctWebURL(c.in), c.out) << c.in;
  EXPECT_EQ(fallbackWebAddress(), "http://localhost/wado");
}

TEST(StringAddress, ValidUrl) {
  // A URL must have an http or https scheme and a host; bare paths, hosts without a scheme, file
  // URLs and empty text fail.
  EXPECT_TRUE(validURL("http://example.com"));
  EXPECT_TRUE(validURL("https://example.com:8443/a?b#c"));
  EXPECT_FALSE(validURL("/usr/bin"));
  EXPECT_FALSE(validURL("example.com"));
  EXPECT_FALSE(validURL("file:///tmp/x"));
  EXPECT_FALSE(validURL(""));
}

TEST(StringPath, Composition) {
  const struct {
    const char* base;
    const char* relative;
    const char* result;
  } cases[] = {
      {"a/b/c", "../d", "a/d"},         {"/a/b/", "d", "/a/b/d"}, {"/a/b", "d", "/a/d"},
      {"/a/b/", "./d/", "/a/b/d/"},     {"/a/b/", "/x", "/x"},    {"a/b/", "../../..", ""},
      {"/a b/", "c%20d", "/a b/c%20d"},
  };
  // A base without a trailing slash loses its last segment (/a/b + d gives /a/d), an absolute path
  // replaces the base, climbing above the top with .. gives empty text, and percent escapes are
  // kept as written.
  for (const auto& c : cases) {
    EXPECT_EQ(stringByComposingPathWithString(c.base, c.relative), c.result)
        << c.base << " + " << c.relative;
  }
}

TEST(StringPath, SymlinksAndAliases) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile file(dir.filePath("target.txt"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // sub is never created, so resolution must collapse sub/.. against the link's own folder without
  // sub existing.
  ASSERT_TRUE(QFile::link("sub/../target.txt", dir.filePath("relative")));
  ASSERT_TRUE(QFile::link(dir.filePath("target.txt"), dir.filePath("absolute")));

  EXPECT_EQ(stringByConditionallyResolvingSymlink(dir.filePath("relative")),
            dir.filePath("target.txt"));
  EXPECT_EQ(stringByConditionallyResolvingSymlink(dir.filePath("absolute")),
            dir.filePath("target.txt"));
  // Only a link gives a result; a regular file or a missing path gives none, and a plain file
  // gives no alias result either.
  EXPECT_FALSE(stringByConditionallyResolvingSymlink(dir.filePath("target.txt")));
  EXPECT_FALSE(stringByConditionallyResolvingSymlink(dir.filePath("missing")));
  EXPECT_FALSE(stringByConditionallyResolvingAlias(dir.filePath("target.txt")));
}

TEST(StringDrawn, SizeGrowsWithTheText) {
  static int argc = 1;
  static char name[] = "string_extensions_test";
  static char* argv[] = {name, nullptr};
  if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);  // lives for the process
  QFont font;
  font.setPixelSize(12);
  const QSizeF small = sizeOfStringWithFont("ab", font);
  const QSizeF large = sizeOfStringWithFont("abababab", font);
  EXPECT_GT(small.width(), 0);
  EXPECT_GT(small.height(), 0);
  EXPECT_GT(large.width(), small.width());
  // Sizes are only compared, not fixed, so the test holds for whatever font is installed, and a
  // line break must add height.
  EXPECT_GT(sizeOfStringWithFont("a\nb", font).height(), small.height());
}
