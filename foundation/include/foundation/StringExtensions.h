#pragma once
// Text formatting and parsing on QString: byte counts and durations as text, truncation,
// cutting and searching, JSON, digests and superscript numbers. Escaping, web addresses and
// paths are in StringEscaping.h.
//
// Lengths, indexes and counts are UTF-16 code units, as QString counts them. Functions return
// new strings and leave their input unchanged; "no result" is std::nullopt. Reentrant; no
// function throws. The unit words of sizeString and timeString are looked up in the main
// bundle's "Localizable" table (the key itself when missing), so translations may change them.

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

#include "foundation/Range.h"

namespace n2::string {

// ---- Making texts

// `count` characters drawn uniformly from a-z, A-Z and 0-9 with the system's random source;
// empty for a count below 1.
QString randomStringWithLength(int count);
// The bytes as UTF-8; std::nullopt when they are not valid UTF-8.
std::optional<QString> stringWithData(const QByteArray& data);
// "999 B", then with two decimals and thresholds at 1000: "1.00 KB", "1.50 MB", "GB", "TB".
QString sizeString(quint64 bytes);
// Duration in up to `maxUnits` parts, largest unit first, each chosen by what is left:
// timeString(3605, 2) is "1 hour and 5 seconds", abbreviated "1 hr, 5 sec". A negative
// `maxUnits` sets no limit; at least one part is always made.
QString timeString(double seconds, qint64 maxUnits = 1, bool abbreviated = false);
// `text` repeated `times` times.
QString stringByRepeatingString(const QString& text, uint times);
// The "-" and digits of `text` as superscript characters; every other character is dropped.
QString superScriptOf(const QString& text);

// ---- Cutting and searching

// The text itself when not longer than `limit`; else its start, "..." and (for a limit of 5 or
// more) its end: an even limit gives exactly `limit` characters, an odd one `limit` + 1, a limit
// of 1 or less gives "...".
QString stringByTruncatingToLength(const QString& text, qsizetype limit);
// The part after the first occurrence of `marker`; std::nullopt when it does not occur.
std::optional<QString> stringAfterString(const QString& text, const QString& marker);
// The part between the first `start` and the first `end` (each searched in the whole text).
// std::nullopt when either is missing, or when that `end` begins before that `start` ends.
std::optional<QString> stringBetweenString(const QString& text, const QString& start,
                                           const QString& end);
// Every such part, each found pair (and what lies between) removed before the next search.
// The search stops at the first pair whose `end` begins before its `start` ends.
QStringList stringsBetweenString(const QString& text, const QString& start, const QString& end);
QString stringByDeletingPrefix(const QString& text, const QString& prefix);
QString stringByDeletingSuffix(const QString& text, const QString& suffix);
// Without white space and line breaks at both ends.
QString stringByTrimmingStartAndEnd(const QString& text);
// Literal, case-sensitive search.
bool contains(const QString& text, const QString& part);
// Consecutive chunks of `length` characters, the last one shorter; std::nullopt for 0.
std::optional<QStringList> componentsWithLength(const QString& text, qsizetype length);
// Finds the first character accepted by `inSet`. Found at i: `head` gets the text before i,
// `separator` the character, `rest` the text after. Not found: `head` gets the whole text,
// `separator` QChar(0) and `rest` a null QString. Null pointers are skipped.
void splitStringAtCharacterFromSet(const QString& text, const std::function<bool(QChar)>& inSet,
                                   QString* head, QString* rest, QChar* separator);
// The same with a set given as the characters of a string.
void splitStringAtCharacterFromSet(const QString& text, const QString& characters, QString* head,
                                   QString* rest, QChar* separator);
Range range(const QString& text);
// The number of distinct UTF-16 code units.
qsizetype countCharacters(const QString& text);

// ---- Reformatting

// Line feed, carriage return and tab as the two characters "\n", "\r" and "\t".
QString markedString(const QString& text);
// Characters without an ASCII form lose their accents ("é" -> "e"); others become "?".
QString ASCIIString(const QString& text);
// Every UTF-8 byte as "=" and two upper-case hexadecimal digits, letters included.
QString quotedPrintableString(const QString& text);
// Each line (a trailing line break makes no extra line) prefixed with `prefix`, each ended by
// a line feed.
QString stringByPrefixingLinesWithString(const QString& text, const QString& prefix);
// Completes trailing dots to three ("Wait" -> "Wait..."); three or more stay as they are.
QString suspendedString(const QString& text);
// "^2" and "^-3" after a number become superscripts ("m^2" -> "m²").
QString numberToSuperscript(const QString& text);
// `text` set apart from the text around it for bidirectional display: between FIRST STRONG
// ISOLATE (U+2068) and POP DIRECTIONAL ISOLATE (U+2069), so that a right-to-left name, or a
// direction control inside it that nothing closes (an override), changes neither the direction
// nor the order of what comes before or after it; a POP DIRECTIONAL ISOLATE in it that would end
// the isolation early is left out. Empty text stays empty. For outside texts (names) put into
// texts that Qt lays out; in HTML, <bdi> does the same.
QString isolatedForDisplay(const QString& text);
// The text as `language` (a translation folder's name: "fr", "fr_CA", "en") sets it: in French a
// space before ":", ";", "!", "?", "%" and "»" and after "«" is a no-break space (U+00A0), as
// French typesetting puts it, so that the sign never starts a line. Other languages' text is
// returned as it is.
QString typesetForLanguage(const QString& text, const QString& language);
// `label` followed by a colon as `language` writes it: "Date:" in English, "Date" + U+00A0 + ":"
// in French.
QString withColon(const QString& label, const QString& language);

// ---- Checks, digests, JSON

// The whole text matches "[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,6}".
bool isEmail(const QString& text);
// Upper-case hexadecimal MD5 (32 characters) and SHA-1 (40) of the UTF-8 form.
QString md5(const QString& text);
QString sha1(const QString& text);
// The text parsed as JSON whose top level is an object (QVariantMap) or an array
// (QVariantList); std::nullopt when it is not.
std::optional<QVariant> JSON(const QString& text);
// The value of `key` when the text is a JSON object holding it; else std::nullopt.
std::optional<QVariant> valueForJSONKey(const QString& text, const QString& key);

// Every occurrence of `target` replaced by `replacement`, left to right, without overlaps.
void replaceOccurrencesOfString(QString& text, const QString& target, const QString& replacement);

}  // namespace n2::string
