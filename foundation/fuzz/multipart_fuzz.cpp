// Any bytes as a multipart body, with the boundary from its first line and with short fixed
// ones, and as a header block: no read outside the input, no endless scan, every part's content
// inside the body, and the same parts as a plain position-by-position scan (the reference
// below, written for clarity rather than speed).
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/DataExtensions.h"

namespace {

// Bounds every returned part: endOfPart must lie in [0, body size], the data must be no longer
// than the body, and latest must be -1 (untouched) or within the body.
void check(const QByteArray& body, const std::optional<QVariantList>& parts, qint64 latest) {
  if (!parts) return;
  for (const QVariant& p : *parts) {
    const QVariantMap part = p.toMap();
    const qint64 end = part.value(QStringLiteral("endOfPart")).toLongLong();
    if (end < 0 || end > body.size()) std::abort();
    if (part.value(QStringLiteral("data")).toByteArray().size() > body.size()) std::abort();
  }
  if (latest < -1 || latest > body.size()) std::abort();
}

// Reads an optional sign and then ASCII digits at the start of the trimmed text and ignores the
// rest. Digits too long for qint64 give INT_MIN after '-' and INT_MAX otherwise. Other results are
// clamped to int, so "5000000000x" gives INT_MAX, while "-" or "abc" gives 0.
qint64 leadingInt(const QString& text) {
  bool ok = false;
  const QString t = text.trimmed();
  qsizetype end = 0;
  if (end < t.size() && (t[end] == u'-' || t[end] == u'+')) ++end;
  while (end < t.size() && t[end].isDigit() && t[end].unicode() < 128) ++end;
  const qint64 v = t.left(end).toLongLong(&ok);
  if (!ok) return end > 1 || (end == 1 && t[0].isDigit()) ? (t[0] == u'-' ? INT_MIN : INT_MAX) : 0;
  return std::clamp<qint64>(v, INT_MIN, INT_MAX);
}

// Whether the boundary begins at `at` (cut off by the end of the body counts).
bool boundaryAt(const QByteArray& body, const QByteArray& boundary, qsizetype at) {
  // With a boundary "--b" two bytes before the end, only those two bytes are compared.
  const qsizetype m = std::min(boundary.size(), body.size() - at);
  return std::memcmp(body.constData() + at, boundary.constData(), size_t(m)) == 0;
}

std::optional<QVariantList> reference(const QByteArray& body, const QByteArray& boundary,
                                      qint64* latest) {
  const qsizetype n = boundary.size(), L = body.size();
  // An empty boundary, or one not shorter than the body, gives no result.
  if (n == 0 || n >= L) return std::nullopt;
  const char* b = body.constData();
  QVariantList parts;
  bool first = true;
  qsizetype previousEnd = 0;
  for (qsizetype pos = 0; pos < L;) {
    if (!boundaryAt(body, boundary, pos)) {
      ++pos;
      continue;
    }
    const qsizetype p = pos;
    qsizetype next = p + n;
    while (next < L && !boundaryAt(body, boundary, next)) ++next;
    qint64 skip = 0;
    // When a blank line ends a header block before the next boundary, its Content-Length makes the
    // scan skip that many bytes after this boundary. The headers are read from three bytes past
    // the boundary's start.
    if (p + 7 < L) {
      const qsizetype q = body.indexOf("\r\n\r\n", p + 3);
      if (q >= 0 && q + 4 < L && q < next) {
        skip = leadingInt(n2::data::parseHeaders(b + p + 3, q - p - 3)
                              .value(QStringLiteral("Content-Length"))
                              .toString());
      }
    }
    // The first boundary only opens. Each later one closes a part whose headers start two bytes
    // after the previous boundary.
    if (first) {
      first = false;
    } else {
      const qsizetype hs = previousEnd + 2;
      const qsizetype found = hs < L ? body.indexOf("\r\n\r\n", hs) : -1;
      // Without a blank line, the content would start at the body's end, so the scan stops and
      // keeps the parts found so far.
      const qsizetype he = found >= 0 ? found : L - 4;
      const qsizetype c = he + 4;
      if (c >= L) return parts;
      if (p - 2 > c) {
        QVariantMap part;
        if (hs < he) part = n2::data::parseHeaders(b + hs, he - hs);
        // Drops the line break before the boundary. With c=30 and p=50, a "\r\n" at 46 gives len
        // 16, otherwise 18.
        const qsizetype len =
            std::max<qsizetype>(0, p - c - ((b[p - 4] == '\r' && b[p - 3] == '\n') ? 4 : 2));
        part.insert(QStringLiteral("data"), body.mid(c, len));
        part.insert(QStringLiteral("endOfPart"), qint64(p));
        parts.append(part);
        *latest = c + len;
      }
    }
    previousEnd = p + n;
    // A negative skip is ignored, and the jump is clamped to the body's end.
    pos = qsizetype(std::min<qint64>(qint64(p) + n + std::max<qint64>(skip, 0), L));
  }
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace n2::data;
  const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));

  (void)multipartArray(body);
  // "abab" can overlap itself, and "\r\n" matches every line break.
  for (const char* boundary : {"--b", "b", "\r\n", "abab"}) {
    qint64 latest = -1, expectedLatest = -1;
    const std::optional<QVariantList> parts =
        multipartArrayWithBoundary(body, QString::fromLatin1(boundary), &latest);
    check(body, parts, latest);
    if (parts != reference(body, boundary, &expectedLatest) || latest != expectedLatest) {
      std::abort();
    }
  }
  (void)parseHeaders(body.constData(), body.size());
  return 0;
}
