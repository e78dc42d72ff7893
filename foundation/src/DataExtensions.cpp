#include "foundation/DataExtensions.h"

#include <dlfcn.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>

#include "ExtensionSupport.h"
#include "foundation/Log.h"

namespace n2::data {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr quint8 kInvalid = 127;
constexpr char kFirstBytesWhere[] = "+[NSData(N2) dataWithFirstBytes:ofFile:]";

constexpr std::array<quint8, 256> makeDecodingTable() {
  std::array<quint8, 256> table{};
  for (auto& v : table) v = kInvalid;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = quint8(i);
  return table;
}
constexpr std::array<quint8, 256> kDecodingTable = makeDecodingTable();

// The standard encoding shared by both of the library's own encoders; `lineLength` 0 means one
// line.
QString encodeBase64(const QByteArray& data, uint lineLength) {
  const auto* in = reinterpret_cast<const unsigned char*>(data.constData());
  const qsizetype n = data.size();
  QByteArray out;
  out.reserve((n + 2) / 3 * 4 + (lineLength ? (n / 3 * 4) / lineLength + 2 : 0));
  qsizetype onLine = 0;
  for (qsizetype i = 0; i < n; i += 3) {
    const qsizetype left = n - i;
    const quint32 b0 = in[i];
    const quint32 b1 = left > 1 ? in[i + 1] : 0;
    const quint32 b2 = left > 2 ? in[i + 2] : 0;
    const quint32 group = (b0 << 16) | (b1 << 8) | b2;
    out.append(kAlphabet[(group >> 18) & 63]);
    out.append(kAlphabet[(group >> 12) & 63]);
    out.append(left > 1 ? kAlphabet[(group >> 6) & 63] : '=');
    out.append(left > 2 ? kAlphabet[group & 63] : '=');
    onLine += 4;
    if (lineLength != 0 && onLine >= qsizetype(lineLength)) {
      out.append('\n');
      onLine = 0;
    }
  }
  return QString::fromLatin1(out);
}

bool isAscii(const QString& text) {
  return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 128; });
}

// Adds the bytes of a group of 2 to 4 values.
void appendGroup(QByteArray& out, const quint8 (&v)[4], int count) {
  out.append(char((v[0] << 2) | (v[1] >> 4)));
  if (count > 2) out.append(char(((v[1] & 0x0F) << 4) | (v[2] >> 2)));
  if (count > 3) out.append(char(((v[2] & 0x03) << 6) | v[3]));
}

// NSString-style intValue: leading blanks, an optional sign, digits; saturates to int.
qint64 leadingInteger(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text[i].isSpace()) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  qint64 value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = std::min<qint64>(value * 10 + (text[i].unicode() - u'0'), qint64(INT_MAX) + 1);
  }
  if (negative) return std::max<qint64>(-value, INT_MIN);
  return std::min<qint64>(value, INT_MAX);
}

// Finds the first CR LF CR LF at or after a position. Remembers its last answer, so a series of
// non-decreasing queries costs one pass over the body in all.
class SeparatorFinder {
 public:
  explicit SeparatorFinder(const QByteArray& body) : body_(body) {}
  qsizetype at(qsizetype from) {
    if (from < 0 || from >= body_.size()) return -1;
    if (from >= from_ && (result_ < 0 || from <= result_) && from_ >= 0) return result_;
    from_ = from;
    result_ = body_.indexOf("\r\n\r\n", from);
    return result_;
  }

 private:
  const QByteArray& body_;
  qsizetype from_ = -1, result_ = -1;
};

// Where the boundary next begins at or after `from`: the first full occurrence, else the start
// of the longest tail of the body that begins the boundary (a boundary cut off by the end of
// the body counts as found as far as it goes); -1 when neither. Knuth-Morris-Pratt, so hostile
// near-matches cost linear time.
class BoundaryFinder {
 public:
  explicit BoundaryFinder(const QByteArray& boundary)
      : boundary_(boundary), fail_(boundary.size()) {
    const qsizetype n = boundary.size();
    qsizetype k = 0;
    for (qsizetype i = 1; i < n; ++i) {
      while (k > 0 && boundary[i] != boundary[k]) k = fail_[k - 1];
      if (boundary[i] == boundary[k]) ++k;
      fail_[i] = k;
    }
  }
  qsizetype find(const QByteArray& body, qsizetype from) const {
    const qsizetype n = boundary_.size();
    qsizetype q = 0;
    for (qsizetype i = from; i < body.size(); ++i) {
      while (q > 0 && body[i] != boundary_[q]) q = fail_[q - 1];
      if (body[i] == boundary_[q]) ++q;
      if (q == n) return i - n + 1;
    }
    return q > 0 ? body.size() - q : -1;
  }

 private:
  const QByteArray& boundary_;
  QList<qsizetype> fail_;
};

// libcrypto, opened the first time its base64 filter or AES is used: mapped at start, it cost
// every program linking the foundation (the host library carries it whole) a few milliseconds of
// relocations for functions few of them call. The functions are taken with the types of
// OpenSSL's own declarations. Null (logged once) when the library cannot be opened.
struct LibCrypto {
  decltype(&::BIO_new) bioNew;
  decltype(&::BIO_f_base64) bioFBase64;
  decltype(&::BIO_s_mem) bioSMem;
  decltype(&::BIO_new_mem_buf) bioNewMemBuf;
  decltype(&::BIO_free) bioFree;
  decltype(&::BIO_free_all) bioFreeAll;
  decltype(&::BIO_set_flags) bioSetFlags;
  decltype(&::BIO_push) bioPush;
  decltype(&::BIO_write) bioWrite;
  decltype(&::BIO_read) bioRead;
  decltype(&::BIO_ctrl) bioCtrl;
  decltype(&::EVP_CIPHER_CTX_new) cipherCtxNew;
  decltype(&::EVP_CIPHER_CTX_free) cipherCtxFree;
  decltype(&::EVP_aes_256_cbc) aes256Cbc;
  decltype(&::EVP_CipherInit_ex) cipherInit;
  decltype(&::EVP_CipherUpdate) cipherUpdate;
  decltype(&::EVP_CipherFinal_ex) cipherFinal;
  decltype(&::OPENSSL_cleanse) cleanse;
};

const LibCrypto* libCrypto() {
  static const std::optional<LibCrypto> loaded = []() -> std::optional<LibCrypto> {
    const auto fail = [](const QString& why) {
      N2LogError(QStringLiteral("%1: %2 (no base64 filter, no AES)")
                     .arg(QString::fromLatin1(CORVIA_LIBCRYPTO_SONAME), why));
      return std::nullopt;
    };
    void* handle = dlopen(CORVIA_LIBCRYPTO_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return fail(QString::fromLocal8Bit(dlerror()));
    LibCrypto c{};
    bool complete = true;
    const auto take = [&](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
      if (!function) complete = false;
    };
    take(c.bioNew, "BIO_new");
    take(c.bioFBase64, "BIO_f_base64");
    take(c.bioSMem, "BIO_s_mem");
    take(c.bioNewMemBuf, "BIO_new_mem_buf");
    take(c.bioFree, "BIO_free");
    take(c.bioFreeAll, "BIO_free_all");
    take(c.bioSetFlags, "BIO_set_flags");
    take(c.bioPush, "BIO_push");
    take(c.bioWrite, "BIO_write");
    take(c.bioRead, "BIO_read");
    take(c.bioCtrl, "BIO_ctrl");
    take(c.cipherCtxNew, "EVP_CIPHER_CTX_new");
    take(c.cipherCtxFree, "EVP_CIPHER_CTX_free");
    take(c.aes256Cbc, "EVP_aes_256_cbc");
    take(c.cipherInit, "EVP_CipherInit_ex");
    take(c.cipherUpdate, "EVP_CipherUpdate");
    take(c.cipherFinal, "EVP_CipherFinal_ex");
    take(c.cleanse, "OPENSSL_cleanse");
    if (!complete) return fail(QStringLiteral("a function is missing"));
    return c;
  }();
  return loaded ? &*loaded : nullptr;
}

// Runs `data` through an EVP cipher in chunks, so lengths never overflow the library's int.
std::optional<QByteArray> runCipher(const QByteArray& data, const QString& key, bool encrypt) {
  const QByteArray keyBytes = key.toUtf8();
  if (keyBytes.size() > 32) {
    N2LogError(QStringLiteral("AES-256 key of %1 bytes refused (at most 32)").arg(keyBytes.size()));
    return std::nullopt;
  }
  const LibCrypto* c = libCrypto();
  if (!c) return std::nullopt;
  unsigned char keyBuffer[33] = {};
  std::memcpy(keyBuffer, keyBytes.constData(), size_t(keyBytes.size()));
  const unsigned char iv[16] = {};

  std::unique_ptr<EVP_CIPHER_CTX, decltype(c->cipherCtxFree)> ctx(c->cipherCtxNew(),
                                                                  c->cipherCtxFree);
  if (!ctx ||
      c->cipherInit(ctx.get(), c->aes256Cbc(), nullptr, keyBuffer, iv, encrypt ? 1 : 0) != 1) {
    c->cleanse(keyBuffer, sizeof keyBuffer);
    return std::nullopt;
  }
  c->cleanse(keyBuffer, sizeof keyBuffer);

  QByteArray out(data.size() + 16, Qt::Uninitialized);
  qsizetype written = 0;
  constexpr qsizetype kChunk = 1 << 24;
  for (qsizetype at = 0; at < data.size(); at += kChunk) {
    const int len = int(std::min(kChunk, data.size() - at));
    int produced = 0;
    if (c->cipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + written,
                        &produced, reinterpret_cast<const unsigned char*>(data.constData()) + at,
                        len) != 1) {
      return std::nullopt;
    }
    written += produced;
  }
  int produced = 0;
  if (c->cipherFinal(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + written,
                     &produced) != 1) {
    return std::nullopt;
  }
  out.truncate(written + produced);
  return out;
}

QString hexWithDigits(const QByteArray& data, const char* digits) {
  QString out(data.size() * 2, Qt::Uninitialized);
  QChar* o = out.data();
  for (char byte : data) {
    const auto b = static_cast<unsigned char>(byte);
    *o++ = QLatin1Char(digits[b >> 4]);
    *o++ = QLatin1Char(digits[b & 15]);
  }
  return out;
}

}  // namespace

// ---- Integers and files

QByteArray dataWithShort(quint16 value) {
  const char bytes[2] = {char(value & 0xFF), char(value >> 8)};
  return QByteArray(bytes, 2);
}

QByteArray dataWithLong(quint64 value) {
  const char bytes[4] = {char(value & 0xFF), char((value >> 8) & 0xFF), char((value >> 16) & 0xFF),
                         char((value >> 24) & 0xFF)};
  return QByteArray(bytes, 4);
}

std::optional<QByteArray> dataWithFirstBytes(quint64 count, const QString& path) {
  QFile file(path);
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) {
    N2LogExceptionImpl(
        Exception(QStringLiteral("NSFileHandleOperationException"), file.errorString()), false,
        kFirstBytesWhere);
    return std::nullopt;
  }
  // Read in bounded chunks: the count may be far larger than the file (or than memory).
  QByteArray result;
  quint64 remaining = count;
  while (remaining > 0) {
    const qint64 want = qint64(std::min<quint64>(remaining, 1 << 16));
    const QByteArray chunk = file.read(want);
    if (chunk.isEmpty()) {
      if (file.error() != QFileDevice::NoError) {
        N2LogExceptionImpl(
            Exception(QStringLiteral("NSFileHandleOperationException"), file.errorString()), false,
            kFirstBytesWhere);
        return std::nullopt;
      }
      break;
    }
    result.append(chunk);
    remaining -= quint64(chunk.size());
  }
  return result;
}

// ---- Text

std::optional<QString> dataAsStringWithEncoding(const QByteArray& data,
                                                QStringConverter::Encoding encoding) {
  QStringDecoder decoder(
      encoding, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
  QString text = decoder.decode(data);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

// ---- Hexadecimal

int hexchar2dec(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

quint8 hex2char(const char* pair) {
  const auto digit = [](char c) -> unsigned {
    const int v = hexchar2dec(c);
    return v < 0 ? 255u : unsigned(v);
  };
  return quint8((16 * digit(pair[0]) + digit(pair[1])) % 256);
}

QByteArray dataWithHex(const QString& hexText) {
  // Pairs are counted in characters but read from the UTF-8 form, as stored data expects; the
  // UTF-8 form is never shorter, so every pair read is inside it.
  const QByteArray utf8 = hexText.toUtf8();
  const qsizetype count = std::min(hexText.size(), utf8.size()) / 2;
  QByteArray out(count, Qt::Uninitialized);
  for (qsizetype k = 0; k < count; ++k) out[k] = char(hex2char(utf8.constData() + 2 * k));
  return out;
}

QString hex(const QByteArray& data) {
  return hexWithDigits(data, "0123456789ABCDEF");
}
QString hexStringValue(const QByteArray& data) {
  return hexWithDigits(data, "0123456789abcdef");
}

// ---- Digests and checksums

QByteArray md5(const QByteArray& data) {
  return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}
QByteArray md5Digest(const QByteArray& data) {
  return md5(data);
}
QByteArray sha1Digest(const QByteArray& data) {
  return QCryptographicHash::hash(data, QCryptographicHash::Sha1);
}

quint32 crc32(const QByteArray& data) {
  uLong crc = ::crc32(0L, Z_NULL, 0);
  const auto* bytes = reinterpret_cast<const Bytef*>(data.constData());
  qsizetype left = data.size();
  while (left > 0) {
    const uInt len = uInt(std::min<qsizetype>(left, 1 << 30));
    crc = ::crc32(crc, bytes, len);
    bytes += len;
    left -= len;
  }
  return quint32(crc);
}

// ---- Strict base64

QString base64(const QByteArray& data) {
  return encodeBase64(data, 0);
}

std::optional<QByteArray> dataWithBase64(const QString& text) {
  if (text.isEmpty() || !isAscii(text)) return std::nullopt;
  QByteArray out;
  out.reserve(text.size() * 3 / 4 + 3);
  quint8 values[4];
  int count = 0;
  for (QChar ch : text) {
    const char16_t c = ch.unicode();
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '=') {
      continue;
    }
    const quint8 v = kDecodingTable[c];
    if (v == kInvalid) return std::nullopt;
    values[count++] = v;
    if (count == 4) {
      appendGroup(out, values, 4);
      count = 0;
    }
  }
  if (count == 1) return std::nullopt;
  if (count > 1) appendGroup(out, values, count);
  return out;
}

// ---- Lenient base64

QString base64EncodingWithLineLength(const QByteArray& data, uint lineLength) {
  return encodeBase64(data, lineLength);
}

QString base64Encoding(const QByteArray& data) {
  return encodeBase64(data, 0);
}

QByteArray dataWithBase64EncodedString(const QString& text) {
  QByteArray out;
  if (text.isEmpty() || !isAscii(text)) return out;
  out.reserve(text.size() * 3 / 4 + 3);
  quint8 values[4] = {};
  int count = 0;
  for (QChar ch : text) {
    const char16_t c = ch.unicode();
    if (c == '=') {
      // A single value still yields a byte whose two low bits the input does not fix.
      if (count == 1) values[1] = 0;
      if (count > 0) appendGroup(out, values, std::max(count, 2));
      return out;
    }
    const quint8 v = kDecodingTable[c];
    if (v == kInvalid) continue;
    values[count++] = v;
    if (count == 4) {
      appendGroup(out, values, 4);
      count = 0;
    }
  }
  return out;  // an unfinished group without "=" is dropped
}

// ---- libcrypto base64 filter

QString base64Encoded(const QByteArray& data) {
  const LibCrypto* c = libCrypto();
  if (!c) return {};
  BIO* b64 = c->bioNew(c->bioFBase64());
  BIO* mem = c->bioNew(c->bioSMem());
  if (!b64 || !mem) {
    c->bioFree(b64);
    c->bioFree(mem);
    return {};
  }
  c->bioSetFlags(b64, BIO_FLAGS_BASE64_NO_NL);
  BIO* chain = c->bioPush(b64, mem);
  constexpr qsizetype kChunk = 1 << 24;
  bool ok = true;
  for (qsizetype at = 0; ok && at < data.size(); at += kChunk) {
    const int len = int(std::min(kChunk, data.size() - at));
    ok = c->bioWrite(chain, data.constData() + at, len) == len;
  }
  ok = ok && int(c->bioCtrl(chain, BIO_CTRL_FLUSH, 0, nullptr)) == 1;  // BIO_flush
  QString result;
  if (ok) {
    char* bytes = nullptr;
    const long length = c->bioCtrl(mem, BIO_CTRL_INFO, 0, &bytes);  // BIO_get_mem_data
    result = QString::fromLatin1(bytes, qsizetype(length));
  }
  c->bioFreeAll(chain);
  return result;
}

QByteArray base64Decoded(const QByteArray& base64Text) {
  if (base64Text.size() > INT_MAX) return {};
  const LibCrypto* c = libCrypto();
  if (!c) return {};
  BIO* mem = c->bioNewMemBuf(base64Text.constData(), int(base64Text.size()));
  BIO* b64 = c->bioNew(c->bioFBase64());
  if (!b64 || !mem) {
    c->bioFree(b64);
    c->bioFree(mem);
    return {};
  }
  c->bioSetFlags(b64, BIO_FLAGS_BASE64_NO_NL);
  BIO* chain = c->bioPush(b64, mem);
  QByteArray out;
  char buffer[512];
  for (;;) {
    const int got = c->bioRead(chain, buffer, sizeof buffer);
    if (got <= 0) break;
    out.append(buffer, got);
  }
  c->bioFreeAll(chain);
  return out;
}

// ---- AES

std::optional<QByteArray> AES256EncryptWithKey(const QByteArray& data, const QString& key) {
  return runCipher(data, key, true);
}

std::optional<QByteArray> AES256DecryptWithKey(const QByteArray& data, const QString& key) {
  return runCipher(data, key, false);
}

// ---- multipart

QVariantMap parseHeaders(const char* bytes, qsizetype length) {
  QVariantMap headers;
  qsizetype i = 0;
  while (i < length) {
    qsizetype sep = i;
    while (sep < length && bytes[sep] != ':' && bytes[sep] != '=') ++sep;
    // A remainder without a separator names nothing.
    if (sep >= length) break;
    std::optional<QString> name = detail::strictUtf8(bytes + i, sep - i);
    if (name) {
      const qsizetype lineBreak = name->indexOf(QLatin1String("\r\n"));
      if (lineBreak >= 0) *name = name->mid(lineBreak + 2);
    }

    qsizetype start = sep + 1;
    while (start < length && bytes[start] == ' ') ++start;
    qsizetype end = start;
    while (end < length && bytes[end] != ';' && bytes[end] != '\0' &&
           !(bytes[end] == '\r' && end + 1 < length && bytes[end + 1] == '\n')) {
      ++end;
    }
    const char* value = bytes + start;
    qsizetype valueLength = end - start;
    if (valueLength >= 2 && value[0] == '"' && value[valueLength - 1] == '"') {
      ++value;
      valueLength -= 2;
    }
    const std::optional<QString> text = detail::strictUtf8(value, valueLength);
    if (name && text) headers.insert(*name, *text);

    i = end + ((end < length && bytes[end] == ';') ? 1 : 2);
    while (i < length && bytes[i] == ' ') ++i;
  }
  return headers;
}

std::optional<QVariantList> multipartArrayWithBoundary(const QByteArray& body,
                                                       const QString& boundaryText,
                                                       qint64* latestPosition) {
  const QByteArray boundary = boundaryText.toUtf8();
  const qsizetype n = boundary.size();
  const qsizetype L = body.size();
  if (n == 0 || n >= L) return std::nullopt;
  const char* b = body.constData();

  QVariantList parts;
  const BoundaryFinder boundaries(boundary);
  SeparatorFinder skipSeparators(body), partSeparators(body);
  bool first = true;
  qsizetype previousEnd = 0;
  qsizetype pos = 0;
  // The boundary after the current one, found once and reused by the next turn.
  qsizetype nextFrom = -1, next = -1;
  while (pos < L) {
    const bool known = nextFrom >= 0 && pos >= nextFrom && (next < 0 || pos <= next);
    const qsizetype p = known ? next : boundaries.find(body, pos);
    if (p < 0) break;
    nextFrom = p + n;
    next = nextFrom < L ? boundaries.find(body, nextFrom) : -1;

    // The header block that may carry a Content-Length ends before the next boundary: blocks
    // never overlap, so reading them all costs one pass, and a later part's header cannot move
    // the scan past its own boundary.
    qint64 skip = 0;
    if (p + 7 < L) {
      const qsizetype q = skipSeparators.at(p + 3);
      if (q >= 0 && q + 4 < L && (next < 0 || q < next)) {
        const QVariantMap headers = parseHeaders(b + p + 3, q - (p + 3));
        skip = leadingInteger(headers.value(QStringLiteral("Content-Length")).toString());
      }
    }

    if (first) {
      first = false;
    } else {
      const qsizetype headerStart = previousEnd + 2;
      const qsizetype found = partSeparators.at(headerStart);
      const qsizetype headerEnd = found >= 0 ? found : L - 4;
      const qsizetype c = headerEnd + 4;
      if (c >= L) return parts;
      // Only a part that is kept has its headers read: its block lies between two boundaries,
      // so all blocks read add up to at most the body.
      if (p - 2 > c) {
        QVariantMap part;
        if (headerStart < headerEnd) part = parseHeaders(b + headerStart, headerEnd - headerStart);
        const bool lineBreakBefore = b[p - 4] == '\r' && b[p - 3] == '\n';
        const qsizetype length = std::max<qsizetype>(0, p - c - (lineBreakBefore ? 4 : 2));
        part.insert(QStringLiteral("data"), body.mid(c, length));
        part.insert(QStringLiteral("endOfPart"), qint64(p));
        parts.append(part);
        if (latestPosition) *latestPosition = qint64(c + length);
      }
    }

    previousEnd = p + n;
    // A hostile Content-Length may point backwards or past the end: clamp it so the scan
    // always moves forward and ends.
    pos = qsizetype(std::min<qint64>(qint64(p) + n + std::max<qint64>(skip, 0), L));
  }
  return parts;
}

std::optional<QVariantList> multipartArray(const QByteArray& body) {
  qsizetype end = 0;
  while (end < body.size() && body[end] != '\r' && body[end] != '\0') ++end;
  const std::optional<QString> boundary = detail::strictUtf8(body.constData(), end);
  if (!boundary || boundary->isEmpty()) return std::nullopt;
  return multipartArrayWithBoundary(body, *boundary, nullptr);
}

// ---- Prefix and suffix

bool hasPrefixBytes(const QByteArray& data, const void* bytes, qsizetype length) {
  if (!bytes || length <= 0 || data.size() < length) return false;
  return std::memcmp(data.constData(), bytes, size_t(length)) == 0;
}

bool hasSuffixBytes(const QByteArray& data, const void* bytes, qsizetype length) {
  if (!bytes || length <= 0 || data.size() < length) return false;
  return std::memcmp(data.constData() + data.size() - length, bytes, size_t(length)) == 0;
}

}  // namespace n2::data
