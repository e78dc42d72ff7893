#include "app/RtfReader.h"

#include <QFile>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <array>
#include <vector>

namespace quillon {
namespace {

// Windows code page 1252: the bytes 0x80-0x9F; the others are Latin-1.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only bytes 0x80 to 0x9F go through the table, with 0x85 reading kCp1252High[5]; every other byte
// maps to the same code point, so 0xE9 gives U+00E9.
QChar fromCp1252(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return QChar(kCp1252High[byte - 0x80]);
  return QChar(byte);
}

// Destinations whose text is not part of the document even without \*.
bool isSkippedDestination(const QByteArray& word) {
  static const char* const kSkipped[] = {
      "fonttbl",  "colortbl",  "stylesheet",        "info",      "pict",
      "object",   "header",    "headerl",           "headerr",   "headerf",
      "footer",   "footerl",   "footerr",           "footerf",   "footnote",
      "fldinst",  "listtable", "listoverridetable", "revtbl",    "rsidtbl",
      "xmlnstbl", "filetbl",   "themedata",         "datastore", "generator"};
  for (const char* name : kSkipped)
    if (word == name) return true;
  return false;
}

// Holds one group's formatting and visibility; each { starts from a copy of the enclosing group's.
struct GroupState {
  bool bold = false;
  bool italic = false;
  bool skip = false;   // the group's text is not shown
  bool table = false;  // inside a table row: its text is not shown
  int uc = 1;          // fallback characters after \uN
};

class Reader {
 public:
  Reader(const QByteArray& rtf, QTextDocument* document, const RtfLimits& limits)
      : m_in(rtf), m_cursor(document), m_limits(limits) {}

  // Whitespace before {\rtf is allowed. Reading ends at the } that closes the outermost group, so
  // later bytes are ignored, and a file that ends with groups open keeps what was read. It fails
  // only for a missing {\rtf or for nesting deeper than maxGroupDepth.
  bool read(QString* error) {
    qsizetype start = 0;
    while (start < m_in.size() && isSpace(m_in[start])) ++start;
    if (m_in.mid(start, 5) != "{\\rtf") return fail(error, QStringLiteral("not an RTF document"));
    m_pos = start;
    while (m_pos < m_in.size()) {
      const char c = m_in[m_pos++];
      if (c == '{') {
        endFallback();
        if (int(m_stack.size()) >= m_limits.maxGroupDepth)
          return fail(error,
                      QStringLiteral("groups nested deeper than %1").arg(m_limits.maxGroupDepth));
        // The outermost group starts from the defaults: not bold, not italic, shown, and uc 1.
        m_stack.push_back(m_stack.empty() ? GroupState{} : m_stack.back());
      } else if (c == '}') {
        endFallback();
        if (m_stack.empty()) break;  // text after the document's own group is not read
        m_stack.pop_back();
        if (m_stack.empty()) break;
      } else if (c == '\\') {
        controlWord();
      } else if (c == '\r' || c == '\n') {
        // Line ends in the source mean nothing.
      } else if (c == '\t') {
        text(QChar('\t'));
      } else if (static_cast<unsigned char>(c) >= 0x20) {
        text(fromCp1252(static_cast<unsigned char>(c)));
      }
    }
    flush();
    // A closing \par leaves an empty last paragraph.
    if (m_cursor.block().text().isEmpty() && m_cursor.blockNumber() > 0)
      m_cursor.deletePreviousChar();
    return true;
  }

 private:
  static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  // Clears whatever was already inserted, so a failure always leaves the document empty.
  bool fail(QString* error, const QString& why) {
    m_cursor.document()->clear();
    if (error) *error = why;
    return false;
  }

  GroupState& state() {
    // Text before the first group (after "{\rtf" is found there is always one) is harmless.
    if (m_stack.empty()) m_stack.push_back(GroupState{});
    return m_stack.back();
  }

  // Text is shown only when neither a skipped destination nor a table row has marked the group;
  // nested groups inherit both marks.
  bool shown() { return !state().skip && !state().table; }

  void endFallback() { m_fallback = 0; }

  // One character of the document (or of a \uN fallback, which is dropped).
  void text(QChar ch) {
    if (m_fallback > 0) {
      --m_fallback;
      return;
    }
    if (!shown()) return;
    QTextCharFormat format;
    format.setFontWeight(state().bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(state().italic);
    // A format change ends the current run, so for "a\b b" the run "a" is inserted with normal
    // weight before the bold "b" begins.
    if (!m_run.isEmpty() && format != m_runFormat) flush();
    m_runFormat = format;
    m_run.append(ch);
  }

  void flush() {
    if (m_run.isEmpty()) return;
    m_cursor.insertText(m_run, m_runFormat);
    m_run.clear();
  }

  void paragraph() {
    m_fallback = 0;
    if (!shown()) return;
    flush();
    m_cursor.insertBlock();
  }

  void controlWord() {
    if (m_pos >= m_in.size()) return;
    const char first = m_in[m_pos];
    if (!isLetter(first)) {
      ++m_pos;
      controlSymbol(first);
      return;
    }
    const qsizetype wordStart = m_pos;
    while (m_pos < m_in.size() && isLetter(m_in[m_pos]) && m_pos - wordStart < 32) ++m_pos;
    const QByteArray word = m_in.mid(wordStart, m_pos - wordStart);
    while (m_pos < m_in.size() && isLetter(m_in[m_pos])) ++m_pos;  // an overlong word's rest

    bool hasParameter = false;
    bool negative = false;
    qint64 parameter = 0;
    if (m_pos < m_in.size() && m_in[m_pos] == '-' && m_pos + 1 < m_in.size() &&
        isDigit(m_in[m_pos + 1])) {
      negative = true;
      ++m_pos;
    }
    for (int digits = 0; m_pos < m_in.size() && isDigit(m_in[m_pos]); ++m_pos, ++digits) {
      hasParameter = true;
      if (digits < 10) parameter = parameter * 10 + (m_in[m_pos] - '0');
    }
    if (negative) parameter = -parameter;
    // Only one space is consumed; a second space is text.
    if (m_pos < m_in.size() && m_in[m_pos] == ' ') ++m_pos;  // the delimiter belongs to the word

    apply(word, hasParameter, parameter);
  }

  void apply(const QByteArray& word, bool hasParameter, qint64 parameter) {
    // \binN skips N bytes, stopping at the end of the input; a missing or negative N skips
    // nothing.
    if (word == "bin") {
      // Binary data of the given length follows; it is never text.
      const qint64 length = hasParameter && parameter > 0 ? parameter : 0;
      m_pos += qsizetype(std::min<qint64>(length, m_in.size() - m_pos));
      return;
    }
    if (word == "u") {
      if (m_fallback > 0) {
        --m_fallback;
        return;
      }
      qint64 code = parameter;
      if (code < 0) code += 65536;
      if (code >= 0 && code <= 0xFFFF && code != 0 && shown()) text(QChar(char16_t(code)));
      m_fallback = std::max(0, state().uc);
      return;
    }
    if (m_fallback > 0) {
      // Inside a fallback every control word counts as one character.
      --m_fallback;
      return;
    }
    GroupState& s = state();
    // A word with no parameter or a nonzero one turns a flag on: \b and \b1 set bold, and \b0
    // clears it.
    const bool on = !hasParameter || parameter != 0;
    if (word == "par") {
      paragraph();
    } else if (word == "line") {
      text(QChar(QChar::LineSeparator));
    } else if (word == "tab") {
      text(QChar('\t'));
    } else if (word == "b") {
      s.bold = on;
    } else if (word == "i") {
      s.italic = on;
    } else if (word == "plain") {
      s.bold = s.italic = false;
    } else if (word == "uc") {
      s.uc = int(std::clamp<qint64>(parameter, 0, 10));
    } else if (word == "trowd" || word == "intbl") {
      s.table = true;
    } else if (word == "row") {
      s.table = false;
    } else if (word == "pard") {
      s.table = false;
    } else if (word == "emdash") {
      text(QChar(0x2014));
    } else if (word == "endash") {
      text(QChar(0x2013));
    } else if (word == "bullet") {
      text(QChar(0x2022));
    } else if (word == "lquote") {
      text(QChar(0x2018));
    } else if (word == "rquote") {
      text(QChar(0x2019));
    } else if (word == "ldblquote") {
      text(QChar(0x201C));
    } else if (word == "rdblquote") {
      text(QChar(0x201D));
    } else if (isSkippedDestination(word)) {
      s.skip = true;
    }
  }

  void controlSymbol(char symbol) {
    switch (symbol) {
      case '\'': {
        // When two valid hex digits do not follow, the symbol adds nothing and those bytes are
        // read as ordinary text.
        const QByteArray hex = m_in.mid(m_pos, 2);
        bool ok = false;
        const int value = hex.size() == 2 ? hex.toInt(&ok, 16) : 0;
        if (ok) {
          m_pos += 2;
          text(fromCp1252(static_cast<unsigned char>(value)));
        }
        return;
      }
      case '*':
        // \* marks the whole current group as skipped, whatever destination follows, and the
        // groups nested inside it inherit the mark.
        state().skip = true;
        return;
      case '\\':
      case '{':
      case '}':
        text(QChar(symbol));
        return;
      case '~':
        text(QChar(0x00A0));
        return;
      case '_':
        text(QChar(0x2011));
        return;
      case '-':
        if (m_fallback > 0) --m_fallback;  // an optional hyphen shows nothing
        return;
      case '\r':
      case '\n':
        paragraph();
        return;
      default:
        if (m_fallback > 0) --m_fallback;
        return;
    }
  }

  // m_in refers to the caller's bytes, so the Reader must not outlive them.
  const QByteArray& m_in;
  qsizetype m_pos = 0;
  QTextCursor m_cursor;
  RtfLimits m_limits;
  std::vector<GroupState> m_stack;
  int m_fallback = 0;
  QString m_run;
  QTextCharFormat m_runFormat;
};

}  // namespace

bool readRtf(const QByteArray& rtf, QTextDocument* document, QString* error,
             const RtfLimits& limits) {
  document->clear();
  // The size is checked before any parsing; the document was already cleared, so it stays empty.
  if (rtf.size() > limits.maxBytes) {
    if (error) *error = QStringLiteral("larger than %1 bytes").arg(limits.maxBytes);
    return false;
  }
  Reader reader(rtf, document, limits);
  return reader.read(error);
}

bool readRtfFile(const QString& path, QTextDocument* document, QString* error,
                 const RtfLimits& limits) {
  document->clear();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  // One byte more than allowed tells an oversized file without reading all of it.
  const QByteArray bytes = file.read(limits.maxBytes + 1);
  if (file.error() != QFileDevice::NoError) {
    if (error) *error = file.errorString();
    return false;
  }
  return readRtf(bytes, document, error, limits);
}

}  // namespace quillon
