// The agreement's RTF reader: text, paragraphs and character formats of the subset it reads,
// what it skips, and hostile input.
#include "app/RtfReader.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include "AppTestSupport.h"

using namespace quillon;

namespace {

// The document as text with markers: paragraphs joined by "|", bold as *…*, italic as _…_.
QString marked(const QTextDocument& document) {
  // Each paragraph is read fragment by fragment. Italic is wrapped before bold, so a run that is
  // both comes out as *_text_*, the order the cases expect. Any weight from QFont::Bold up counts
  // as bold.
  QStringList paragraphs;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    QString text;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      QString part = f.text();
      if (f.charFormat().fontItalic()) part = "_" + part + "_";
      if (f.charFormat().fontWeight() >= QFont::Bold) part = "*" + part + "*";
      text += part;
    }
    paragraphs << text;
  }
  return paragraphs.join("|");
}

// A fresh document for each call. A refusal becomes "error: " plus the reader's message, so one
// string comparison checks both what is read and what is refused.
QString read(const QByteArray& rtf) {
  QTextDocument document;
  QString error;
  if (!readRtf(rtf, &document, &error)) return "error: " + error;
  return marked(document);
}

class RtfReader : public ::testing::Test {
 protected:
  // A single QGuiApplication for the whole suite, made on the first setup. argc and argv are
  // static because Qt needs them valid for as long as the application lives.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "rtf_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
  }
};

// name is streamed with a failed expectation to tell which input broke.
struct Case {
  const char* name;
  QByteArray rtf;
  QString expected;
};

}  // namespace

TEST_F(RtfReader, ReadsTheSubset) {
  const Case cases[] = {
      {"paragraphs", R"({\rtf1\ansi First line\par Second line\par})", "First line|Second line"},
      {"source line ends mean nothing", "{\\rtf1 one\r\ntwo\\par\n}", "onetwo"},
      {"backslash before a line end is a paragraph", "{\\rtf1 a\\\nb}", "a|b"},
      {"bold and italic runs",
       R"({\rtf1 plain \b bold\b0  and \i italic\i0  \b\i both\plain  end})",
       "plain *bold* and _italic_ *_both_* end"},
      {"groups restore the format", R"({\rtf1 {\b in}out})", "*in*out"},
      {"code page 1252 bytes", R"({\rtf1\ansi\ansicpg1252 r\'e9sum\'e9 \'93q\'94 \'80})",
       QString::fromUtf8("résumé “q” €")},
      {"unicode with one fallback", R"({\rtf1 \u8220?x\u8221?})", QString::fromUtf8("“x”")},
      {"unicode fallback of two, then \\'hh", R"({\rtf1\uc2 \u233\'65\'65!})",
       QString::fromUtf8("é!")},
      {"negative unicode", R"({\rtf1 \u-3913?})", QString(QChar(0xF0B7))},
      {"fallback ends with its group", R"({\rtf1\uc3 {\u233}ab})", QString::fromUtf8("éab")},
      {"escaped symbols", R"({\rtf1 \{a\}\\b\~c\_d\-e})",
       QString::fromUtf8("{a}\\b\u00A0c\u2011de")},
      {"line break and tab", R"({\rtf1 a\line b\tab c})",
       QString("a") + QChar(QChar::LineSeparator) + "b\tc"},
      {"named punctuation", R"({\rtf1 \ldblquote a\rdblquote \endash \emdash \bullet})",
       QString::fromUtf8("“a”–—•")},
      {"ignorable destinations", R"({\rtf1 {\*\generator Writer 1;}{\*\unknown x{y}}kept})",
       "kept"},
      {"tables of the header",
       R"({\rtf1{\fonttbl{\f0 Helvetica;}}{\colortbl;\red0;}{\stylesheet{\s0 Normal;}}{\info{\title T}}text})",
       "text"},
      {"pictures, headers, footnotes", R"({\rtf1 a{\pict 89504e47}{\header H}{\footnote F}b})",
       "ab"},
      {"field result shown, instruction not",
       R"({\rtf1 {\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}}})", "link"},
      {"table rows skipped",
       R"({\rtf1 before\par\trowd\cellx1000\pard\intbl A\cell B\cell\row\pard after\par})",
       "before|after"},
      {"binary data skipped", QByteArray("{\\rtf1 a\\bin3 {{}b}"), "ab"},
      {"unknown words ignored, delimiter space eaten", R"({\rtf1\foo12 x\bar-3 y})", "xy"},
      {"truncated file read to its end", R"({\rtf1 {\b open)", "*open*"},
      {"text after the document's group is not read", R"({\rtf1 in}out)", "in"},
  };
  // EXPECT rather than ASSERT, so every case runs and reports even after one fails.
  for (const Case& c : cases) EXPECT_EQ(read(c.rtf), c.expected) << c.name;
}

TEST_F(RtfReader, RefusesWhatIsNotRtfOrTooLarge) {
  EXPECT_TRUE(read("plain text").startsWith("error: not an RTF"));
  EXPECT_TRUE(read("").startsWith("error: not an RTF"));
  // Whitespace before the opening group is accepted, and the text is read as usual.
  EXPECT_EQ(read("  \n{\\rtf1 ok}"), "ok");

  QTextDocument document;
  // The document starts with text, so isEmpty afterwards shows that a refused input also clears
  // what the document held.
  document.setPlainText("old");
  QString error;
  RtfLimits small;
  // The input below is 31 bytes, above this 16-byte limit, so it is refused by its size and the
  // message mentions "larger".
  small.maxBytes = 16;
  EXPECT_FALSE(readRtf("{\\rtf1 more than sixteen bytes}", &document, &error, small));
  EXPECT_TRUE(document.isEmpty());
  EXPECT_TRUE(error.contains("larger")) << error.toStdString();

  // Deep nesting is refused, not recursed into.
  const QByteArray deep =
      "{\\rtf1 " + QByteArray(100000, '{') + "x" + QByteArray(100000, '}') + "}";
  // 100000 nested groups must end in a refusal naming depth ("deeper"), with the document left
  // empty.
  EXPECT_FALSE(readRtf(deep, &document, &error));
  EXPECT_TRUE(document.isEmpty());
  EXPECT_TRUE(error.contains("deeper")) << error.toStdString();

  // An overlong \bin length stops at the end of the input.
  EXPECT_EQ(read("{\\rtf1 a\\bin99999999999999 xyz}"), "a");

  // A missing file is refused with a message; its text is not checked, only that one is given.
  EXPECT_FALSE(readRtfFile("/nonexistent/License.rtf", &document, &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(RtfReader, ReadsTheShippedAgreement) {
  QTextDocument document;
  QString error;
  // The real agreement from the source tree. The checks below cover a bold heading, an italic
  // opening, paragraph breaks and an accented word. They also check that no font-table name, no
  // text beyond the document's group and no stray backslash reaches the text.
  ASSERT_TRUE(
      readRtfFile(CORVIA_SOURCE_DIR "/installer/app/resources/License.rtf", &document, &error))
      << error.toStdString();
  const QString text = marked(document);
  EXPECT_TRUE(text.startsWith("*CORVIA PRIME END-USER LICENSE AGREEMENT*|"))
      << text.left(80).toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8("_Please read this agreement carefully")));
  EXPECT_TRUE(text.contains("*1. Licence*|You may install"));
  EXPECT_TRUE(text.contains(QString::fromUtf8("révision")));
  EXPECT_FALSE(text.contains("Helvetica"));
  EXPECT_FALSE(text.contains("Corvia build"));
  EXPECT_FALSE(text.contains("\\"));
}
