#pragma once
// Operations on byte buffers (QByteArray): hexadecimal text, three base64 codecs, digests,
// CRC-32, AES-256, multipart/form-data bodies, prefix and suffix tests, the first bytes of a
// file and fixed-width integers as bytes.
//
// Every function is reentrant and keeps no state except the process-wide base64 decoding table,
// which is built once, thread-safely. "No result" is std::nullopt; no function throws.
//
// The three base64 codecs differ on purpose, because stored data and peers depend on each:
//   base64 / dataWithBase64            strict: a foreign character or a lone last value fails;
//                                      blanks and "=" are skipped wherever they stand.
//   base64EncodingWithLineLength /     lenient: foreign characters are ignored, the first "="
//   dataWithBase64EncodedString        ends the text, an unfinished group without "=" is dropped.
//   base64Encoded / base64Decoded      libcrypto's base64 filter, one line without breaks.

#include <QByteArray>
#include <QString>
#include <QStringConverter>
#include <QVariantList>
#include <QVariantMap>
#include <cstdint>
#include <optional>

namespace n2::data {

// ---- Integers and files

// 2 bytes, little-endian.
QByteArray dataWithShort(quint16 value);
// The low 4 bytes of `value`, little-endian (the high half is dropped).
QByteArray dataWithLong(quint64 value);

// The first `count` bytes of the file (fewer when it is shorter). std::nullopt when the file is
// missing or cannot be read; a read error on an open file is also logged.
std::optional<QByteArray> dataWithFirstBytes(quint64 count, const QString& path);

// ---- Text

// The bytes decoded in `encoding`; std::nullopt when they are not valid in it.
std::optional<QString> dataAsStringWithEncoding(const QByteArray& data,
                                                QStringConverter::Encoding encoding);

// ---- Hexadecimal

// Value of one hexadecimal digit (either case), -1 for any other character.
int hexchar2dec(char c);
// One byte from the two characters at `pair` (which must hold two readable characters):
// 16 x first + second modulo 256, where a non-digit counts as 255.
quint8 hex2char(const char* pair);

// Bytes from pairs of hexadecimal digits of the UTF-8 form; an odd last digit is ignored and
// non-digits count as described for hex2char (never fails). Null text gives empty data.
QByteArray dataWithHex(const QString& hex);
// Two upper-case digits per byte ("0AFF").
QString hex(const QByteArray& data);
// Two lower-case digits per byte ("0aff").
QString hexStringValue(const QByteArray& data);

// ---- Digests and checksums (libcrypto, zlib)

QByteArray md5(const QByteArray& data);         // 16 bytes
QByteArray md5Digest(const QByteArray& data);   // 16 bytes, same as md5
QByteArray sha1Digest(const QByteArray& data);  // 20 bytes
quint32 crc32(const QByteArray& data);          // zlib's CRC-32, as in gzip and PNG

// ---- Strict base64 codec

// Standard alphabet with "=" padding, no line breaks; empty data gives "".
QString base64(const QByteArray& data);
// std::nullopt for an empty or non-ASCII text, a character outside the alphabet (other than
// blanks and "=", which are skipped anywhere) or a lone last value.
std::optional<QByteArray> dataWithBase64(const QString& text);

// ---- Lenient base64 codec

// With a non-zero `lineLength` a "\n" follows every group of four characters after which the
// current line holds `lineLength` characters or more (the last group included).
QString base64EncodingWithLineLength(const QByteArray& data, uint lineLength);
QString base64Encoding(const QByteArray& data);  // line length 0
// Never fails: what can be read (see the top of this header); a non-ASCII text gives empty data.
QByteArray dataWithBase64EncodedString(const QString& text);

// ---- libcrypto base64 filter

QString base64Encoded(const QByteArray& data);
// What the filter can decode; undecodable input is missing from the result.
QByteArray base64Decoded(const QByteArray& base64Text);

// ---- AES-256, CBC, zero IV, PKCS#7 padding

// The key is the UTF-8 form of `key`, zero-padded to 32 bytes. A key longer than 32 bytes is
// refused (std::nullopt, logged) rather than cut, so that two keys never silently collapse into
// one. Decryption with a wrong key or damaged data usually fails on the padding (std::nullopt)
// and may otherwise give other bytes.
std::optional<QByteArray> AES256EncryptWithKey(const QByteArray& data, const QString& key);
std::optional<QByteArray> AES256DecryptWithKey(const QByteArray& data, const QString& key);

// ---- multipart/form-data bodies
//
// Each part is a QVariantMap of its header names and parameter names to their texts, plus
// "data" (QByteArray, the content) and "endOfPart" (qint64, the index where the next boundary
// begins). The content before the first boundary and after the last is never a part.
// Every index is checked against the body; a Content-Length header makes the scan resume that
// many bytes after the boundary, but a negative or oversized one never stops it moving forward.
// Only a header block that ends before the next boundary counts for Content-Length, so a later
// part's header cannot hide that part's own boundary. The scan is linear in the body's length.

// The boundary is the body's first line (bytes before the first CR, never past a zero byte).
// std::nullopt when that line is empty or not UTF-8, or as for multipartArrayWithBoundary.
std::optional<QVariantList> multipartArray(const QByteArray& body);
// std::nullopt for an empty boundary or one not shorter than the body. A body that ends early
// gives the parts complete so far. `latestPosition`, when given and a part was extracted,
// receives the index where the content of the last extracted part ends.
std::optional<QVariantList> multipartArrayWithBoundary(const QByteArray& body,
                                                       const QString& boundary,
                                                       qint64* latestPosition = nullptr);

// The header block of one part ("Name: value; param=\"quoted\"\r\n...") as a map; a later equal
// name replaces an earlier one. Exposed for the multipart parser's tests and other callers.
QVariantMap parseHeaders(const char* bytes, qsizetype length);

// ---- Prefix and suffix

// False for no pointer, a zero count or data shorter than the count.
bool hasPrefixBytes(const QByteArray& data, const void* bytes, qsizetype length);
bool hasSuffixBytes(const QByteArray& data, const void* bytes, qsizetype length);

}  // namespace n2::data
