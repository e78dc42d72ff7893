#include "DicomModuleParts.h"
#include "host/DicomStructureCheck.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctag.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/FileManagerExtensions.h"

namespace corviadicom {

namespace {

using Verdict = DicomStructureCheck::Verdict;
constexpr quint64 kNoEnd = std::numeric_limits<quint64>::max();
constexpr quint32 kUndefinedLength = 0xFFFFFFFFu;
// A deflated data set is inflated as it is walked; beyond this it is not looked at further.
constexpr quint64 kMaxInflated = quint64(4) << 30;
// DCMTK cannot leave the values of a deflated data set where they lie: it inflates and loads all
// of them up to the pixel data. A few megabytes can inflate to gigabytes, so a deflated data set
// whose elements before the pixel data take more than this is refused.
constexpr quint64 kMaxDeflatedHeader = quint64(64) << 20;

// ---- Byte sources ---------------------------------------------------------------------------

class Source {
 public:
  virtual ~Source() = default;
  // Reads exactly `n` bytes; false when the data ends first.
  virtual bool read(char* out, quint64 n) = 0;
  // Skips `n` bytes; false when the data ends first.
  virtual bool skip(quint64 n) = 0;
  virtual quint64 position() const = 0;
  // The position where the data ends, when known without reading it (kNoEnd otherwise).
  virtual quint64 knownEnd() const = 0;
  virtual bool atEnd() = 0;
  // Where a read failed for another reason than the end of the data.
  virtual bool failed() const = 0;
  // Goes back to `p`, a position already read (the meta header's walk stops before the data set).
  virtual void seek(quint64 p) = 0;
};

// Bytes in memory: a file read whole, or a caller's buffer.
class MemorySource : public Source {
 public:
  MemorySource(const char* data, quint64 size) : m_data(data), m_size(size) {}
  bool read(char* out, quint64 n) override {
    if (n > m_size - m_pos) {
      m_pos = m_size;  // as a device that ran dry
      return false;
    }
    std::memcpy(out, m_data + m_pos, n);
    m_pos += n;
    return true;
  }
  bool skip(quint64 n) override {
    if (n > m_size - m_pos) return false;
    m_pos += n;
    return true;
  }
  quint64 position() const override { return m_pos; }
  quint64 knownEnd() const override { return m_size; }
  bool atEnd() override { return m_pos >= m_size; }
  bool failed() const override { return false; }
  void seek(quint64 p) override { m_pos = std::min(p, m_size); }

 private:
  const char* m_data;
  quint64 m_size;
  quint64 m_pos = 0;
};

class DeviceSource : public Source {
 public:
  DeviceSource(QIODevice* device, quint64 size) : m_device(device), m_size(size) {}
  bool read(char* out, quint64 n) override {
    while (n > 0) {
      if (m_pos == m_buffer.size() && !refill()) return false;
      const quint64 take = std::min<quint64>(n, quint64(m_buffer.size() - m_pos));
      std::memcpy(out, m_buffer.constData() + m_pos, take);
      m_pos += qsizetype(take);
      out += take;
      n -= take;
    }
    return true;
  }
  bool skip(quint64 n) override {
    const quint64 target = position() + n;
    if (n > m_size || target > m_size) return false;
    if (target <= m_bufferStart + quint64(m_buffer.size())) {
      m_pos = qsizetype(target - m_bufferStart);
      return true;
    }
    seek(target);
    return true;
  }
  quint64 position() const override { return m_bufferStart + quint64(m_pos); }
  quint64 knownEnd() const override { return m_size; }
  bool atEnd() override { return position() >= m_size; }
  bool failed() const override { return m_failed; }
  void seek(quint64 p) override {
    m_bufferStart = p;
    m_buffer.clear();
    m_pos = 0;
    if (!m_device->seek(qint64(p))) m_failed = true;
  }

 private:
  bool refill() {
    m_bufferStart = position();
    m_pos = 0;
    m_buffer = m_device->read(8 * 1024);
    if (m_buffer.isEmpty() && m_bufferStart < m_size) m_failed = true;
    return !m_buffer.isEmpty();
  }

  QIODevice* m_device;
  quint64 m_size;
  QByteArray m_buffer;
  quint64 m_bufferStart = 0;
  qsizetype m_pos = 0;
  bool m_failed = false;
};

// A raw deflate stream (as the deflated transfer syntax stores the data set) read from another
// source.
class InflateSource : public Source {
 public:
  explicit InflateSource(Source& compressed) : m_in(compressed) {
    m_ok = inflateInit2(&m_z, -MAX_WBITS) == Z_OK;
  }
  ~InflateSource() override { inflateEnd(&m_z); }
  bool read(char* out, quint64 n) override {
    while (n > 0) {
      if (m_pos == m_out.size() && !refill()) return false;
      const quint64 take = std::min<quint64>(n, quint64(m_out.size() - m_pos));
      std::memcpy(out, m_out.constData() + m_pos, take);
      m_pos += qsizetype(take);
      m_consumed += take;
      out += take;
      n -= take;
    }
    return true;
  }
  bool skip(quint64 n) override {
    while (n > 0) {
      if (m_pos == m_out.size() && !refill()) return false;
      const quint64 take = std::min<quint64>(n, quint64(m_out.size() - m_pos));
      m_pos += qsizetype(take);
      m_consumed += take;
      n -= take;
    }
    return true;
  }
  quint64 position() const override { return m_consumed; }
  quint64 knownEnd() const override { return kNoEnd; }
  bool atEnd() override { return m_pos == m_out.size() && !refill(); }
  bool failed() const override { return !m_ok || m_tooLarge || m_in.failed(); }
  void seek(quint64) override {}  // only walked forward
  bool tooLarge() const { return m_tooLarge; }

 private:
  bool refill() {
    if (!m_ok || m_ended || m_tooLarge) return false;
    m_out.resize(64 * 1024);
    m_pos = 0;
    for (;;) {
      if (m_z.avail_in == 0 && !m_inputDone) {
        const quint64 left = m_in.knownEnd() - m_in.position();
        const quint64 chunk = std::min<quint64>(left, sizeof m_inBuffer);
        if (chunk == 0 || !m_in.read(m_inBuffer, chunk)) {
          m_inputDone = true;  // what zlib still holds may yet come out
        } else {
          m_z.next_in = reinterpret_cast<Bytef*>(m_inBuffer);
          m_z.avail_in = uInt(chunk);
        }
      }
      m_z.next_out = reinterpret_cast<Bytef*>(m_out.data());
      m_z.avail_out = uInt(m_out.size());
      const int rc = inflate(&m_z, Z_NO_FLUSH);
      const qsizetype produced = m_out.size() - qsizetype(m_z.avail_out);
      if (rc == Z_STREAM_END)
        m_ended = true;
      else if (rc != Z_OK && rc != Z_BUF_ERROR)
        m_ok = false;
      else if (rc == Z_BUF_ERROR && produced == 0 && m_z.avail_in > 0)
        m_ok = false;  // no progress possible with input and room: a damaged stream
      if (m_z.total_out > kMaxInflated) m_tooLarge = true;
      if (produced > 0) {
        m_out.resize(produced);
        return true;
      }
      // Nothing came out: the stream ended, failed, or has no input left to work on.
      if (m_ended || !m_ok || m_tooLarge || (m_inputDone && m_z.avail_in == 0)) {
        m_ended = true;
        m_out.clear();
        return false;
      }
    }
  }

  Source& m_in;
  z_stream m_z{};
  bool m_ok = false, m_ended = false, m_tooLarge = false, m_inputDone = false;
  char m_inBuffer[64 * 1024];
  QByteArray m_out;
  qsizetype m_pos = 0;
  quint64 m_consumed = 0;
};

// ---- The walk -------------------------------------------------------------------------------

struct Syntax {
  bool explicitVR = true;
  bool bigEndian = false;
};
constexpr Syntax kImplicitLittle{false, false};
constexpr Syntax kExplicitLittle{true, false};
constexpr Syntax kExplicitBig{true, true};

bool isItemTag(quint16 g, quint16 e) {
  return g == 0xFFFE && e == 0xE000;
}

// The value representations whose explicit form has a 4-byte length after 2 reserved bytes.
bool hasLongLength(const char vr[2]) {
  static const char* const kLong[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                      "SV", "UC", "UN", "UR", "UT", "UV"};
  static const char* const kShort[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT",
                                       "FL", "FD", "IS", "LO", "LT", "PN", "SH",
                                       "SL", "SS", "ST", "TM", "UI", "UL", "US"};
  for (const char* v : kLong)
    if (vr[0] == v[0] && vr[1] == v[1]) return true;
  for (const char* v : kShort)
    if (vr[0] == v[0] && vr[1] == v[1]) return false;
  // An unknown VR of two capital letters is taken for a future VR (long length), anything else
  // for a damaged one (short length), as DCMTK reads them.
  return vr[0] >= 'A' && vr[0] <= 'Z' && vr[1] >= 'A' && vr[1] <= 'Z';
}

class Walk {
 public:
  Walk(Source& source, int maxDepth) : m_src(source), m_maxDepth(maxDepth) {}

  // The elements of a data set at nesting `depth`, up to `end` (kNoEnd: the end of the data).
  // `itemOfUndefinedLength`: an item delimiter ends it, and must come. `metaOnly`: the meta
  // header, read as DCMTK reads it: when it starts with its group length, every element that
  // starts within that length, whatever its group; otherwise the elements of group 0002. It stops
  // where DCMTK's data set starts and keeps the transfer syntax UID.
  Verdict dataset(Syntax syntax, quint64 end, int depth, bool itemOfUndefinedLength,
                  bool metaOnly = false);
  // The items of a sequence whose elements lie at `depth`, within `bound` (kNoEnd: the end of
  // the data). `delimited`: a sequence of undefined length, ended by its delimiter; otherwise it
  // ends at `bound`. `fragments`: encapsulated pixel data, whose items are bytes, not data sets.
  // `firstTagRead`: the first item's tag was read already.
  Verdict items(Syntax syntax, quint64 bound, int depth, bool fragments, bool delimited,
                bool firstTagRead = false);

  int deepest() const { return m_deepest; }
  const QString& detail() const { return m_detail; }
  const QString& transferSyntaxUID() const { return m_transferSyntax; }
  // Where the pixel data of the outermost data set starts (kNoEnd when none was met).
  quint64 pixelDataAt() const { return m_pixelDataAt; }
  // That pixel data (float or double float pixel data too), as the walk's result tells it.
  quint16 pixelDataElement() const { return m_pixelElement; }
  quint64 pixelDataLength() const { return m_pixelLength; }
  qint64 pixelDataFragments() const { return m_pixelFragments; }
  // Where the meta header's leading group length says it ends (0 when there is none).
  quint64 metaBound() const { return m_metaBound; }

 private:
  Verdict fail(Verdict v, const QString& why) {
    if (m_detail.isEmpty())
      m_detail =
          why + QStringLiteral(" (byte ") + QString::number(m_src.position()) + QLatin1Char(')');
    return v;
  }
  // A read that came short: the end of the data, or an error of the device.
  Verdict shortRead() {
    return m_src.failed() ? fail(Verdict::Unreadable, QStringLiteral("read error"))
                          : fail(Verdict::Truncated, QStringLiteral("the file ends early"));
  }
  // Whether `n` more bytes lie within `end`.
  bool fits(quint64 end, quint64 n) const { return end == kNoEnd || m_src.position() + n <= end; }
  bool u16(Syntax s, quint16& v) {
    unsigned char b[2];
    if (!m_src.read(reinterpret_cast<char*>(b), 2)) return false;
    v = s.bigEndian ? quint16(b[0] << 8 | b[1]) : quint16(b[1] << 8 | b[0]);
    return true;
  }
  bool u32(Syntax s, quint32& v) {
    unsigned char b[4];
    if (!m_src.read(reinterpret_cast<char*>(b), 4)) return false;
    v = s.bigEndian ? quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3]
                    : quint32(b[3]) << 24 | quint32(b[2]) << 16 | quint32(b[1]) << 8 | b[0];
    return true;
  }
  // A value of `length` bytes starting here: Complete when it lies within `end` and the data.
  Verdict checkExtent(quint64 end, quint64 length) {
    const quint64 valueEnd = m_src.position() + length;
    if (valueEnd > m_src.knownEnd())
      return fail(Verdict::Truncated, QStringLiteral("the file ends inside a value"));
    if (end != kNoEnd && valueEnd > end)
      return fail(Verdict::Malformed, QStringLiteral("a value longer than what holds it"));
    return Verdict::Complete;
  }
  Verdict enter(int depth) {
    m_deepest = std::max(m_deepest, depth);
    if (depth > m_maxDepth)
      return fail(Verdict::TooDeep, QStringLiteral("sequences nested deeper than ") +
                                        QString::number(m_maxDepth) + QStringLiteral(" levels"));
    return Verdict::Complete;
  }

  Source& m_src;
  int m_maxDepth;
  int m_deepest = 0;
  QString m_detail, m_transferSyntax;
  // Where the meta header ends for DCMTK: the end its leading group length tells (0: none).
  quint64 m_metaBound = 0;
  quint64 m_pixelDataAt = kNoEnd;
  quint16 m_pixelElement = 0;
  quint64 m_pixelLength = 0;
  qint64 m_pixelFragments = -1;
  bool m_countingFragments = false;  // while the outermost pixel data's fragments are walked
};

Verdict Walk::dataset(Syntax syntax, quint64 end, int depth, bool itemOfUndefinedLength,
                      bool metaOnly) {
  const quint64 first = m_src.position();
  for (;;) {
    if (end != kNoEnd && m_src.position() >= end) {
      return itemOfUndefinedLength ? fail(Verdict::Malformed, QStringLiteral("an item without end"))
                                   : Verdict::Complete;
    }
    if (metaOnly && m_metaBound != 0 && m_src.position() >= m_metaBound) return Verdict::Complete;
    if (end == kNoEnd && m_src.atEnd()) {
      if (m_src.failed()) return shortRead();
      return itemOfUndefinedLength
                 ? fail(Verdict::Truncated, QStringLiteral("the file ends inside an item"))
                 : Verdict::Complete;
    }
    if (!fits(end, 8))
      return fail(Verdict::Malformed,
                  QStringLiteral("an element that crosses the end of its item"));
    const quint64 start = m_src.position();
    quint16 group = 0, element = 0;
    if (!u16(syntax, group) || !u16(syntax, element)) return shortRead();
    const bool firstOfMeta = metaOnly && start == first;
    if (metaOnly && m_metaBound == 0 && group != 0x0002) {
      m_src.seek(start);
      return Verdict::Complete;
    }

    quint32 length = 0;
    if (group == 0xFFFE) {
      if (!u32(syntax, length)) return shortRead();
      if (element == 0xE00D && itemOfUndefinedLength) return Verdict::Complete;
      return fail(Verdict::Malformed, QStringLiteral("an item or delimiter outside a sequence"));
    }
    bool sequenceVR = false, unknownVR = !syntax.explicitVR;
    if (syntax.explicitVR) {
      char vr[2];
      if (!m_src.read(vr, 2)) return shortRead();
      sequenceVR = vr[0] == 'S' && vr[1] == 'Q';
      unknownVR = vr[0] == 'U' && vr[1] == 'N';
      if (hasLongLength(vr)) {
        if (!fits(end, 6))
          return fail(Verdict::Malformed, QStringLiteral("an element that crosses its item's end"));
        if (!m_src.skip(2) || !u32(syntax, length)) return shortRead();
      } else {
        quint16 shortLength = 0;
        if (!u16(syntax, shortLength)) return shortRead();
        length = shortLength;
      }
    } else {
      if (!u32(syntax, length)) return shortRead();
      sequenceVR = DcmTag(group, element).getEVR() == EVR_SQ;
    }
    const bool pixelData = group == 0x7FE0 && element == 0x0010;
    if (pixelData && depth == 0 && m_pixelDataAt == kNoEnd) m_pixelDataAt = start;
    const bool anyPixelData =
        group == 0x7FE0 && (element == 0x0010 || element == 0x0008 || element == 0x0009);
    const bool firstPixelData = anyPixelData && depth == 0 && m_pixelElement == 0;
    if (firstPixelData) {
      m_pixelElement = element;
      m_pixelLength = length == kUndefinedLength ? 0 : length;
    }
    // What DCMTK takes for a sequence without its VR saying so (an unknown VR with undefined
    // length) it reads as implicit VR little endian.
    const Syntax inner = sequenceVR || !syntax.explicitVR ? syntax : kImplicitLittle;

    if (length == kUndefinedLength) {
      // Encapsulated pixel data holds fragments; anything else of undefined length is read as
      // a sequence (DCMTK refuses what it cannot take as one).
      if (pixelData && !sequenceVR) {
        m_countingFragments = firstPixelData;
        if (firstPixelData) m_pixelFragments = 0;
        const Verdict v = items(syntax, end, depth, true, true);
        m_countingFragments = false;
        if (v != Verdict::Complete) return v;
        // The first item is the offset table.
        if (firstPixelData) m_pixelFragments = std::max<qint64>(0, m_pixelFragments - 1);
        continue;
      }
      Verdict v = enter(depth + 1);
      if (v == Verdict::Complete) v = items(inner, end, depth + 1, false, true);
      if (v != Verdict::Complete) return v;
      continue;
    }

    const Verdict extent = checkExtent(end, length);
    if (extent != Verdict::Complete) return extent;
    const quint64 valueEnd = m_src.position() + length;
    if (sequenceVR) {
      Verdict v = enter(depth + 1);
      if (v == Verdict::Complete) v = items(syntax, valueEnd, depth + 1, false, false);
      if (v != Verdict::Complete) return v;
      if (m_src.position() < valueEnd && !m_src.skip(valueEnd - m_src.position()))
        return shortRead();
      continue;
    }
    if (length >= 8 && unknownVR && !pixelData) {
      // DCMTK may know the element as a sequence from a dictionary, or turn an element of
      // unknown VR into one: when the value starts with an item, it is walked as a sequence.
      quint16 g = 0, e = 0;
      if (!u16(inner, g) || !u16(inner, e)) return shortRead();
      if (isItemTag(g, e)) {
        const QString before = m_detail;
        Verdict v = enter(depth + 1);
        if (v == Verdict::Complete) v = items(inner, valueEnd, depth + 1, false, false, true);
        if (v == Verdict::TooDeep || v == Verdict::Unreadable) return v;
        m_detail = before;  // not a sequence after all: its bytes are only a value
      }
      if (m_src.position() > valueEnd)
        return fail(Verdict::Malformed, QStringLiteral("a value read past its end"));
      if (!m_src.skip(valueEnd - m_src.position())) return shortRead();
      continue;
    }
    if (firstOfMeta && group == 0x0002 && element == 0x0000 && length >= 4) {
      // DCMTK takes the group length from the first element only (its first value), and then
      // reads every element that starts before the length is used up as part of the meta
      // header, even one of another group that runs far past it.
      quint32 groupLength = 0;
      if (!u32(syntax, groupLength) || !m_src.skip(length - 4)) return shortRead();
      m_metaBound = m_src.position() + groupLength;
      continue;
    }
    if (metaOnly && group == 0x0002 && element == 0x0010 && length <= 1024) {
      QByteArray uid(qsizetype(length), '\0');
      if (!m_src.read(uid.data(), length)) return shortRead();
      while (!uid.isEmpty() && (uid.endsWith('\0') || uid.endsWith(' '))) uid.chop(1);
      m_transferSyntax = QString::fromLatin1(uid);
      continue;
    }
    if (!m_src.skip(length)) return shortRead();
  }
}

Verdict Walk::items(Syntax syntax, quint64 end, int depth, bool fragments, bool delimited,
                    bool firstTagRead) {
  for (bool tagRead = firstTagRead;; tagRead = false) {
    quint16 group = 0xFFFE, element = 0xE000;
    if (!tagRead) {
      if (end != kNoEnd && m_src.position() >= end) {
        return delimited ? fail(Verdict::Malformed, QStringLiteral("a sequence without end"))
                         : Verdict::Complete;
      }
      if (end == kNoEnd && m_src.atEnd())
        return m_src.failed()
                   ? shortRead()
                   : fail(Verdict::Truncated, QStringLiteral("the file ends inside a sequence"));
      if (!fits(end, 8))
        return fail(Verdict::Malformed, QStringLiteral("an item that crosses its sequence's end"));
      if (!u16(syntax, group) || !u16(syntax, element)) return shortRead();
    } else if (!fits(end, 4)) {
      return fail(Verdict::Malformed, QStringLiteral("an item that crosses its sequence's end"));
    }
    quint32 length = 0;
    if (!u32(syntax, length)) return shortRead();
    if (group == 0xFFFE && element == 0xE0DD) {
      if (delimited) return Verdict::Complete;
      continue;  // a delimiter in a sequence of defined length: nothing to read
    }
    if (!isItemTag(group, element))
      return fail(Verdict::Malformed,
                  QStringLiteral("a sequence holding something else than items"));
    if (length == kUndefinedLength) {
      if (fragments)
        return fail(Verdict::Malformed,
                    QStringLiteral("a pixel data fragment of undefined length"));
      const Verdict v = dataset(syntax, end, depth, true);
      if (v != Verdict::Complete) return v;
      continue;
    }
    const Verdict extent = checkExtent(end, length);
    if (extent != Verdict::Complete) return extent;
    if (fragments) {
      if (m_countingFragments) ++m_pixelFragments;
      if (!m_src.skip(length)) return shortRead();
      continue;
    }
    const quint64 itemEnd = m_src.position() + length;
    const Verdict v = dataset(syntax, itemEnd, depth, false);
    if (v != Verdict::Complete) return v;
  }
}

// One way of reading the bytes, and what it found.
struct Pass {
  Verdict verdict = Verdict::Unreadable;
  int depth = 0;
  QString detail;
  quint16 pixelElement = 0;
  quint64 pixelLength = 0;
  qint64 pixelFragments = -1;
  void takePixelData(const Walk& walk) {
    pixelElement = walk.pixelDataElement();
    pixelLength = walk.pixelDataLength();
    pixelFragments = walk.pixelDataFragments();
  }
};

int rank(Verdict v) {
  switch (v) {
    case Verdict::Complete:
      return 0;
    case Verdict::Truncated:
      return 1;
    case Verdict::Malformed:
      return 2;
    case Verdict::Unreadable:
      return 3;
    case Verdict::TooDeep:
      return 4;
  }
  return 3;
}

// What the walks read: a device (read in small parts, long values skipped by seeking) or bytes
// in memory.
class Input {
 public:
  Input(QIODevice* device, quint64 size) : m_device(device), m_size(size) {}
  Input(const char* data, quint64 size) : m_data(data), m_size(size) {}
  quint64 size() const { return m_size; }
  // A source of its own, placed at `offset`.
  std::unique_ptr<Source> at(quint64 offset) const {
    std::unique_ptr<Source> s;
    if (m_device != nullptr)
      s = std::make_unique<DeviceSource>(m_device, m_size);
    else
      s = std::make_unique<MemorySource>(m_data, m_size);
    s->seek(offset);
    return s;
  }
  // The first `n` bytes (fewer when there are fewer).
  QByteArray head(qsizetype n) const {
    if (m_device != nullptr) return m_device->read(n);
    return QByteArray(m_data, qsizetype(std::min<quint64>(m_size, quint64(n))));
  }

 private:
  QIODevice* m_device = nullptr;
  const char* m_data = nullptr;
  quint64 m_size = 0;
};

Pass walkFrom(const Input& input, quint64 offset, Syntax syntax, int maxDepth) {
  const std::unique_ptr<Source> source = input.at(offset);
  Walk walk(*source, maxDepth);
  Pass p;
  p.verdict = walk.dataset(syntax, kNoEnd, 0, false);
  p.depth = walk.deepest();
  p.detail = walk.detail();
  p.takePixelData(walk);
  return p;
}

// The meta header from `offset`, then the data set in the syntax it names (every syntax when
// it names none that DCMTK knows).
std::vector<Pass> walkWithMeta(const Input& input, quint64 offset, int maxDepth) {
  const std::unique_ptr<Source> metaSource = input.at(offset);
  Source& source = *metaSource;
  Walk meta(source, maxDepth);
  Pass head;
  head.verdict = meta.dataset(kExplicitLittle, kNoEnd, 0, false, true);
  head.depth = meta.deepest();
  head.detail = meta.detail();
  if (head.verdict != Verdict::Complete) return {head};

  const QByteArray uid = meta.transferSyntaxUID().toLatin1();
  const DcmXfer xfer(uid.constData());
  // The data set from `start`, in the syntax the meta header names.
  const auto walkDataSet = [&](quint64 start) {
    std::vector<Pass> passes;
    if (xfer.getXfer() == EXS_Unknown) {
      for (const Syntax s : {kExplicitLittle, kImplicitLittle, kExplicitBig})
        passes.push_back(walkFrom(input, start, s, maxDepth));
      return passes;
    }
    const Syntax syntax{xfer.isExplicitVR() == OFTrue, xfer.getByteOrder() == EBO_BigEndian};
    if (xfer.getStreamCompression() == ESC_none) {
      passes.push_back(walkFrom(input, start, syntax, maxDepth));
      return passes;
    }
    const std::unique_ptr<Source> compressed = input.at(start);
    InflateSource inflated(*compressed);
    Walk walk(inflated, maxDepth);
    Pass p;
    p.verdict = walk.dataset(syntax, kNoEnd, 0, false);
    const quint64 header = std::min(walk.pixelDataAt(), inflated.position());
    if (inflated.tooLarge() && p.verdict != Verdict::TooDeep) {
      p.verdict = Verdict::Malformed;
      p.detail = QStringLiteral("a deflated data set of more than 4 GiB");
    } else if (header > kMaxDeflatedHeader && p.verdict != Verdict::TooDeep) {
      p.verdict = Verdict::Malformed;
      p.detail = QStringLiteral("a deflated data set of more than 64 MiB before its pixel data");
    } else {
      p.detail = walk.detail();
    }
    p.depth = walk.deepest();
    p.takePixelData(walk);
    passes.push_back(p);
    return passes;
  };
  // The data set starts where the meta header's walk stopped, as DCMTK's does: after the last
  // element that starts within the group length, or after the last of group 0002.
  const quint64 start = source.position();
  std::vector<Pass> passes = walkDataSet(start);
  // Where a wrong group length ends inside an element, the bytes from there are also looked
  // into for nesting too deep (another reader may start there), and refused when they hold it;
  // they say nothing else about the file.
  const quint64 bound = meta.metaBound();
  if (bound != 0 && bound < start) {
    for (const Pass& p : walkDataSet(bound))
      if (p.verdict == Verdict::TooDeep) passes.push_back(p);
  }
  for (Pass& p : passes) p.depth = std::max(p.depth, head.depth);
  return passes;
}

DicomStructureCheck::Result check(const Input& input, int maxDepth) {
  DicomStructureCheck::Result result;
  const quint64 size = input.size();
  if (size == 0) {
    result.verdict = Verdict::Malformed;
    result.detail = QStringLiteral("an empty file");
    return result;
  }
  const QByteArray head = input.head(132);
  std::vector<Pass> passes;
  if (head.size() == 132 && head.mid(128, 4) == "DICM") {
    passes = walkWithMeta(input, 132, maxDepth);
  } else {
    // No preamble: DCMTK guesses the transfer syntax, so every guess is walked; a file that
    // starts with the meta header's "DICM" is walked as that too.
    if (head.startsWith("DICM")) passes = walkWithMeta(input, 4, maxDepth);
    for (const Syntax s : {kExplicitLittle, kImplicitLittle, kExplicitBig})
      passes.push_back(walkFrom(input, 0, s, maxDepth));
  }
  // Too deep in any reading refuses the file; otherwise the reading that went best tells.
  const Pass* chosen = nullptr;
  for (const Pass& p : passes) {
    result.depth = std::max(result.depth, p.depth);
    if (p.verdict == Verdict::TooDeep) {
      chosen = &p;
      break;
    }
    if (!chosen || rank(p.verdict) < rank(chosen->verdict)) chosen = &p;
  }
  result.verdict = chosen->verdict;
  result.detail = chosen->detail;
  result.pixelDataElement = chosen->pixelElement;
  result.pixelDataLength = chosen->pixelLength;
  result.pixelDataFragments = chosen->pixelFragments;
  return result;
}

}  // namespace

DicomStructureCheck::Result checkFile(const QString& path, int maxDepth) {
  DicomStructureCheck::Result r;
  // Opened without waiting (a named pipe would block a plain open until someone writes), and
  // taken only when it is a regular file.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    r.detail = QString::fromLocal8Bit(std::strerror(errno));
    return r;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    r.detail = n2::fm::whyNoRegularFile(unsigned(st.st_mode));
    return r;
  }
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    r.detail = file.errorString();
    return r;
  }
  return check(Input(&file, quint64(std::max<qint64>(0, file.size()))), maxDepth);
}

DicomStructureCheck::Result checkBytes(const char* data, quint64 size, int maxDepth) {
  return check(Input(data, size), maxDepth);
}

}  // namespace corviadicom
