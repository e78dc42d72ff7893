/*
 * Gives string helpers for making texts, cutting and searching, reformatting, and checks. Each is
 * a free function on QString that returns a new value and leaves its input alone, except
 * replaceOccurrencesOfString. Words the user sees, such as the unit names in sizeString and
 * timeString, are looked up through the main bundle's localized strings before the numbers go in.
 * A private find treats an empty needle as never found, and the search helpers that call it answer
 * "not found" for empty markers rather than matching at position zero. Digests, JSON parsing and
 * UTF-8 decoding are handed to the data and detail helpers.
 */
#include "foundation/StringExtensions.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

#include "ExtensionSupport.h"
#include "JsonText.h"
#include "foundation/Bundle.h"
#include "foundation/DataExtensions.h"

namespace n2::string {
namespace {

QString mainText(const QString& key) {
  return Bundle::main().localizedString(key);
}

// The unit formats may be translated; the number goes in by substitution, never by handing a
// table's text to printf as a format.
QString sizeText(const char* format, const QString& number) {
  // The Latin-1 format is the lookup key. A translation may move or reword it, so only its first
  // conversion is located and replaced: "%1.2lf KB" with number "1.50" becomes "1.50 KB".
  QString text = mainText(QString::fromLatin1(format));
  const qsizetype at = text.indexOf(u'%');
  if (at < 0) return text;
  // The search starts at the first '%'. The match may begin further on if that '%' starts no known
  // conversion, and a text with no conversion comes back unchanged.
  static const QRegularExpression conversion(QStringLiteral("%[0-9.]*(?:llu|lf|f|d|@)"));
  const QRegularExpressionMatch m = conversion.match(text, at);
  if (!m.hasMatch()) return text;
  return text.replace(m.capturedStart(), m.capturedLength(), number);
}

// Accepts LF, VT, FF, CR, NEL and the Unicode line and paragraph separators.
bool isNewline(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Empty texts are never found, as the original search answered for them (this also keeps the
// cutting loops from running forever).
qsizetype find(const QString& text, const QString& part, qsizetype from = 0) {
  if (part.isEmpty()) return -1;
  return text.indexOf(part, from, Qt::CaseSensitive);
}

}  // namespace

// ---- Making texts

QString randomStringWithLength(int count) {
  // There are 62 letters and digits, and bounded(62) picks an index from 0 to 61, so the
  // terminating null is never chosen.
  static constexpr char16_t kCharacters[] =
      u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  QString out;
  // A zero or negative count gives an empty string.
  if (count < 1) return out;
  out.reserve(count);
  QRandomGenerator* random = QRandomGenerator::system();
  for (int i = 0; i < count; ++i) out.append(QChar(kCharacters[random->bounded(62)]));
  return out;
}

std::optional<QString> stringWithData(const QByteArray& data) {
  return detail::strictUtf8(data);
}

QString sizeString(quint64 bytes) {
  // The steps are decimal (1000), not 1024: 999 gives "999 B", 1500 gives 1.5 and "1.50 KB", and
  // 2500000 gives "2.50 MB".
  if (bytes <= 999) return sizeText("%llu B", QString::number(bytes));
  double value = double(bytes) / 1000.0;
  const auto fixed = [](double v) { return QString::asprintf("%1.2f", v); };
  if (value < 1000) return sizeText("%1.2lf KB", fixed(value));
  value /= 1000.0;
  if (value < 1000) return sizeText("%1.2lf MB", fixed(value));
  value /= 1000.0;
  if (value < 1000) return sizeText("%1.2lf GB", fixed(value));
  // Anything from 1000 GB up stays in TB, with no larger unit, so 5e15 bytes reads "5000.00 TB".
  return sizeText("%1.2lf TB", fixed(value / 1000.0));
}

QString timeString(double seconds, qint64 maxUnits, bool abbreviated) {
  struct Unit {
    double length;
    const char *singular, *plural, *abbreviation;
  };
  static constexpr Unit kUnits[] = {{1, "second", "seconds", "sec"},
                                    {60, "minute", "minutes", "min"},
                                    {3600, "hour", "hours", "hr"},
                                    {86400, "day", "days", "d"}};
  // Keeps the counts inside qint64 and the loop finite for any input.
  double t = std::isnan(seconds) ? 0.0 : std::clamp(seconds, -9e15, 9e15);
  // A negative maxUnits turns into a huge limit, so only the remainder ends the loop. Zero still
  // gives one part, because the limit is checked after the first append.
  const quint64 limit = quint64(maxUnits);
  QStringList parts;
  for (;;) {
    // Picks the largest unit not above t; for example, 3725 picks hours.
    const Unit& unit = t < 60      ? kUnits[0]
                       : t < 3600  ? kUnits[1]
                       : t < 86400 ? kUnits[2]
                                   : kUnits[3];
    // Worked example with 3725 s and maxUnits 2: "1 hour" leaves 125, then "2 minutes" leaves 5,
    // and the limit stops the loop, giving "1 hour and 2 minutes".
    const qint64 number = qint64(std::floor(t / unit.length));
    const char* word = abbreviated ? unit.abbreviation : number == 1 ? unit.singular : unit.plural;
    parts.append(QString::number(number) + QLatin1Char(' ') + mainText(QString::fromLatin1(word)));
    // The remainder is always shorter than the unit, so each pass drops to a smaller unit, and
    // after seconds it is below 1 and the loop ends. Negative or sub-minute values give a single
    // seconds part, e.g. 0.5 gives "0 seconds" and -90 gives "-90 seconds".
    const double remainder = t - double(number) * unit.length;
    if (quint64(parts.size()) >= limit || remainder < 1) break;
    t = remainder;
  }
  // Abbreviated forms are always joined with commas, e.g. "1 hr, 2 min".
  if (parts.size() == 1 || abbreviated) return parts.join(QStringLiteral(", "));
  const QString last = parts.takeLast();
  return parts.join(QStringLiteral(", ")) + mainText(QStringLiteral(" and ")) + last;
}

QString stringByRepeatingString(const QString& text, uint times) {
  return text.repeated(times);
}

QString superScriptOf(const QString& text) {
  QString out;
  for (QChar c : text) {
    const char16_t u = c.unicode();
    // Only '-' and the digits are kept, and any other character is dropped, so "2a" gives "²". The
    // digits 4 to 9 map onto the consecutive block starting at U+2074.
    if (u == u'-')
      out.append(QChar(0x207B));
    else if (u == u'0')
      out.append(QChar(0x2070));
    else if (u == u'1')
      out.append(QChar(0x00B9));
    else if (u == u'2')
      out.append(QChar(0x00B2));
    else if (u == u'3')
      out.append(QChar(0x00B3));
    else if (u >= u'4' && u <= u'9')
      out.append(QChar(char16_t(0x2074 + (u - u'4'))));
  }
  return out;
}

// ---- Cutting and searching

QString stringByTruncatingToLength(const QString& text, qsizetype limit) {
  // With a 20-character text and limit 10, half is 3, giving the first 4 characters, "..." and the
  // last 3, for 10 in all.
  if (text.size() <= limit) return text;
  if (limit <= 1) return QStringLiteral("...");
  const qsizetype half = (limit - 3) / 2;
  QString out = text.left(std::max<qsizetype>(half, 0) + 1) + QStringLiteral("...");
  // Below 5, only the head and the dots are kept, so limit 4 gives one character and "...".
  if (limit >= 5) out += text.right(half);
  return out;
}

// Returns the text after the first occurrence of marker, e.g. "key=val" with "=" gives "val". It
// returns nullopt if the marker is absent or empty.
std::optional<QString> stringAfterString(const QString& text, const QString& marker) {
  const qsizetype at = find(text, marker);
  if (at < 0) return std::nullopt;
  return text.mid(at + marker.size());
}

std::optional<QString> stringBetweenString(const QString& text, const QString& start,
                                           const QString& end) {
  const qsizetype s = find(text, start);
  const qsizetype e = find(text, end);
  // Uses the first start and the first end in the whole text, and the end must begin after the
  // start marker finishes. So "a]b[c]" with "[" and "]" gives nullopt even though a later "]"
  // exists.
  if (s < 0 || e < 0 || e < s + start.size()) return std::nullopt;
  // For "a[b]c", s is 1 and e is 3, so mid(2, 1) gives "b".
  return text.mid(s + start.size(), e - s - start.size());
}

QStringList stringsBetweenString(const QString& text, const QString& start, const QString& end) {
  QStringList parts;
  QString current = text;
  for (;;) {
    // Each pass searches again from the beginning of what is left.
    const qsizetype s = find(current, start);
    const qsizetype e = find(current, end);
    if (s < 0 || e < 0 || e < s + start.size()) break;
    parts.append(current.mid(s + start.size(), e - s - start.size()));
    // Removes from the start marker through the end marker. That is at least two characters, since
    // find never matches an empty marker, so the loop ends. "<a><b>" with "<" and ">" gives "a",
    // then "b".
    current.remove(s, e + end.size() - s);
  }
  return parts;
}

QString stringByDeletingPrefix(const QString& text, const QString& prefix) {
  // An empty prefix leaves the text as it is.
  if (prefix.isEmpty() || !text.startsWith(prefix)) return text;
  return text.mid(prefix.size());
}

QString stringByDeletingSuffix(const QString& text, const QString& suffix) {
  if (suffix.isEmpty() || !text.endsWith(suffix)) return text;
  return text.left(text.size() - suffix.size());
}

QString stringByTrimmingStartAndEnd(const QString& text) {
  qsizetype b = 0, e = text.size();
  // Strips spaces and the newline set above from both ends; an all-blank text yields an empty
  // string.
  const auto blank = [](QChar c) { return c.isSpace() || isNewline(c); };
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  return text.mid(b, e - b);
}

bool contains(const QString& text, const QString& part) {
  return find(text, part) >= 0;
}

std::optional<QStringList> componentsWithLength(const QString& text, qsizetype length) {
  // A zero or negative length is refused, but an empty text gives an empty list, not nullopt.
  if (length <= 0) return std::nullopt;
  QStringList chunks;
  // The last chunk holds whatever is left: "abcde" in 2s gives "ab", "cd", "e".
  for (qsizetype at = 0; at < text.size(); at += length) chunks.append(text.mid(at, length));
  return chunks;
}

void splitStringAtCharacterFromSet(const QString& text, const std::function<bool(QChar)>& inSet,
                                   QString* head, QString* rest, QChar* separator) {
  // Splits at the first character in the set only, and that separator goes into neither part.
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (!inSet(text[i])) continue;
    if (head) *head = text.left(i);
    if (separator) *separator = text[i];
    if (rest) *rest = text.mid(i + 1);
    return;
  }
  // With no separator, the whole text is the head, the separator is QChar(0) and the rest is
  // empty. Any of the output pointers may be null.
  if (head) *head = text;
  if (separator) *separator = QChar(0);
  if (rest) *rest = QString();
}

void splitStringAtCharacterFromSet(const QString& text, const QString& characters, QString* head,
                                   QString* rest, QChar* separator) {
  splitStringAtCharacterFromSet(
      text, [&characters](QChar c) { return characters.contains(c); }, head, rest, separator);
}

Range range(const QString& text) {
  return {0, text.size()};
}

// Counts distinct UTF-16 units, not the length: "abca" gives 3, and the two halves of a surrogate
// pair count separately.
qsizetype countCharacters(const QString& text) {
  QSet<char16_t> seen;
  for (QChar c : text) seen.insert(c.unicode());
  return seen.size();
}

// ---- Reformatting

QString markedString(const QString& text) {
  // Only LF, CR and tab are escaped; backslashes already in the text are not doubled.
  QString out = text;
  out.replace(u'\n', QStringLiteral("\\n"));
  out.replace(u'\r', QStringLiteral("\\r"));
  out.replace(u'\t', QStringLiteral("\\t"));
  return out;
}

QString ASCIIString(const QString& text) {
  // NFKD splits an accented letter into its base and an accent, so "é" becomes "e" once the accent
  // is dropped below. Characters with no ASCII base become "?".
  const QString decomposed = text.normalized(QString::NormalizationForm_KD);
  QString out;
  out.reserve(decomposed.size());
  for (qsizetype i = 0; i < decomposed.size(); ++i) {
    const QChar c = decomposed[i];
    if (c.unicode() < 128) {
      out.append(c);
    } else if (c.category() == QChar::Mark_NonSpacing) {
      continue;  // the accent of a decomposed letter
    } else {
      // One "?" per character, not per UTF-16 half of a surrogate pair.
      if (c.isHighSurrogate() && i + 1 < decomposed.size() && decomposed[i + 1].isLowSurrogate()) {
        ++i;
      }
      out.append(u'?');
    }
  }
  return out;
}

QString quotedPrintableString(const QString& text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  QString out;
  const QByteArray utf8 = text.toUtf8();
  // Every UTF-8 byte, ASCII included, becomes "=" and two uppercase hex digits, three characters
  // per byte: "A" gives "=41" and "é" gives "=C3=A9".
  out.reserve(utf8.size() * 3);
  for (char byte : utf8) {
    const auto b = static_cast<unsigned char>(byte);
    out.append(u'=');
    out.append(QLatin1Char(kDigits[b >> 4]));
    out.append(QLatin1Char(kDigits[b & 15]));
  }
  return out;
}

QString stringByPrefixingLinesWithString(const QString& text, const QString& prefix) {
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Any newline character ends a line, so "\r\n" leaves an empty line between its two halves.
    if (!isNewline(text[i])) continue;
    lines.append(text.mid(start, i - start));
    start = i + 1;
  }
  lines.append(text.mid(start));
  // A trailing newline adds no empty prefixed line: "a\nb\n" with ">" gives ">a\n>b\n". An empty
  // text still gives the prefix followed by "\n".
  if (lines.last().isEmpty()) lines.removeLast();
  return prefix + lines.join(QLatin1Char('\n') + prefix) + QLatin1Char('\n');
}

namespace {

// "fr", "fr_CA" and "fr-BE" all count as French; "fra" does not.
bool setsFrench(const QString& language) {
  return language == QLatin1String("fr") || language.startsWith(QLatin1String("fr_")) ||
         language.startsWith(QLatin1String("fr-"));
}

}  // namespace

QString typesetForLanguage(const QString& text, const QString& language) {
  if (!setsFrench(language)) return text;
  // A percent sign, not a placeholder ("%@", "%d", "%1$@").
  static const QRegularExpression spaceBefore(
      QStringLiteral("[ \\t](?=[:;!?\u00BB]|%(?![@\\w$]))"));
  static const QRegularExpression spaceAfter(QStringLiteral("(?<=\u00AB)[ \\t]"));
  QString set = text;
  set.replace(spaceBefore, QStringLiteral("\u00A0"));
  set.replace(spaceAfter, QStringLiteral("\u00A0"));
  return set;
}

QString withColon(const QString& label, const QString& language) {
  return label + (setsFrench(language) ? QStringLiteral("\u00A0:") : QStringLiteral(":"));
}

QString suspendedString(const QString& text) {
  qsizetype dots = 0;
  while (dots < text.size() && text[text.size() - 1 - dots] == u'.') ++dots;
  // Counts the trailing dots: "Wait." gives "Wait...", and three or more dots are kept as they
  // are.
  if (dots >= 3) return text;
  return text + QString(3 - dots, u'.');
}

QString isolatedForDisplay(const QString& text) {
  if (text.isEmpty()) return text;
  // A POP DIRECTIONAL ISOLATE of the text that no isolate of its own opened would close this
  // isolate early, and what follows it in the text would reorder the rest of the line: it is left
  // out. Isolates the text opens and leaves open are closed at its end, so that the last one
  // closes this one.
  QString shown;
  shown.reserve(text.size() + 2);
  // U+2068 opens the wrapper; U+2066 to U+2068 are the isolate openers, and U+2069 closes one.
  shown += QChar(0x2068);
  qsizetype open = 0;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == 0x2066 || u == 0x2067 || u == 0x2068) {
      ++open;
    } else if (u == 0x2069) {
      if (open == 0) continue;
      --open;
    }
    shown += c;
  }
  // Adds one closer for each isolate left open, plus one for the wrapper: "a", RLI, "b" gives FSI
  // a RLI b PDI PDI.
  shown += QString(open + 1, QChar(0x2069));
  return shown;
}

QString numberToSuperscript(const QString& text) {
  // A text with no '^' is returned without running the pattern.
  if (!text.contains(u'^')) return text;
  static const QRegularExpression power(QStringLiteral("\\^-?\\d+"));
  QList<QRegularExpressionMatch> matches;
  // All matches are collected on the unchanged text first.
  for (auto it = power.globalMatch(text); it.hasNext();) matches.append(it.next());
  if (matches.isEmpty()) return text;
  QString out = text;
  // Replaces from the last match backwards, because each replacement is shorter ("^2" becomes one
  // "²") and would shift the offsets of the matches after it. "10^-3" gives "10⁻³".
  for (auto it = matches.crbegin(); it != matches.crend(); ++it) {
    out.replace(it->capturedStart(), it->capturedLength(), superScriptOf(it->captured().mid(1)));
  }
  return out;
}

// ---- Checks, digests, JSON

bool isEmail(const QString& text) {
  // The pattern must match the whole text, and the last label must have 2 to 6 letters.
  static const QRegularExpression email(QRegularExpression::anchoredPattern(
      QStringLiteral("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,6}")));
  return email.match(text).hasMatch();
}

QString md5(const QString& text) {
  // Returns the hex of the digest of the text's UTF-8 bytes; sha1 below works the same way.
  return data::hex(data::md5(text.toUtf8()));
}
QString sha1(const QString& text) {
  return data::hex(data::sha1Digest(text.toUtf8()));
}

std::optional<QVariant> JSON(const QString& text) {
  return detail::readJson(text, 0);
}

std::optional<QVariant> valueForJSONKey(const QString& text, const QString& key) {
  const std::optional<QVariant> parsed = JSON(text);
  // Searches only a top-level object: arrays, scalars and unparsable text give nullopt, and so
  // does a missing key.
  if (!parsed || parsed->metaType().id() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap object = parsed->toMap();
  const auto it = object.constFind(key);
  if (it == object.cend()) return std::nullopt;
  return *it;
}

void replaceOccurrencesOfString(QString& text, const QString& target, const QString& replacement) {
  // An empty target changes nothing, matching find's rule that an empty text is never found.
  if (target.isEmpty()) return;
  text.replace(target, replacement, Qt::CaseSensitive);
}

}  // namespace n2::string
