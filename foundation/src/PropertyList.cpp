/*
 * Reads and writes XML property lists as QVariant trees. Reader walks a QXmlStreamReader token by
 * token with one recursive readValue per element, refusing anything outside the grammar it accepts
 * (entities, stray text, a second root, nesting beyond kMaxDepth) and keeping the first error with
 * its line. When given a PropertyListReading, it also records keys repeated in a dictionary, with
 * the path to each. Writer builds UTF-8 text in one buffer with tab indentation, escaping text and
 * leaving out characters XML cannot hold. PropertyList::equal compares trees across the type
 * changes a round trip can make.
 */
#include "foundation/PropertyList.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>
#include <QXmlStreamReader>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "foundation/Log.h"
#include "foundation/Numbers.h"

namespace n2 {
namespace {

// Deeper trees than this are refused rather than recursed into (hostile input must not exhaust
// the stack). Saved states nest a handful of levels.
constexpr int kMaxDepth = 512;

bool hasLoneSurrogate(const QString& text) {
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate()) {
      if (i + 1 < n && text.at(i + 1).isLowSurrogate()) {
        ++i;
        continue;
      }
      return true;
    }
    if (c.isLowSurrogate()) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Reading

class Reader {
 public:
  Reader(const QByteArray& xml, PropertyListReading* reading) : m_xml(xml), m_reading(reading) {}

  // The generic message only takes effect when no step recorded one, because fail keeps the first.
  std::optional<QVariant> read(QString* error) {
    std::optional<QVariant> result = readDocument();
    if (!result) {
      if (!xmlFailed()) fail(QStringLiteral("malformed property list"));
      *error = m_error;
    }
    return result;
  }

 private:
  // The first error wins, so the cause is reported rather than what unwinding after it produced;
  // returning false lets callers write `return fail(...)`.
  bool fail(const QString& message) {
    if (m_error.isEmpty()) {
      m_error = QStringLiteral("%1 (line %2)").arg(message, QString::number(m_xml.lineNumber()));
    }
    return false;
  }

  // Turns the XML reader's own error into our message, with the line it stopped on.
  bool xmlFailed() {
    if (m_xml.hasError()) return fail(m_xml.errorString());
    return false;
  }

  // Next token that carries structure: skips comments, processing instructions and
  // whitespace-only text. Anything else that is not an element is an error.
  QXmlStreamReader::TokenType nextStructural() {
    for (;;) {
      // Start and end tags and the end of the document reach the caller; the XML reader's Invalid
      // token is turned into our message first.
      const QXmlStreamReader::TokenType token = m_xml.readNext();
      switch (token) {
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
          continue;
        case QXmlStreamReader::Characters:
          if (m_xml.isWhitespace()) continue;
          fail(QStringLiteral("unexpected text \"%1\"").arg(m_xml.text().left(40)));
          return QXmlStreamReader::Invalid;
        case QXmlStreamReader::EntityReference:
          fail(QStringLiteral("undeclared entity &%1;").arg(m_xml.name()));
          return QXmlStreamReader::Invalid;
        case QXmlStreamReader::DTD:
          fail(QStringLiteral("misplaced document type declaration"));
          return QXmlStreamReader::Invalid;
        case QXmlStreamReader::Invalid:
          xmlFailed();
          return token;
        default:
          return token;
      }
    }
  }

  std::optional<QVariant> readDocument() {
    // Prolog: declaration, one optional DOCTYPE without entity declarations, comments.
    bool sawDoctype = false;
    for (;;) {
      const QXmlStreamReader::TokenType token = m_xml.readNext();
      if (token == QXmlStreamReader::StartDocument || token == QXmlStreamReader::Comment ||
          token == QXmlStreamReader::ProcessingInstruction) {
        continue;
      }
      if (token == QXmlStreamReader::Characters && m_xml.isWhitespace()) continue;
      if (token == QXmlStreamReader::DTD) {
        if (sawDoctype) {
          fail(QStringLiteral("second document type declaration"));
          return std::nullopt;
        }
        sawDoctype = true;
        // Entities would let a small file expand without bound and change what text means.
        if (!m_xml.entityDeclarations().isEmpty()) {
          fail(QStringLiteral("entity declarations are not allowed"));
          return std::nullopt;
        }
        continue;
      }
      if (token == QXmlStreamReader::StartElement) break;
      if (token == QXmlStreamReader::Invalid) {
        if (!xmlFailed()) fail(QStringLiteral("empty document"));
        return std::nullopt;
      }
      fail(QStringLiteral("unexpected content before the root element"));
      return std::nullopt;
    }

    // The root must be <plist>, and a version attribute, when present, must be "1.0".
    if (m_xml.name() != u"plist") {
      fail(QStringLiteral("root element is <%1>, not <plist>").arg(m_xml.name()));
      return std::nullopt;
    }
    const QXmlStreamAttributes attributes = m_xml.attributes();
    const QStringView version = attributes.value(QLatin1String("version"));
    if (!version.isEmpty() && version != u"1.0") {
      fail(QStringLiteral("unsupported property list version %1").arg(version));
      return std::nullopt;
    }

    // Exactly one value must sit inside <plist>: "<plist/>" or "<plist></plist>" fails as holding
    // no value.
    QXmlStreamReader::TokenType token = nextStructural();
    if (token != QXmlStreamReader::StartElement) {
      if (!m_xml.hasError()) fail(QStringLiteral("property list holds no value"));
      return std::nullopt;
    }
    QVariant root;
    // The root value counts as depth 1.
    if (!readValue(root, 1)) return std::nullopt;

    token = nextStructural();
    // After the root value only </plist> may come; a further start tag gets its own message, and
    // other cases already carry one.
    if (token != QXmlStreamReader::EndElement) {
      if (token == QXmlStreamReader::StartElement) {
        fail(QStringLiteral("more than one value in the property list"));
      }
      return std::nullopt;
    }
    // Nothing but comments and whitespace may follow the root element.
    for (;;) {
      token = m_xml.readNext();
      if (token == QXmlStreamReader::EndDocument) break;
      if (token == QXmlStreamReader::Comment || token == QXmlStreamReader::ProcessingInstruction ||
          (token == QXmlStreamReader::Characters && m_xml.isWhitespace())) {
        continue;
      }
      if (!xmlFailed()) fail(QStringLiteral("content after the property list"));
      return std::nullopt;
    }
    return root;
  }

  // Text content of a leaf element; the reader stands on its start tag. Nested elements,
  // entity references and malformed XML are errors.
  bool readText(QString& text) {
    // Characters can arrive in several pieces, e.g. on either side of a comment or a CDATA
    // section, so they are joined.
    text.clear();
    bool first = true;
    for (;;) {
      switch (m_xml.readNext()) {
        case QXmlStreamReader::Characters:
          if (first) {
            text = m_xml.text().toString();  // one allocation of the right size
            first = false;
          } else {
            text += m_xml.text();
          }
          break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
          break;
        case QXmlStreamReader::EndElement:
          // A UTF-16 document can smuggle in halves of surrogate pairs, which no UTF-8
          // document (ours included) can carry.
          if (hasLoneSurrogate(text))
            return fail(QStringLiteral("text with an unpaired surrogate"));
          return true;
        case QXmlStreamReader::StartElement:
          return fail(QStringLiteral("unexpected element <%1> in text").arg(m_xml.name()));
        case QXmlStreamReader::EntityReference:
          return fail(QStringLiteral("undeclared entity &%1;").arg(m_xml.name()));
        case QXmlStreamReader::Invalid:
          if (!xmlFailed()) fail(QStringLiteral("unreadable text"));
          return false;
        default:
          return fail(QStringLiteral("unexpected content in text"));
      }
    }
  }

  // The reader stands on a value's start tag; on success it stands on that value's end tag.
  bool readValue(QVariant& out, int depth) {
    // Checked before recursing, so a deep file fails with a message instead of exhausting the
    // stack.
    if (depth > kMaxDepth) return fail(QStringLiteral("values nested too deeply"));
    const QStringView name = m_xml.name();
    if (name == u"dict") return readDict(out, depth);
    if (name == u"array") return readArray(out, depth);
    if (name == u"string") {
      QString text;
      if (!readText(text)) return false;
      out = QVariant(std::move(text));
      return true;
    }
    if (name == u"integer") {
      QString text;
      if (!readText(text)) return false;
      qint64 value = 0;
      if (!parseInteger(text, value))
        return fail(QStringLiteral("bad integer \"%1\"").arg(text.left(40)));
      out = QVariant(value);
      return true;
    }
    if (name == u"real") {
      QString text;
      if (!readText(text)) return false;
      double value = 0;
      if (!parseReal(text, value))
        return fail(QStringLiteral("bad real \"%1\"").arg(text.left(40)));
      out = QVariant(value);
      return true;
    }
    if (name == u"true" || name == u"false") {
      // The element name is read before readText, which moves the reader to the end tag.
      const bool value = name == u"true";
      QString text;
      if (!readText(text)) return false;
      // Only whitespace may sit inside a boolean: "<true> </true>" reads as true.
      if (!text.trimmed().isEmpty()) return fail(QStringLiteral("boolean with content"));
      out = QVariant(value);
      return true;
    }
    if (name == u"date") {
      QString text;
      if (!readText(text)) return false;
      QDateTime value;
      if (!parseDate(text, value))
        return fail(QStringLiteral("bad date \"%1\"").arg(text.left(40)));
      out = QVariant(value);
      return true;
    }
    if (name == u"data") {
      QString text;
      if (!readText(text)) return false;
      QByteArray value;
      if (!parseData(text, value)) return fail(QStringLiteral("bad base64 data"));
      out = QVariant(value);
      return true;
    }
    return fail(QStringLiteral("unknown element <%1>").arg(name));
  }

  // Keys and values alternate; on success the reader stands on </dict>.
  bool readDict(QVariant& out, int depth) {
    QVariantMap map;
    // Per dictionary: each repeated key and where it sits in the report.
    QHash<QString, qsizetype> repeated;
    for (;;) {
      QXmlStreamReader::TokenType token = nextStructural();
      if (token == QXmlStreamReader::EndElement) break;
      if (token != QXmlStreamReader::StartElement) return false;
      if (m_xml.name() != u"key") {
        return fail(QStringLiteral("<%1> where a <key> was expected").arg(m_xml.name()));
      }
      QString key;
      if (!readText(key)) return false;
      token = nextStructural();
      // "<key>a</key></dict>" and two keys in a row both fail as a key without a value.
      if (token == QXmlStreamReader::EndElement)
        return fail(QStringLiteral("key \"%1\" without value").arg(key.left(40)));
      if (token != QXmlStreamReader::StartElement) return false;
      if (m_xml.name() == u"key")
        return fail(QStringLiteral("key \"%1\" without value").arg(key.left(40)));
      QVariant value;
      if (m_reading && map.contains(key)) {
        // Reported: the first value is kept; the later one is read (the document must still be
        // well formed) and passed over.
        noteRepeated(key, repeated);
        // While the passed-over value is read, paths stay frozen and repeats inside it go
        // unreported.
        ++m_passingOver;
        const bool read = readValue(value, depth + 1);
        --m_passingOver;
        if (!read) return false;
        continue;
      }
      // A dictionary step holds its key with position -1.
      if (tracking()) m_path.append({key, -1});
      const bool read = readValue(value, depth + 1);
      if (tracking()) m_path.removeLast();
      if (!read) return false;
      // QVariantMap::insert replaces, so here the last value wins.
      map.insert(key, value);  // unreported, a repeated key keeps its last value
    }
    out = QVariant(std::move(map));
    return true;
  }

  // Whether the path to the value being read is kept (for reporting repeated keys).
  bool tracking() const { return m_reading && m_passingOver == 0; }

  // `key` met again in the dictionary being read; `listed` holds where each key repeated in it
  // is listed in the report (-1: beyond what is listed).
  void noteRepeated(const QString& key, QHash<QString, qsizetype>& listed) {
    // Repeats met inside a value that is itself passed over are not reported.
    if (m_passingOver > 0) return;
    const auto it = listed.constFind(key);
    if (it != listed.cend()) {
      // A listed key starts at 2 on its first repeat, and a third occurrence makes it 3.
      if (*it >= 0) ++m_reading->repeatedKeys[*it].count;
      return;
    }
    // Once the report is full, each further distinct key adds one to `unlisted` and is marked -1,
    // so its own later repeats do not count it again.
    if (m_reading->repeatedKeys.size() >= PropertyListReading::kMaximumListed) {
      listed.insert(key, -1);
      ++m_reading->unlisted;
      return;
    }
    PropertyListPath path = m_path;
    path.append({key, -1});
    listed.insert(key, m_reading->repeatedKeys.size());
    m_reading->repeatedKeys.append({std::move(path), 2});
  }

  bool readArray(QVariant& out, int depth) {
    QVariantList list;
    for (;;) {
      const QXmlStreamReader::TokenType token = nextStructural();
      if (token == QXmlStreamReader::EndElement) break;
      if (token != QXmlStreamReader::StartElement) return false;
      if (m_xml.name() == u"key") return fail(QStringLiteral("<key> inside an array"));
      QVariant value;
      // An array step holds the 0-based index of the element about to be appended.
      if (tracking()) m_path.append({QString(), list.size()});
      const bool read = readValue(value, depth + 1);
      if (tracking()) m_path.removeLast();
      if (!read) return false;
      list.append(std::move(value));
    }
    out = QVariant(std::move(list));
    return true;
  }

  // Any character above 0x7e gives an empty result, which every caller refuses.
  static QByteArray asciiTrimmed(const QString& text) {
    const QString t = text.trimmed();
    for (QChar c : t) {
      if (c.unicode() > 0x7e) return {};
    }
    return t.toLatin1();
  }

  // An optional sign, an optional 0x prefix, then digits read by from_chars into an unsigned
  // magnitude; the sign is applied with range checks.
  static bool parseInteger(const QString& text, qint64& value) {
    QByteArray s = asciiTrimmed(text);
    if (s.isEmpty()) return false;
    const char* begin = s.constData();
    const char* end = begin + s.size();
    bool negative = false;
    if (*begin == '+' || *begin == '-') {
      negative = *begin == '-';
      ++begin;
    }
    int base = 10;
    // The prefix needs a digit after it: "0x" alone stays decimal and fails when from_chars stops
    // at the x.
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
      base = 16;
      begin += 2;
    }
    // A second sign, as in "+-5" or "0x-5", is refused here.
    if (begin == end || *begin == '+' || *begin == '-') return false;
    quint64 magnitude = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, magnitude, base);
    if (ec != std::errc() || ptr != end) return false;
    if (negative) {
      // "-9223372036854775808" gives a magnitude of 2^63, one past the largest qint64; it maps
      // straight to the minimum because negating it as a qint64 would overflow.
      if (magnitude > quint64(std::numeric_limits<qint64>::max()) + 1) return false;
      value = magnitude == quint64(std::numeric_limits<qint64>::max()) + 1
                  ? std::numeric_limits<qint64>::min()
                  : -qint64(magnitude);
    } else {
      // "9223372036854775808" is refused.
      if (magnitude > quint64(std::numeric_limits<qint64>::max())) return false;
      value = qint64(magnitude);
    }
    return true;
  }

  static bool parseReal(const QString& text, double& value) {
    // Lowercased, so "INF", "NaN" and "1E5" are all accepted.
    QByteArray s = asciiTrimmed(text).toLower();
    if (s.isEmpty()) return false;
    bool negative = false;
    const char* begin = s.constData();
    const char* end = begin + s.size();
    if (*begin == '+' || *begin == '-') {
      negative = *begin == '-';
      ++begin;
    }
    const QByteArray rest(begin, end - begin);
    if (rest == "inf" || rest == "infinity") {
      value = negative ? -std::numeric_limits<double>::infinity()
                       : std::numeric_limits<double>::infinity();
      return true;
    }
    if (rest == "nan") {
      value = std::numeric_limits<double>::quiet_NaN();
      return true;
    }
    if (begin == end || *begin == '+' || *begin == '-') return false;
    // Only plain decimal notation: digits, one point, an exponent.
    for (const char* p = begin; p != end; ++p) {
      const char c = *p;
      // Letters other than e are refused, so only the words tested above get past as non-digits.
      if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == '+' || c == '-')) return false;
    }
    double magnitude = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, magnitude, std::chars_format::general);
    if (ptr != end) return false;
    if (ec == std::errc::result_out_of_range) {
      // from_chars leaves the value untouched on overflow and underflow; tell them apart.
      const char* e = std::find_if(begin, end, [](char c) { return c == 'e'; });
      // "1e-400" becomes 0 and "1e400" infinity, each taking the sign given before it.
      const bool tiny = e != end && e + 1 != end && e[1] == '-';
      magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
      return false;
    }
    value = negative ? -magnitude : magnitude;
    return true;
  }

  // "YYYY-MM-DDTHH:MM:SSZ", optionally with fractional seconds before the Z.
  static bool parseDate(const QString& text, QDateTime& value) {
    const QByteArray s = asciiTrimmed(text);
    const char* p = s.constData();
    const qsizetype n = s.size();
    // The shortest valid form, "YYYY-MM-DDTHH:MM:SSZ", has 20 characters, so every fixed index
    // below 20 lies in range.
    if (n < 20) return false;
    auto digits = [&](qsizetype at, qsizetype count, int& out) {
      out = 0;
      for (qsizetype i = at; i < at + count; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        out = out * 10 + (p[i] - '0');
      }
      return true;
    };
    int year, month, day, hour, minute, second;
    if (!digits(0, 4, year) || p[4] != '-' || !digits(5, 2, month) || p[7] != '-' ||
        !digits(8, 2, day) || p[10] != 'T' || !digits(11, 2, hour) || p[13] != ':' ||
        !digits(14, 2, minute) || p[16] != ':' || !digits(17, 2, second)) {
      return false;
    }
    int msec = 0;
    qsizetype at = 19;
    // Digits after the point are scaled: ".5" gives 500 ms, ".123" 123; from the fourth digit the
    // scale is 0, so ".1239" still gives 123.
    if (p[at] == '.') {
      ++at;
      int scale = 100;
      const qsizetype first = at;
      while (at < n && p[at] >= '0' && p[at] <= '9') {
        msec += (p[at] - '0') * scale;
        scale /= 10;
        ++at;
      }
      if (at == first) return false;
    }
    // Z must be the last character, so offsets such as "+01:00" are refused.
    if (at != n - 1 || p[at] != 'Z') return false;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    // QDate and QTime refuse values out of range, e.g. a thirtieth of February or a 61st second.
    if (!date.isValid() || !time.isValid()) return false;
    value = QDateTime(date, time, Qt::UTC);
    return true;
  }

  static bool parseData(const QString& text, QByteArray& value) {
    QByteArray compact;
    compact.reserve(text.size());
    for (QChar c : text) {
      const char16_t u = c.unicode();
      // Whitespace between lines is dropped, as writeData puts newlines and tabs between its
      // lines.
      if (u == ' ' || u == '\t' || u == '\n' || u == '\r') continue;
      if (u > 0x7e) return false;
      compact.append(char(u));
    }
    QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return false;
    value = std::move(decoded.decoded);
    return true;
  }

  QXmlStreamReader m_xml;
  QString m_error;
  PropertyListReading* m_reading;
  // The way from the root to the value being read (kept while tracking()).
  PropertyListPath m_path;
  // Inside a repeated key's later value, which is passed over.
  int m_passingOver = 0;
};

// ---------------------------------------------------------------------------------------------
// Writing

class Writer {
 public:
  // On failure `out` is left as it was and `error` holds the message; changed characters are
  // logged once per call.
  bool write(const QVariant& value, QByteArray& out, QString* error) {
    m_out.reserve(4096);
    m_out +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist>\n"
        "<plist version=\"1.0\">\n";
    if (!writeValue(value, 0, 0)) {
      *error = m_error;
      return false;
    }
    m_out += "</plist>\n";
    out = std::move(m_out);
    if (m_replacedControls + m_droppedControls > 0)
      N2LogError(QStringLiteral("property list: %1 vertical tab or form feed character(s) written "
                                "as line feeds, %2 other control or non-character(s) left out; "
                                "XML cannot carry them")
                     .arg(QString::number(m_replacedControls), QString::number(m_droppedControls)));
    return true;
  }

 private:
  bool fail(const QString& message) {
    m_error = message;
    return false;
  }

  // One tab per nesting level.
  void indent(int level) { m_out.append(level, '\t'); }

  // XML 1.0 cannot carry most control characters at all, and a raw carriage return would read
  // back as a line feed, so it goes out as a character reference. Text pasted from elsewhere may
  // hold the others (a form feed from a PDF, a vertical tab from a word processor): those two
  // break the line, every other one and the non-characters U+FFFE and U+FFFF are left out, and
  // write() logs once what was changed, so one stray character never costs the whole value.
  bool appendEscaped(const QString& text) {
    // Walks UTF-8 bytes: bytes of multi-byte sequences are all 0x80 or more, so they never match
    // the ASCII cases, and unchanged runs are copied in one block.
    const QByteArray utf8 = text.toUtf8();
    const char* p = utf8.constData();
    const qsizetype n = utf8.size();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
      const unsigned char c = static_cast<unsigned char>(p[i]);
      const char* replacement = nullptr;
      qsizetype skip = 1;
      switch (c) {
        case '&':
          replacement = "&amp;";
          break;
        case '<':
          replacement = "&lt;";
          break;
        case '>':
          replacement = "&gt;";
          break;
        case '\r':
          replacement = "&#13;";
          break;
        case '\t':
        case '\n':
          // Tab and line feed stay inside the current run.
          continue;
        case '\v':
        case '\f':
          replacement = "\n";
          ++m_replacedControls;
          break;
        default:
          if (c < 0x20) {
            replacement = "";
            ++m_droppedControls;
            break;
          }
          // U+FFFE and U+FFFF (EF BF BE/BF) are not XML characters either.
          if (c == 0xEF && i + 2 < n && static_cast<unsigned char>(p[i + 1]) == 0xBF &&
              (static_cast<unsigned char>(p[i + 2]) & 0xFE) == 0xBE) {
            replacement = "";
            skip = 3;
            ++m_droppedControls;
            break;
          }
          continue;
      }
      // The pending run goes out before its replacement, and the next run starts after the bytes
      // replaced.
      m_out.append(p + runStart, i - runStart);
      m_out.append(replacement);
      runStart = i + skip;
      // Jumps past the rest of a three-byte sequence: EF BF BF advances `i` by two more.
      i += skip - 1;
    }
    m_out.append(p + runStart, n - runStart);
    return true;
  }

  bool writeString(const char* tag, const QString& text) {
    // The reader refuses lone surrogates, so they are not written either.
    if (hasLoneSurrogate(text)) return fail(QStringLiteral("a string holds an unpaired surrogate"));
    m_out += '<';
    m_out += tag;
    m_out += '>';
    if (!appendEscaped(text)) return false;
    m_out += "</";
    m_out += tag;
    m_out += ">\n";
    return true;
  }

  void writeReal(double d) {
    m_out += "<real>";
    if (std::isnan(d)) {
      m_out += "nan";
    } else if (std::isinf(d)) {
      // "nan", "+infinity" and "-infinity" are the forms parseReal reads back after removing the
      // sign and lowercasing.
      m_out += d > 0 ? "+infinity" : "-infinity";
    } else {
      char buffer[64];
      // to_chars without a format gives the shortest text that reads back to the same double, e.g.
      // 0.1 as "0.1".
      const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
      m_out.append(buffer, ec == std::errc() ? ptr - buffer : 0);
    }
    m_out += "</real>\n";
  }

  void writeInteger(qint64 i) {
    char buffer[32];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, i);
    m_out += "<integer>";
    m_out.append(buffer, ptr - buffer);
    m_out += "</integer>\n";
  }

  void writeDate(const QDateTime& dateTime) {
    // Converted to UTC so the trailing Z is true; milliseconds appear only when non-zero, e.g.
    // "12:00:00.250Z".
    const QDateTime utc = dateTime.toUTC();
    const QDate date = utc.date();
    const QTime time = utc.time();
    char buffer[64];
    int length =
        std::snprintf(buffer, sizeof buffer, "<date>%04d-%02d-%02dT%02d:%02d:%02d", date.year(),
                      date.month(), date.day(), time.hour(), time.minute(), time.second());
    m_out.append(buffer, length);
    if (time.msec() != 0) {
      length = std::snprintf(buffer, sizeof buffer, ".%03d", time.msec());
      m_out.append(buffer, length);
    }
    m_out += "Z</date>\n";
  }

  void writeData(const QByteArray& bytes, int level) {
    // 100 bytes give 136 base64 characters: two lines of 68, each indented to the element's level.
    const QByteArray encoded = bytes.toBase64();
    m_out += "<data>\n";
    // Lines of 68 characters keep a saved state readable in a text editor.
    for (qsizetype at = 0; at < encoded.size(); at += 68) {
      indent(level);
      m_out.append(encoded.constData() + at, std::min<qsizetype>(68, encoded.size() - at));
      m_out += '\n';
    }
    indent(level);
    m_out += "</data>\n";
  }

  // QVariantMap iterates in key order, so output is sorted and stable from write to write.
  bool writeMap(const QVariantMap& map, int level, int depth) {
    if (map.isEmpty()) {
      m_out += "<dict/>\n";
      return true;
    }
    m_out += "<dict>\n";
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
      indent(level + 1);
      // Keys go through writeString, so they are escaped and checked the same way as values.
      if (!writeString("key", it.key())) return false;
      indent(level + 1);
      if (!writeValue(it.value(), level + 1, depth + 1)) return false;
    }
    indent(level);
    m_out += "</dict>\n";
    return true;
  }

  bool writeList(const QVariantList& list, int level, int depth) {
    if (list.isEmpty()) {
      m_out += "<array/>\n";
      return true;
    }
    m_out += "<array>\n";
    for (const QVariant& item : list) {
      indent(level + 1);
      if (!writeValue(item, level + 1, depth + 1)) return false;
    }
    indent(level);
    m_out += "</array>\n";
    return true;
  }

  bool writeValue(const QVariant& value, int level, int depth) {
    // Bounds recursion the way the reader does, with the root at depth 0 here.
    if (depth > kMaxDepth) return fail(QStringLiteral("values nested too deeply"));
    switch (value.typeId()) {
      case QMetaType::QVariantMap:
        return writeMap(*static_cast<const QVariantMap*>(value.constData()), level, depth);
      // A hash is copied into a map, so its keys are written sorted too.
      case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it) map.insert(it.key(), it.value());
        return writeMap(map, level, depth);
      }
      case QMetaType::QVariantList:
        return writeList(*static_cast<const QVariantList*>(value.constData()), level, depth);
      // A string list is written as an array of strings.
      case QMetaType::QStringList: {
        QVariantList list;
        for (const QString& s : value.toStringList()) list.append(s);
        return writeList(list, level, depth);
      }
      case QMetaType::QString:
        return writeString("string", *static_cast<const QString*>(value.constData()));
      case QMetaType::Bool:
        m_out += value.toBool() ? "<true/>\n" : "<false/>\n";
        return true;
      case QMetaType::Int:
      case QMetaType::Short:
      case QMetaType::Long:
      case QMetaType::LongLong:
      case QMetaType::SChar:
      case QMetaType::Char:
      case QMetaType::UShort:
      case QMetaType::UInt:
        // Every type here fits a qint64, which is what the reader reads an integer into.
        writeInteger(value.toLongLong());
        return true;
      case QMetaType::ULong:
      case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        // An unsigned value above the largest qint64 would not read back, so it fails the write.
        if (u > qulonglong(std::numeric_limits<qint64>::max())) {
          return fail(QStringLiteral("integer %1 is too large").arg(u));
        }
        writeInteger(qint64(u));
        return true;
      }
      case QMetaType::Double:
      case QMetaType::Float:
        writeReal(value.toDouble());
        return true;
      case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid()) return fail(QStringLiteral("invalid date"));
        // The year is checked in UTC because that is the form written; parseDate reads exactly
        // four digits, so a year 10000 could not return.
        const int year = dt.toUTC().date().year();
        if (year < 1 || year > 9999) {
          return fail(QStringLiteral("the date's year %1 has no four-digit form").arg(year));
        }
        writeDate(dt);
        return true;
      }
      case QMetaType::QByteArray:
        writeData(*static_cast<const QByteArray*>(value.constData()), level);
        return true;
      default:
        return fail(QStringLiteral("a value of type %1 cannot be written to a property list")
                        .arg(QString::fromLatin1(value.metaType().name() ? value.metaType().name()
                                                                         : "(none)")));
    }
  }

  QByteArray m_out;
  QString m_error;
  int m_replacedControls = 0;
  int m_droppedControls = 0;
};

// Numbers of any kind compare numerically; booleans count as 0 and 1.
bool isNumber(int type) {
  // Booleans count as numbers here, so equal treats true and 1 as the same value.
  return n2::isNumberType(type, Booleans::AreNumbers);
}

bool isReal(int type) {
  return n2::isRealNumberType(type);
}

bool numbersEqual(const QVariant& a, const QVariant& b) {
  const int ta = a.typeId(), tb = b.typeId();
  if (isReal(ta) || isReal(tb)) {
    if (isReal(ta) && isReal(tb)) {
      const double x = a.toDouble(), y = b.toDouble();
      // Two NaNs count as equal, unlike with ==, so a tree holding NaN equals its own round trip.
      return x == y || (std::isnan(x) && std::isnan(y));
    }
    // Integer against real: equal only when the real is exactly that integer.
    const double d = isReal(ta) ? a.toDouble() : b.toDouble();
    const QVariant& i = isReal(ta) ? b : a;
    // 3.0 equals 3, but 3.5 and infinity equal no integer.
    if (!std::isfinite(d) || d != std::trunc(d)) return false;
    if (i.typeId() == QMetaType::ULongLong || i.typeId() == QMetaType::ULong) {
      // The range is checked before the cast, since converting an out-of-range double to an
      // integer is undefined; 2^64 and 2^63 are exact doubles, hence >=.
      if (d < 0 || d >= 18446744073709551616.0) return false;
      return qulonglong(d) == i.toULongLong();
    }
    if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) return false;
    return qint64(d) == i.toLongLong();
  }
  const bool ua = ta == QMetaType::ULongLong || ta == QMetaType::ULong;
  const bool ub = tb == QMetaType::ULongLong || tb == QMetaType::ULong;
  if (ua || ub) {
    const QVariant& u = ua ? a : b;
    const QVariant& o = ua ? b : a;
    if (ua && ub) return a.toULongLong() == b.toULongLong();
    const qint64 s = o.toLongLong();
    // A negative signed value never equals an unsigned one, e.g. -1 and 18446744073709551615.
    return s >= 0 && qulonglong(s) == u.toULongLong();
  }
  // All remaining pairs, booleans as 0 and 1 included, compare as qint64.
  return a.toLongLong() == b.toLongLong();
}

bool isMap(int type) {
  return type == QMetaType::QVariantMap || type == QMetaType::QVariantHash;
}
bool isList(int type) {
  return type == QMetaType::QVariantList || type == QMetaType::QStringList;
}

}  // namespace

QStringList PropertyListReading::repeatedKeyLines(const QMap<QString, QString>& entryNouns) const {
  // Where a key is, in the user's words: "lesion 3: "scoreT2"", ""conclusion"".
  auto place = [&](const PropertyListPath& path) {
    QStringList parts;
    qsizetype at = 0;
    const qsizetype last = path.size() - 1;
    // A path that starts with a key named in entryNouns followed by an array position folds those
    // two steps into "noun N": for [("lesions",-1),("",2),("scoreT2",-1)] with "lesions" mapped to
    // "lesion", last is 2, the first part is "lesion 3", and the result is "lesion 3: "scoreT2"".
    if (last >= 2 && path[1].position >= 0 && entryNouns.contains(path[0].key)) {
      parts << entryNouns.value(path[0].key) + QLatin1Char(' ') +
                   QString::number(path[1].position + 1);
      at = 2;
    }
    // Middle steps become 1-based positions or quoted keys cut to 40 characters.
    for (; at < last; ++at)
      parts << (path[at].position >= 0
                    ? QString::number(path[at].position + 1)
                    : QLatin1Char('"') + path[at].key.left(40) + QLatin1Char('"'));
    const QString key = QLatin1Char('"') + path.value(last).key.left(40) + QLatin1Char('"');
    return parts.isEmpty() ? key : parts.join(QLatin1Char(' ')) + QStringLiteral(": ") + key;
  };
  QStringList lines;
  for (const RepeatedKey& repeated : repeatedKeys)
    lines << QStringLiteral("%1 stored %2 times; the first value read")
                 .arg(place(repeated.path), QString::number(repeated.count));
  // Keys beyond the listed ones are summed in one closing line.
  if (unlisted > 0)
    lines << QStringLiteral("%1 more keys stored more than once; the first value of each read")
                 .arg(QString::number(unlisted));
  return lines;
}

std::optional<QVariant> PropertyList::fromXml(const QByteArray& xml, PropertyListError* error,
                                              PropertyListReading* reading) {
  // The report is cleared before reading and again on failure, so a caller never sees a partial
  // one.
  if (reading) *reading = {};
  QString message;
  std::optional<QVariant> result = Reader(xml, reading).read(&message);
  if (!result) {
    if (error) error->message = message;
    if (reading) *reading = {};
  }
  return result;
}

std::optional<QByteArray> PropertyList::toXml(const QVariant& value, PropertyListError* error) {
  QByteArray out;
  QString message;
  // A fresh Writer per call, so counters and buffer never carry over between calls.
  if (!Writer().write(value, out, &message)) {
    if (error) error->message = message;
    return std::nullopt;
  }
  return out;
}

bool PropertyList::equal(const QVariant& a, const QVariant& b) {
  const int ta = a.typeId(), tb = b.typeId();
  // Numbers, booleans included, compare by value across types.
  if (isNumber(ta) && isNumber(tb)) return numbersEqual(a, b);
  if (isMap(ta) && isMap(tb)) {
    const QVariantMap ma = a.toMap(), mb = b.toMap();
    if (ma.size() != mb.size()) return false;
    // Both maps iterate in key order, so they are walked in step; a hash is turned into a map
    // first.
    for (auto ia = ma.cbegin(), ib = mb.cbegin(); ia != ma.cend(); ++ia, ++ib) {
      if (ia.key() != ib.key() || !equal(ia.value(), ib.value())) return false;
    }
    return true;
  }
  // A QStringList and a QVariantList of the same strings compare equal through toList.
  if (isList(ta) && isList(tb)) {
    const QVariantList la = a.toList(), lb = b.toList();
    if (la.size() != lb.size()) return false;
    for (qsizetype i = 0; i < la.size(); ++i) {
      if (!equal(la.at(i), lb.at(i))) return false;
    }
    return true;
  }
  // Any other pair of differing types is unequal, e.g. the string "1" and the integer 1.
  if (ta != tb) return false;
  switch (ta) {
    case QMetaType::QString:
      return a.toString() == b.toString();
    case QMetaType::QByteArray:
      return a.toByteArray() == b.toByteArray();
    case QMetaType::QDateTime:
      return a.toDateTime() == b.toDateTime();
    default:
      // Remaining types fall back to QVariant's own comparison.
      return a == b;
  }
}

}  // namespace n2
