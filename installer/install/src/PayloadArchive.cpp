#include "install/PayloadArchive.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <cerrno>

#include "install/BundleLinks.h"
#include "install/FolderTree.h"

namespace quillon {
namespace {

using Status = UnpackResult::Status;

// The zip archive's CRC-32 of `size` bytes, going on from `crc` (0 to begin with).
std::uint32_t checksumOf(const void* data, std::size_t size, std::uint32_t crc = 0) {
  const auto* bytes = static_cast<const Bytef*>(data);
  uLong value = crc;
  if (!bytes) return crc;
  while (size > 0) {
    const uInt part = uInt(std::min<std::size_t>(size, 1u << 30));
    value = ::crc32(value, bytes, part);
    bytes += part;
    size -= part;
  }
  return std::uint32_t(value);
}

QString errnoText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

// Names written by another system in another Unicode normalisation (NFD, as some write them,
// or NFC) are the same name.
bool sameName(const QString& a, const QString& b) {
  return a == b ||
         a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

// The parts of an entry name, or an empty list when the name is not acceptable.
QStringList entryParts(const QString& name, QString* why) {
  if (name.isEmpty() || name.startsWith(QLatin1Char('/'))) {
    *why = QStringLiteral("absolute or empty name");
    return {};
  }
  QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (const QString& p : parts) {
    if (p == QLatin1String(".") || p == QLatin1String("..")) {
      *why = QStringLiteral("a name with \".\" or \"..\"");
      return {};
    }
  }
  if (parts.isEmpty() || parts.first() != QLatin1String(kBundleName.data(), kBundleName.size())) {
    *why = QStringLiteral("outside \"Corvia Prime.app\"");
    return {};
  }
  return parts;
}

// A first look at a link before it is written: relative, and not climbing out of the bundle by
// its own ".." parts. The full judgement, through other links, comes after unpacking.
bool linkTargetLooksInside(const QStringList& linkParts, const QString& target) {
  if (target.isEmpty() || target.startsWith(QLatin1Char('/'))) return false;
  qsizetype depth = linkParts.size() - 2;  // folders between the bundle and the link
  for (const QString& p : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (p == QLatin1String("..")) {
      if (--depth < 0) return false;
    } else if (p != QLatin1String(".")) {
      ++depth;
    }
  }
  return true;
}

UnpackResult fail(UnpackResult r, Status status, const QString& message) {
  r.status = status;
  r.message = message;
  return r;
}

// ---- The central directory -------------------------------------------------------------------
// Read here, byte by byte, and held against every local header before anything is unpacked.
// The directory alone decides what is written; the checks against the local headers, the end
// records and the extra fields refuse archives that other readers (unzip tools, libarchive)
// would see otherwise, so that what they show is what gets installed.

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagSizesAfterData = 0x0008;
constexpr std::uint16_t kFlagUtf8Name = 0x0800;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
constexpr std::uint16_t kExtraZip64 = 0x0001;
constexpr std::uint16_t kExtraUnicodePath = 0x7075;
constexpr std::uint16_t kHostDos = 0;
constexpr std::uint16_t kHostUnix = 3;
constexpr std::uint32_t kDosFolder = 0x10;

// The archive's bytes, read at any offset.
class Source {
 public:
  virtual ~Source() = default;
  virtual std::uint64_t size() const = 0;
  // False when fewer than `length` bytes are there.
  virtual bool read(std::uint64_t offset, std::size_t length, QByteArray* out) const = 0;
};

class MemorySource : public Source {
 public:
  MemorySource(const void* data, std::size_t size)
      : m_data(static_cast<const char*>(data)), m_size(size) {}
  std::uint64_t size() const override { return m_size; }
  bool read(std::uint64_t offset, std::size_t length, QByteArray* out) const override {
    if (offset > m_size || length > m_size - offset) return false;
    *out = QByteArray(m_data + offset, qsizetype(length));
    return true;
  }

 private:
  const char* m_data;
  std::size_t m_size;
};

class FileSource : public Source {
 public:
  FileSource(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
  std::uint64_t size() const override { return m_size; }
  bool read(std::uint64_t offset, std::size_t length, QByteArray* out) const override {
    if (offset > m_size || length > m_size - offset) return false;
    out->resize(qsizetype(length));
    std::size_t done = 0;
    while (done < length) {
      const ssize_t n = ::pread(m_fd, out->data() + done, length - done, off_t(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += std::size_t(n);
    }
    return true;
  }

 private:
  int m_fd;
  std::uint64_t m_size;
};

// Little-endian fields of a record.
class Fields {
 public:
  explicit Fields(const QByteArray& bytes, qsizetype at = 0) : m_bytes(bytes), m_at(at) {}
  bool has(qsizetype n) const { return m_at >= 0 && n >= 0 && m_bytes.size() - m_at >= n; }
  std::uint64_t take(int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint64_t(std::uint8_t(m_bytes[m_at + i])) << (8 * i);
    m_at += n;
    return v;
  }
  std::uint16_t u16() { return std::uint16_t(take(2)); }
  std::uint32_t u32() { return std::uint32_t(take(4)); }
  std::uint64_t u64() { return take(8); }
  QByteArray bytes(qsizetype n) {
    const QByteArray b = m_bytes.mid(m_at, n);
    m_at += n;
    return b;
  }
  void skip(qsizetype n) { m_at += n; }
  qsizetype at() const { return m_at; }

 private:
  const QByteArray& m_bytes;
  qsizetype m_at;
};

// One entry of the central directory, with what its local header must agree with.
struct CentralEntry {
  QByteArray rawName;
  QString name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::uint64_t localOffset = 0;
  std::uint64_t dataStart = 0;  // where its data begins and ends, once the local header is read
  std::uint64_t dataEnd = 0;
  mode_t type = S_IFREG;  // S_IFDIR, S_IFREG, S_IFLNK or another type (refused later)
  bool executable = false;
};

// Code page 437, the character set of zip names written without the UTF-8 flag: its upper half
// (0x80-0xFF); the lower half is ASCII.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// The name of an entry as its flags say to read it: UTF-8 with the UTF-8 flag, else code page
// 437. Null for a name flagged as UTF-8 that is not: any reading of it would be a guess.
QString nameText(const QByteArray& raw, std::uint16_t flags) {
  if (flags & kFlagUtf8Name) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = utf8.decode(raw);
    if (utf8.hasError()) return QString();
    return name.isNull() ? QString(QLatin1String("")) : name;
  }
  QString name(raw.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < raw.size(); ++i) {
    const auto byte = static_cast<unsigned char>(raw[i]);
    name[i] = QChar(byte < 0x80 ? char16_t(byte) : kCp437High[byte - 0x80]);
  }
  return name;
}

// Reads the zip64 extra field (id 1) of a record: the values whose 32-bit field is full, in
// the order size, compressed size, offset.
bool readZip64Extra(const QByteArray& extra, bool wantSize, bool wantCompressed, bool wantOffset,
                    std::uint64_t* size, std::uint64_t* compressed, std::uint64_t* offset) {
  if (!wantSize && !wantCompressed && !wantOffset) return true;
  Fields f(extra);
  while (f.has(4)) {
    const std::uint16_t id = f.u16();
    const std::uint16_t length = f.u16();
    if (!f.has(length)) return false;
    if (id != kExtraZip64) {
      f.skip(length);
      continue;
    }
    Fields z(extra, f.at());
    const int needed = 8 * (int(wantSize) + int(wantCompressed) + int(wantOffset));
    if (length < needed) return false;
    if (wantSize) *size = z.u64();
    if (wantCompressed) *compressed = z.u64();
    if (wantOffset) *offset = z.u64();
    return true;
  }
  return false;
}

// The name that a Unicode Path extra field (0x7075) gives, which other readers take in place
// of the header's own: null when the record has none. Its layout: a version byte, the CRC-32
// of the header's name, the name in UTF-8.
QString unicodePathOf(const QByteArray& extra) {
  Fields f(extra);
  while (f.has(4)) {
    const std::uint16_t id = f.u16();
    const std::uint16_t length = f.u16();
    if (!f.has(length)) break;
    if (id == kExtraUnicodePath) {
      // Too short to hold a name: one that names nothing, never the header's own.
      if (length < 5) return QStringLiteral("(a damaged field)");
      const QByteArray name = Fields(extra, f.at() + 5).bytes(length - 5);
      return name.isEmpty() ? QStringLiteral("(an empty name)") : QString::fromUtf8(name);
    }
    f.skip(length);
  }
  return QString();
}

// Empty when the record's extra fields leave its name alone, else why.
QString renamedBy(const QByteArray& extra, const QString& name, const char* where) {
  const QString other = unicodePathOf(extra);
  if (other.isNull() || sameName(other, name)) return QString();
  return QStringLiteral("its %1 renames it to \"%2\" (a Unicode Path extra field)")
      .arg(QLatin1String(where), other);
}

struct Directory {
  std::vector<CentralEntry> entries;
  UnpackResult::Status status = UnpackResult::Status::Ok;
  QString message;
  bool ok() const { return status == UnpackResult::Status::Ok; }
};

Directory refuseDirectory(UnpackResult::Status status, const QString& message) {
  Directory d;
  d.status = status;
  d.message = message;
  return d;
}

// Holds an entry's local header against its central record; empty when they agree. The local
// header's extra fields go to `localExtra`.
QString compareLocalHeader(const Source& source, CentralEntry* e, std::uint64_t centralOffset,
                           QByteArray* localExtra) {
  QByteArray head;
  if (e->localOffset >= centralOffset || !source.read(e->localOffset, 30, &head))
    return QStringLiteral("its local header is missing");
  Fields f(head);
  if (f.u32() != kLocalSignature) return QStringLiteral("its local header is missing");
  f.u16();  // version needed
  const std::uint16_t flags = f.u16();
  const std::uint16_t method = f.u16();
  f.u32();  // time and date
  const std::uint32_t crc = f.u32();
  std::uint64_t compressed = f.u32();
  std::uint64_t size = f.u32();
  const std::uint16_t nameLength = f.u16();
  const std::uint16_t extraLength = f.u16();
  QByteArray name, extra;
  if (!source.read(e->localOffset + 30, nameLength, &name) ||
      !source.read(e->localOffset + 30 + nameLength, extraLength, &extra))
    return QStringLiteral("its local header is cut short");
  // Byte for byte: readers that go by the local headers must find the same name.
  if (name != e->rawName) return QStringLiteral("its local header names another file");
  if (method != e->method) return QStringLiteral("its local header has another compression");
  const std::uint16_t meaningful = kFlagEncrypted | kFlagSizesAfterData | kFlagUtf8Name;
  if ((flags & meaningful) != (e->flags & meaningful))
    return QStringLiteral("its local header has other flags");
  if (!readZip64Extra(extra, size == 0xFFFFFFFFu, compressed == 0xFFFFFFFFu, false, &size,
                      &compressed, nullptr))
    return QStringLiteral("its local header's sizes are damaged");
  // With the sizes after the data, the local header may leave them (and the checksum) at 0.
  const bool later = (flags & kFlagSizesAfterData) != 0;
  auto agrees = [later](std::uint64_t local, std::uint64_t central) {
    return local == central || (later && local == 0);
  };
  if (!agrees(crc, e->crc)) return QStringLiteral("its local header has another checksum");
  if (!agrees(compressed, e->compressedSize) || !agrees(size, e->size))
    return QStringLiteral("its local header has other sizes");
  const std::uint64_t dataStart = e->localOffset + 30 + nameLength + extraLength;
  if (e->compressedSize > centralOffset || dataStart > centralOffset - e->compressedSize)
    return QStringLiteral("its data runs into the central directory");
  e->dataStart = dataStart;
  e->dataEnd = dataStart + e->compressedSize;
  *localExtra = extra;
  return QString();
}

Directory readDirectory(const Source& source, const UnpackLimits& limits) {
  using S = UnpackResult::Status;
  const QString cutShort =
      QStringLiteral("The archive has no central directory: it is cut short or damaged.");
  const std::uint64_t size = source.size();
  if (size < 22) return refuseDirectory(S::Unreadable, cutShort);

  // The end record: the last one whose comment reaches exactly the end of the archive.
  const std::uint64_t tailStart = size > 22 + 0xFFFF ? size - (22 + 0xFFFF) : 0;
  QByteArray tail;
  if (!source.read(tailStart, std::size_t(size - tailStart), &tail))
    return refuseDirectory(S::Unreadable, cutShort);
  qsizetype endAt = -1;
  for (qsizetype i = tail.size() - 22; i >= 0; --i) {
    Fields f(tail, i);
    if (f.u32() != kEndSignature) continue;
    f.skip(16);
    if (qsizetype(f.u16()) == tail.size() - (i + 22)) {
      endAt = i;
      break;
    }
  }
  if (endAt < 0) return refuseDirectory(S::Unreadable, cutShort);
  // Some readers (libarchive) take the last end record signature they find, wherever it lies:
  // one in this record's comment would lead them to another central directory than this one.
  for (qsizetype i = endAt + 1; i + 4 <= tail.size(); ++i) {
    if (Fields(tail, i).u32() == kEndSignature)
      return refuseDirectory(
          S::Unreadable,
          QStringLiteral("The archive's end record holds another end record in its comment."));
  }

  Fields end(tail, endAt + 4);
  const std::uint16_t disk = end.u16();
  const std::uint16_t centralDisk = end.u16();
  const std::uint16_t entriesHere = end.u16();
  std::uint64_t count = end.u16();
  std::uint64_t centralSize = end.u32();
  std::uint64_t centralOffset = end.u32();
  std::uint64_t endRecords = tailStart + std::uint64_t(endAt);
  const QString severalParts = QStringLiteral("The archive is one part of several: not supported.");
  const QString twoCounts = QStringLiteral("The archive's end record gives two entry counts.");
  if (disk != 0 || centralDisk != 0) return refuseDirectory(S::Unreadable, severalParts);
  if (entriesHere != count) return refuseDirectory(S::Unreadable, twoCounts);

  // A zip64 locator right before the end record: readers then go by the zip64 end record,
  // whatever the ordinary one says. So does this reading, and where the ordinary record gives
  // a value of its own, both must give the same.
  const bool full = count == 0xFFFF || centralSize == 0xFFFFFFFFu || centralOffset == 0xFFFFFFFFu;
  QByteArray locator;
  const bool hasLocator = endRecords >= 20 && source.read(endRecords - 20, 20, &locator) &&
                          Fields(locator).u32() == kEnd64LocatorSignature;
  if (full && !hasLocator) return refuseDirectory(S::Unreadable, cutShort);
  if (hasLocator) {
    QByteArray record;
    Fields l(locator, 4);
    const std::uint32_t recordDisk = l.u32();
    const std::uint64_t recordAt = l.u64();
    const std::uint32_t disks = l.u32();
    if (recordDisk != 0 || disks != 1) return refuseDirectory(S::Unreadable, severalParts);
    if (recordAt >= endRecords - 20 || !source.read(recordAt, 56, &record))
      return refuseDirectory(S::Unreadable, cutShort);
    Fields r(record);
    if (r.u32() != kEnd64Signature) return refuseDirectory(S::Unreadable, cutShort);
    const std::uint64_t recordSize = r.u64();
    // The record ends where its locator begins, as a writer leaves them.
    if (recordSize < 44 || recordSize > 16384 - 12 || recordAt + 12 + recordSize != endRecords - 20)
      return refuseDirectory(
          S::Unreadable,
          QStringLiteral("The archive's zip64 end record is not where its locator says."));
    r.skip(2 + 2);
    const std::uint32_t disk64 = r.u32();
    const std::uint32_t centralDisk64 = r.u32();
    const std::uint64_t entriesHere64 = r.u64();
    const std::uint64_t count64 = r.u64();
    const std::uint64_t centralSize64 = r.u64();
    const std::uint64_t centralOffset64 = r.u64();
    if (disk64 != 0 || centralDisk64 != 0) return refuseDirectory(S::Unreadable, severalParts);
    if (entriesHere64 != count64) return refuseDirectory(S::Unreadable, twoCounts);
    if ((count != 0xFFFF && count != count64) ||
        (centralSize != 0xFFFFFFFFu && centralSize != centralSize64) ||
        (centralOffset != 0xFFFFFFFFu && centralOffset != centralOffset64))
      return refuseDirectory(
          S::Unreadable,
          QStringLiteral("The archive's end record and its zip64 end record disagree."));
    count = count64;
    centralSize = centralSize64;
    centralOffset = centralOffset64;
    endRecords = recordAt;
  }
  if (centralOffset > endRecords || centralSize != endRecords - centralOffset)
    return refuseDirectory(
        S::Unreadable,
        QStringLiteral("The archive's central directory is not where its end record says."));
  if (count > limits.maxEntries)
    return refuseDirectory(S::Rejected, QStringLiteral("The archive holds too many entries."));

  QByteArray central;
  if (!source.read(centralOffset, std::size_t(centralSize), &central))
    return refuseDirectory(S::Unreadable, cutShort);
  Directory directory;
  directory.entries.reserve(std::size_t(count));
  Fields f(central);
  std::uint64_t declared = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!f.has(46) || f.u32() != kCentralSignature)
      return refuseDirectory(S::Unreadable,
                             QStringLiteral("The archive's central directory is damaged."));
    CentralEntry e;
    const std::uint16_t madeBy = f.u16();
    f.u16();  // version needed
    e.flags = f.u16();
    e.method = f.u16();
    f.u32();  // time and date
    e.crc = f.u32();
    e.compressedSize = f.u32();
    e.size = f.u32();
    const std::uint16_t nameLength = f.u16();
    const std::uint16_t extraLength = f.u16();
    const std::uint16_t commentLength = f.u16();
    const std::uint16_t startDisk = f.u16();
    f.u16();  // internal attributes
    const std::uint32_t external = f.u32();
    e.localOffset = f.u32();
    if (!f.has(qsizetype(nameLength) + extraLength + commentLength))
      return refuseDirectory(S::Unreadable,
                             QStringLiteral("The archive's central directory is damaged."));
    e.rawName = f.bytes(nameLength);
    const QByteArray extra = f.bytes(extraLength);
    f.skip(commentLength);
    e.name = nameText(e.rawName, e.flags);
    if (e.name.isNull())
      return refuseDirectory(
          S::Rejected, QStringLiteral("\"%1\": its name is flagged as UTF-8 but is not UTF-8.")
                           .arg(QString::fromUtf8(e.rawName)));
    // No file system takes such a name; readers cut it at the NUL and unpack the entry under
    // the part before it.
    if (e.rawName.contains('\0'))
      return refuseDirectory(S::Rejected,
                             QStringLiteral("\"%1\": its name holds a NUL byte.")
                                 .arg(QString(e.name).replace(QChar(0), QStringLiteral("\\0"))));
    auto refuse = [&](const QString& why) {
      return refuseDirectory(S::Unreadable, QStringLiteral("\"%1\": %2.").arg(e.name, why));
    };
    if (!readZip64Extra(extra, e.size == 0xFFFFFFFFu, e.compressedSize == 0xFFFFFFFFu,
                        e.localOffset == 0xFFFFFFFFu, &e.size, &e.compressedSize, &e.localOffset))
      return refuse(QStringLiteral("its sizes are damaged"));
    if (startDisk != 0 && startDisk != 0xFFFF)
      return refuse(QStringLiteral("it lies in another part of the archive"));
    if (e.flags & kFlagEncrypted)
      return refuseDirectory(S::Rejected,
                             QStringLiteral("\"%1\": an encrypted entry.").arg(e.name));
    // The mode, where a Unix tool wrote one, else the DOS folder bit; a name ending in "/" is
    // a folder whatever it says (as unzip tools read them).
    const mode_t mode = (madeBy >> 8) == kHostUnix ? mode_t(external >> 16) : 0;
    e.type = mode != 0 ? (mode & S_IFMT) : S_IFREG;
    if ((madeBy >> 8) == kHostDos && (external & kDosFolder)) e.type = S_IFDIR;
    if (e.rawName.endsWith('/')) e.type = S_IFDIR;
    e.executable = e.type == S_IFREG && (mode & 0111) != 0;
    if (e.method != kMethodStored && e.method != kMethodDeflated)
      return refuse(QStringLiteral("compressed with a method this installer does not read (%1)")
                        .arg(e.method));
    if (e.type == S_IFREG) {
      if (e.size > limits.maxBytes - std::min(declared, limits.maxBytes))
        return refuseDirectory(S::Rejected, QStringLiteral("The archive is too large."));
      declared += e.size;
    }
    QByteArray localExtra;
    const QString why = compareLocalHeader(source, &e, centralOffset, &localExtra);
    if (!why.isEmpty()) return refuse(why);
    // Other readers name the entry after such a field, and would unpack these bytes elsewhere.
    QString renamed = renamedBy(localExtra, e.name, "local header");
    if (renamed.isEmpty()) renamed = renamedBy(extra, e.name, "central record");
    if (!renamed.isEmpty())
      return refuseDirectory(S::Rejected, QStringLiteral("\"%1\": %2.").arg(e.name, renamed));
    directory.entries.push_back(std::move(e));
  }
  if (f.at() != central.size())
    return refuseDirectory(S::Unreadable,
                           QStringLiteral("The archive's central directory is damaged."));

  // Every entry's data in its own stretch of the archive.
  std::vector<const CentralEntry*> byOffset;
  for (const CentralEntry& e : directory.entries) byOffset.push_back(&e);
  std::sort(byOffset.begin(), byOffset.end(), [](const CentralEntry* a, const CentralEntry* b) {
    return a->localOffset < b->localOffset;
  });
  for (std::size_t i = 1; i < byOffset.size(); ++i) {
    if (byOffset[i - 1]->dataEnd > byOffset[i]->localOffset)
      return refuseDirectory(
          S::Unreadable,
          QStringLiteral("\"%1\": its data overlaps another entry.").arg(byOffset[i]->name));
  }
  return directory;
}

// ---- Unpacking ---------------------------------------------------------------------------------
// libarchive reads the entries (its seekable zip reader: the central directory, then each local
// header and its data); the checked directory says what each one must be, and the writing is
// done here.

constexpr std::size_t kChunkBytes = std::size_t(1) << 18;

struct ReaderDeleter {
  void operator()(struct archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<struct archive, ReaderDeleter>;
// Opens a new reader on the archive's bytes (the private copy, or the bytes in memory).
using Opener = std::function<int(struct archive*)>;

QString archiveError(struct archive* a) {
  const char* text = archive_error_string(a);
  return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

// libarchive converts names to and from the locale's encoding: while it reads, this thread's
// is UTF-8, whatever the process's locale, so that no name is lost to a conversion ("C").
class Utf8Names {
 public:
  Utf8Names() {
    const locale_t current = ::duplocale(LC_GLOBAL_LOCALE);
    m_utf8 = current ? ::newlocale(LC_CTYPE_MASK, "C.UTF-8", current) : locale_t(0);
    if (!m_utf8 && current) ::freelocale(current);
    if (m_utf8) m_previous = ::uselocale(m_utf8);
  }
  ~Utf8Names() {
    if (!m_utf8) return;
    ::uselocale(m_previous);
    ::freelocale(m_utf8);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t m_utf8 = locale_t(0);
  locale_t m_previous = locale_t(0);
};

QString entryText(const char* utf8, const char* native) {
  if (utf8) return QString::fromUtf8(utf8);
  if (native) return QFile::decodeName(native);
  return QString();
}

// A descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = std::exchange(other.m_fd, -1);
    return *this;
  }
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  int get() const { return m_fd; }
  bool valid() const { return m_fd >= 0; }
  // Closes now; false (errno set) when the close reports an error, as a late write error is.
  bool close() { return ::close(std::exchange(m_fd, -1)) == 0; }

 private:
  int m_fd;
};

// One entry as it will be written: its directory record, its checked name and what it is.
struct Planned {
  const CentralEntry* central = nullptr;
  QStringList parts;  // "Corvia Prime.app", ..., the entry's own name
  QByteArray linkTarget;
  PayloadEntry listed;
};

// Every entry's name and kind judged, and the folders that entries are written into.
UnpackResult plan(const Directory& directory, const UnpackLimits& limits,
                  std::vector<Planned>* out) {
  UnpackResult r;
  QHash<QString, const Planned*> byName;  // by the name in NFC
  out->reserve(directory.entries.size());
  for (const CentralEntry& e : directory.entries) {
    QString why;
    const QStringList parts = entryParts(e.name, &why);
    if (parts.isEmpty())
      return fail(r, Status::Rejected, QStringLiteral("\"%1\": %2.").arg(e.name, why));
    Planned p;
    p.central = &e;
    p.parts = parts;
    p.listed.name = parts.join(QLatin1Char('/'));
    auto reject = [&](const QString& reason) {
      return fail(r, Status::Rejected, QStringLiteral("\"%1\": %2.").arg(p.listed.name, reason));
    };
    // Refused before anything is written: installed, such a file could not be opened by its path.
    const qsizetype nameBytes = QFile::encodeName(p.listed.name).size();
    if (std::size_t(nameBytes) > limits.maxNameBytes)
      return reject(QStringLiteral("name too long: %1 bytes, where a path of the installed bundle "
                                   "leaves room for %2")
                        .arg(nameBytes)
                        .arg(limits.maxNameBytes));
    for (const QString& part : parts) {
      if (QFile::encodeName(part).size() > NAME_MAX)
        return reject(
            QStringLiteral("name too long: one of its parts has more than %1 bytes").arg(NAME_MAX));
    }
    if (e.type != S_IFDIR && e.type != S_IFREG && e.type != S_IFLNK)
      return reject(QStringLiteral("not a file, a folder or a link"));
    if (parts.size() == 1 && e.type != S_IFDIR) return reject(QStringLiteral("not a folder"));
    const QString key = p.listed.name.normalized(QString::NormalizationForm_C);
    if (byName.contains(key)) return reject(QStringLiteral("named twice"));
    byName.insert(key, nullptr);

    p.listed.kind = e.type == S_IFDIR   ? PayloadEntry::Kind::Folder
                    : e.type == S_IFLNK ? PayloadEntry::Kind::Link
                                        : PayloadEntry::Kind::File;
    p.listed.mode = e.type == S_IFREG && !e.executable ? 0644 : 0755;
    if (e.type == S_IFREG) {
      p.listed.size = e.size;
      p.listed.crc = e.crc;
    }
    if (e.type == S_IFLNK && e.size > links::kMaxTargetLength)
      return reject(QStringLiteral("a link that points outside the bundle"));
    out->push_back(std::move(p));
  }
  // Every folder above an entry must be a folder of the archive, or none of its entries: never
  // a file, and never a link through which an entry would be written elsewhere.
  for (Planned& p : *out) byName[p.listed.name.normalized(QString::NormalizationForm_C)] = &p;
  for (const Planned& p : *out) {
    for (qsizetype i = 1; i < p.parts.size(); ++i) {
      const QString above = QStringList(p.parts.mid(0, i)).join(QLatin1Char('/'));
      const Planned* folder = byName.value(above.normalized(QString::NormalizationForm_C));
      if (!folder || folder->listed.kind == PayloadEntry::Kind::Folder) continue;
      return fail(r, Status::Rejected,
                  folder->listed.kind == PayloadEntry::Kind::Link
                      ? QStringLiteral("\"%1\": written through the link \"%2\".")
                            .arg(p.listed.name, folder->listed.name)
                      : QStringLiteral("\"%1\": both a folder and a file.").arg(above));
    }
  }
  r.status = Status::Ok;
  return r;
}

using Visit = std::function<UnpackResult(struct archive*, struct archive_entry*, Planned&)>;

// Reads the archive with libarchive and hands each entry to `visit` with the checked entry it
// is. The pairing goes by place, never by name: the seekable reader goes through the entries in
// the order of their local headers, and `byOffset` holds the checked entries in that order, one
// local header each (the check refuses shared or overlapping ones). An entry that libarchive
// reads otherwise than the check (another name, as a field of its local header may give it,
// another kind or size), or another number of entries, refuses the archive.
UnpackResult readPaired(const Opener& open, const std::vector<Planned*>& byOffset,
                        const Visit& visit) {
  UnpackResult r;
  const Utf8Names utf8;
  Reader reader(archive_read_new());
  archive_read_support_format_zip_seekable(reader.get());
  // Names without the UTF-8 flag are code page 437, as the directory reads them. Where the
  // conversion is missing, such names read otherwise and the pairing below refuses them.
  archive_read_set_option(reader.get(), "zip", "hdrcharset", "CP437");
  if (open(reader.get()) != ARCHIVE_OK)
    return fail(r, Status::Unreadable,
                QStringLiteral("Damaged archive: ") + archiveError(reader.get()));
  for (std::size_t i = 0;; ++i) {
    struct archive_entry* entry = nullptr;
    const int rc = archive_read_next_header(reader.get(), &entry);
    if (rc == ARCHIVE_EOF && i == byOffset.size()) break;
    if (rc == ARCHIVE_EOF || (rc == ARCHIVE_OK && i == byOffset.size()))
      return fail(r, Status::Unreadable,
                  QStringLiteral("The archive reads as %1 entries, its central directory lists %2.")
                      .arg(rc == ARCHIVE_EOF ? QString::number(i) : QStringLiteral("more"))
                      .arg(byOffset.size()));
    // A warning too: libarchive warns, and goes on, where it reads a name it cannot convert or
    // a local header that disagrees with the central directory.
    if (rc != ARCHIVE_OK)
      return fail(r, Status::Unreadable,
                  QStringLiteral("Damaged archive: ") + archiveError(reader.get()));
    Planned& p = *byOffset[i];
    const CentralEntry& c = *p.central;
    const QString name =
        entryText(archive_entry_pathname_utf8(entry), archive_entry_pathname(entry));
    if (!sameName(name, c.name))
      return fail(r, Status::Rejected,
                  QStringLiteral("\"%1\": a field of its local header renames it to \"%2\".")
                      .arg(c.name, name));
    const bool hardLink = archive_entry_hardlink(entry) || archive_entry_hardlink_utf8(entry);
    if (archive_entry_filetype(entry) != c.type || hardLink)
      return fail(
          r, Status::Unreadable,
          QStringLiteral("\"%1\": a field of its local header makes it another kind of entry.")
              .arg(c.name));
    if (c.type == S_IFREG &&
        (!archive_entry_size_is_set(entry) || std::uint64_t(archive_entry_size(entry)) != c.size))
      return fail(r, Status::Unreadable,
                  QStringLiteral("\"%1\": its local header gives it another size.").arg(c.name));
    const UnpackResult visited = visit(reader.get(), entry, p);
    if (!visited.ok()) return visited;
  }
  r.status = Status::Ok;
  return r;
}

// A link's target as libarchive read it, held against the checked directory's size and CRC-32.
UnpackResult takeLinkTarget(struct archive_entry* entry, Planned& p) {
  UnpackResult r;
  const CentralEntry& c = *p.central;
  for (const char* target : {archive_entry_symlink(entry), archive_entry_symlink_utf8(entry)}) {
    const std::size_t length = target ? std::strlen(target) : 0;
    if (target && length == c.size && checksumOf(target, length) == c.crc) {
      p.linkTarget = QByteArray(target, qsizetype(length));
      break;
    }
  }
  if (p.linkTarget.isNull())
    return fail(r, Status::Unreadable,
                QStringLiteral("\"%1\": its target is not what the archive's directory lists.")
                    .arg(p.listed.name));
  p.listed.linkTarget = QFile::decodeName(p.linkTarget);
  if (!linkTargetLooksInside(p.parts, p.listed.linkTarget))
    return fail(
        r, Status::Rejected,
        QStringLiteral("\"%1\": a link that points outside the bundle.").arg(p.listed.name));
  r.status = Status::Ok;
  return r;
}

// Writes all of `size` bytes; false with errno set when the disk takes no more.
bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    data += n;
    size -= std::size_t(n);
  }
  return true;
}

// Writes the data libarchive reads for the entry into `fd`. Empty when all of it was written
// and it is what the directory lists (size and CRC-32), else why; a failed write sets `error`.
QString writeEntryData(struct archive* reader, const CentralEntry& c, int fd, int* error) {
  std::uint64_t written = 0;
  std::uint32_t crc = 0;
  for (;;) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    const int got = archive_read_data_block(reader, &block, &size, &offset);
    if (got == ARCHIVE_EOF) break;
    // A warning here is data that fails its checksum.
    if (got != ARCHIVE_OK) return archiveError(reader);
    if (std::uint64_t(offset) != written || size > c.size - written)
      return QStringLiteral("its data is longer than listed");
    if (!writeAll(fd, static_cast<const char*>(block), size)) {
      *error = errno;
      return errnoText(*error);
    }
    crc = checksumOf(block, size, crc);
    written += size;
  }
  if (written != c.size || crc != c.crc)
    return QStringLiteral("its data does not match its CRC-32 checksum");
  return QString();
}

// Opens the folder that holds `parts`' last name, below `base`, making the folders on the way
// that are missing (0755) when `make`. Never through a link. Invalid with `error` set when it
// cannot.
Fd openParent(int base, const QStringList& parts, int* error, bool make = true) {
  Fd dir(::dup(base));
  if (!dir.valid()) {
    *error = errno;
    return dir;
  }
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    const QByteArray name = QFile::encodeName(parts[i]);
    const bool made = make && ::mkdirat(dir.get(), name.constData(), 0700) == 0;
    if (make && !made && errno != EEXIST) {
      *error = errno;
      return Fd();
    }
    Fd next(::openat(dir.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid() || (made && ::fchmod(next.get(), 0755) != 0)) {
      *error = errno;
      return Fd();
    }
    dir = std::move(next);
  }
  return dir;
}

// Writes one entry below `base`, by descriptors and never through a link.
UnpackResult writeEntry(int base, struct archive* reader, const Planned& p) {
  UnpackResult r;
  auto failedWrite = [&](int error) {
    return fail(
        r, Status::WriteFailed,
        QStringLiteral("\"%1\" could not be written: %2.").arg(p.listed.name, errnoText(error)));
  };
  int error = 0;
  Fd parent = openParent(base, p.parts, &error);
  if (!parent.valid()) return failedWrite(error);
  const QByteArray name = QFile::encodeName(p.parts.last());
  switch (p.listed.kind) {
    case PayloadEntry::Kind::Folder: {
      // Made already when an entry inside it came first.
      if (::mkdirat(parent.get(), name.constData(), 0700) != 0 && errno != EEXIST)
        return failedWrite(errno);
      Fd folder(::openat(parent.get(), name.constData(),
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!folder.valid() || ::fchmod(folder.get(), 0755) != 0) return failedWrite(errno);
      break;
    }
    case PayloadEntry::Kind::Link:
      if (::symlinkat(p.linkTarget.constData(), parent.get(), name.constData()) != 0)
        return failedWrite(errno);
      break;
    case PayloadEntry::Kind::File: {
      Fd file(::openat(parent.get(), name.constData(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!file.valid()) return failedWrite(errno);
      int writeError = 0;
      const QString damaged = writeEntryData(reader, *p.central, file.get(), &writeError);
      if (!damaged.isEmpty()) {
        // Bytes that were not checked, or not whole, do not stay on the disk.
        ::unlinkat(parent.get(), name.constData(), 0);
        if (writeError != 0) return failedWrite(writeError);
        return fail(r, Status::Unreadable,
                    QStringLiteral("\"%1\": %2.").arg(p.listed.name, damaged));
      }
      if (::fchmod(file.get(), p.listed.mode) != 0 || !file.close()) return failedWrite(errno);
      break;
    }
  }
  r.status = Status::Ok;
  return r;
}

UnpackResult unpack(const Opener& open, const Directory& directory, const QString& destination,
                    const UnpackLimits& limits) {
  UnpackResult r;
  const QString base = QFileInfo(destination).canonicalFilePath();
  if (base.isEmpty() || !QFileInfo(base).isDir())
    return fail(r, Status::WriteFailed, QStringLiteral("The unpacking folder is missing."));
  std::vector<Planned> planned;
  const UnpackResult judged = plan(directory, limits, &planned);
  if (!judged.ok()) return judged;
  std::vector<Planned*> byOffset;
  for (Planned& p : planned) byOffset.push_back(&p);
  std::sort(byOffset.begin(), byOffset.end(), [](const Planned* a, const Planned* b) {
    return a->central->localOffset < b->central->localOffset;
  });

  // A first reading takes the links' targets, so that every entry is judged before anything
  // is written; the second writes.
  const UnpackResult linked =
      readPaired(open, byOffset, [](struct archive*, struct archive_entry* entry, Planned& p) {
        UnpackResult ok;
        ok.status = Status::Ok;
        return p.listed.kind == PayloadEntry::Kind::Link ? takeLinkTarget(entry, p) : ok;
      });
  if (!linked.ok()) return linked;

  Fd baseFd(
      ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!baseFd.valid())
    return fail(r, Status::WriteFailed,
                QStringLiteral("The unpacking folder cannot be opened: %1.").arg(errnoText(errno)));
  const UnpackResult written =
      readPaired(open, byOffset, [&](struct archive* reader, struct archive_entry*, Planned& p) {
        ++r.entries;
        const UnpackResult one = writeEntry(baseFd.get(), reader, p);
        if (one.ok()) {
          if (p.listed.kind == PayloadEntry::Kind::File) r.bytes += p.listed.size;
          r.manifest.append(p.listed);
        }
        return one;
      });
  if (!written.ok()) return fail(r, written.status, written.message);

  const int bundle = ::openat(baseFd.get(), std::string(kBundleName).c_str(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (bundle < 0)
    return fail(r, Status::MissingBundle,
                QStringLiteral("The archive does not hold \"Corvia Prime.app\"."));
  std::string linkWhy;
  const bool linksInside = links::allLinksStayInside(bundle, bundle, std::string(), &linkWhy);
  ::close(bundle);
  if (!linksInside)
    return fail(r, Status::Rejected,
                QStringLiteral("Corvia Prime.app/%1.").arg(QString::fromStdString(linkWhy)));

  const UnpackResult checked = checkStagedBundle(base, r.manifest);
  if (!checked.ok()) return fail(r, checked.status, checked.message);
  r.status = Status::Ok;
  return r;
}

UnpackResult unpackFrom(const Source& source, const QString& destination,
                        const UnpackLimits& limits, const Opener& open) {
  UnpackResult r;
  const Directory directory = readDirectory(source, limits);
  if (!directory.ok()) return fail(r, directory.status, directory.message);
  if (directory.entries.empty())
    return fail(r, Status::MissingBundle,
                QStringLiteral("The archive does not hold \"Corvia Prime.app\"."));
  return unpack(open, directory, destination, limits);
}

// What an archive may hold besides its entries' bytes (headers, directory, comments).
constexpr std::uint64_t kArchiveOverheadBytes = std::uint64_t(64) << 20;

// An unnamed file in `folder` (the private unpacking folder) holding the first `size` bytes of
// `fd`, read from its start; its descriptor, at offset 0, or -1 with `why`. A file that
// shrinks meanwhile leaves a shorter copy (`copied`), which the checks find cut.
int privateCopy(int fd, std::uint64_t size, const QString& folder, std::uint64_t* copied,
                QString* why) {
  const QByteArray dir = QFile::encodeName(folder);
  int copy = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (copy < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a named one, unlinked at once.
    QByteArray name = dir + "/.payload-XXXXXX";
    copy = ::mkostemp(name.data(), O_CLOEXEC);
    if (copy >= 0) ::unlink(name.constData());
  }
  if (copy < 0) {
    *why = QString::fromLocal8Bit(std::strerror(errno));
    return -1;
  }
  std::vector<char> buffer(1 << 20);
  std::uint64_t done = 0;
  while (done < size) {
    const std::size_t want = std::size_t(std::min<std::uint64_t>(buffer.size(), size - done));
    const ssize_t n = ::pread(fd, buffer.data(), want, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = QString::fromLocal8Bit(std::strerror(errno));
      ::close(copy);
      return -1;
    }
    if (n == 0) break;
    for (ssize_t put = 0; put < n;) {
      const ssize_t w = ::write(copy, buffer.data() + put, std::size_t(n - put));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        *why = QString::fromLocal8Bit(std::strerror(w < 0 ? errno : ENOSPC));
        ::close(copy);
        return -1;
      }
      put += w;
    }
    done += std::uint64_t(n);
  }
  if (::lseek(copy, 0, SEEK_SET) != 0) {
    *why = QString::fromLocal8Bit(std::strerror(errno));
    ::close(copy);
    return -1;
  }
  *copied = done;
  return copy;
}

}  // namespace

UnpackResult unpackPayload(const QString& archivePath, const QString& destination,
                           const UnpackLimits& limits) {
  UnpackResult r;
  const int fd = ::open(QFile::encodeName(archivePath).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return fail(r, Status::Unreadable,
                QStringLiteral("Cannot read %1: %2")
                    .arg(archivePath, QString::fromLocal8Bit(std::strerror(errno))));
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(r, Status::Unreadable,
                QStringLiteral("Cannot read %1: not a file").arg(archivePath));
  }
  // The check and the unpacking go by one private copy made first: whatever happens to the
  // archive meanwhile, what is unpacked is what was checked.
  if (std::uint64_t(st.st_size) > limits.maxBytes + kArchiveOverheadBytes) {
    ::close(fd);
    return fail(r, Status::Rejected, QStringLiteral("The archive is too large."));
  }
  QString why;
  std::uint64_t copied = 0;
  const int copy = privateCopy(fd, std::uint64_t(st.st_size), destination, &copied, &why);
  ::close(fd);
  if (copy < 0)
    return fail(r, Status::WriteFailed,
                QStringLiteral("Cannot copy %1 before unpacking it: %2").arg(archivePath, why));
  const FileSource source(copy, copied);
  r = unpackFrom(source, destination, limits, [copy](struct archive* a) {
    // Each reading starts from the copy's start; libarchive then seeks in it.
    if (::lseek(copy, 0, SEEK_SET) != 0) return ARCHIVE_FATAL;
    return archive_read_open_fd(a, copy, 64 * 1024);
  });
  ::close(copy);
  return r;
}

UnpackResult unpackPayload(const void* data, std::size_t size, const QString& destination,
                           const UnpackLimits& limits) {
  const MemorySource source(data, size);
  return unpackFrom(source, destination, limits, [data, size](struct archive* a) {
    return archive_read_open_memory(a, data, size);
  });
}

std::size_t maxNameBytesBelow(const QString& root) {
  // The root, a "/", the name and the terminating NUL.
  const std::size_t rootBytes = std::size_t(QFile::encodeName(QDir::cleanPath(root)).size());
  return rootBytes + 2 < std::size_t(PATH_MAX) ? std::size_t(PATH_MAX) - rootBytes - 2 : 0;
}

namespace {

// checkStagedBundle(), or with `bundleOnly` checkInstalledBundle(): the folder may then hold
// other items beside the bundle.
UnpackResult checkBundle(const QString& destination, const QList<PayloadEntry>& manifest,
                         bool bundleOnly) {
  UnpackResult r;
  r.manifest = manifest;
  const QString base = QFileInfo(destination).canonicalFilePath();
  Fd baseFd(base.isEmpty() ? -1
                           : ::open(QFile::encodeName(base).constData(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!baseFd.valid())
    return fail(r, Status::WriteFailed, QStringLiteral("The unpacking folder is missing."));
  auto incomplete = [&](const QString& name, const QString& why) {
    return fail(r, Status::Incomplete,
                QStringLiteral("The unpacked bundle is not what the archive holds: \"%1\" %2.")
                    .arg(name, why));
  };
  // Why an entry cannot be looked at: missing, or what the system said.
  auto unseen = [&](const QString& name, int error) {
    return incomplete(name, error == ENOENT
                                ? QStringLiteral("is missing")
                                : QStringLiteral("cannot be examined (%1)").arg(errnoText(error)));
  };

  QHash<QString, const PayloadEntry*> expected;
  QSet<QString> folders;  // folders above the entries, listed or not
  for (const PayloadEntry& e : manifest) {
    expected.insert(e.name, &e);
    const QStringList parts = e.name.split(QLatin1Char('/'));
    for (qsizetype i = 1; i < parts.size(); ++i)
      folders.insert(QStringList(parts.mid(0, i)).join(QLatin1Char('/')));
  }

  // The program the installer starts: listed, and a regular executable file.
  const QString program = QString::fromUtf8(kBundleName.data(), qsizetype(kBundleName.size())) +
                          QLatin1Char('/') +
                          QString::fromUtf8(kHostProgram.data(), qsizetype(kHostProgram.size()));
  const PayloadEntry* host = expected.value(program);
  if (!host) return incomplete(program, QStringLiteral("is missing: the bundle has no program"));
  if (host->kind != PayloadEntry::Kind::File || host->mode != 0755)
    return incomplete(program, QStringLiteral("is not an executable file"));

  // Everything listed, as listed, each looked at from the open folder that holds it. Entries
  // of one folder mostly follow each other: the folder stays open for the next.
  QString heldFolder;
  Fd held;
  for (const PayloadEntry& e : manifest) {
    const qsizetype slash = e.name.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : e.name.left(slash);
    const QByteArray name = QFile::encodeName(slash < 0 ? e.name : e.name.mid(slash + 1));
    if (!held.valid() || folder != heldFolder) {
      int error = 0;
      held = Fd();
      if (folder.isEmpty()) {
        held = Fd(::dup(baseFd.get()));
        error = errno;
      } else {
        // openParent() of a name below the folder: never makes a folder that is there.
        held = openParent(baseFd.get(), (folder + QStringLiteral("/.")).split(QLatin1Char('/')),
                          &error, false);
      }
      if (!held.valid()) return unseen(e.name, error);
      heldFolder = folder;
    }
    const int at = held.get();
    struct stat st;
    if (::fstatat(at, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return unseen(e.name, errno);
    switch (e.kind) {
      case PayloadEntry::Kind::Folder:
        if (!S_ISDIR(st.st_mode)) return incomplete(e.name, QStringLiteral("is not a folder"));
        break;
      case PayloadEntry::Kind::File: {
        if (!S_ISREG(st.st_mode)) return incomplete(e.name, QStringLiteral("is not a file"));
        if (std::uint64_t(st.st_size) != e.size)
          return incomplete(e.name, QStringLiteral("has another size"));
        // What the disk holds, read back: a write that the disk lost or padded shows here.
        const QString differs = QStringLiteral("holds other bytes than the archive lists");
        const int fd =
            ::openat(at, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
          return incomplete(e.name, differs + QStringLiteral(" (%1)").arg(errnoText(errno)));
        std::vector<char> buffer(kChunkBytes);
        std::uint64_t read = 0;
        std::uint32_t crc = 0;
        ssize_t n = 0;
        while ((n = ::read(fd, buffer.data(), buffer.size())) != 0) {
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) break;
          read += std::uint64_t(n);
          crc = checksumOf(buffer.data(), std::size_t(n), crc);
        }
        const int error = n < 0 ? errno : 0;
        ::close(fd);
        if (error != 0)
          return incomplete(e.name, differs + QStringLiteral(" (%1)").arg(errnoText(error)));
        if (read != e.size || crc != e.crc) return incomplete(e.name, differs);
        break;
      }
      case PayloadEntry::Kind::Link: {
        if (!S_ISLNK(st.st_mode)) return incomplete(e.name, QStringLiteral("is not a link"));
        char target[links::kMaxTargetLength + 1];
        const ssize_t n = ::readlinkat(at, name.constData(), target, sizeof target - 1);
        if (n < 0 || QFile::decodeName(QByteArray(target, n)) != e.linkTarget)
          return incomplete(e.name, QStringLiteral("points elsewhere"));
        break;
      }
    }
    if (e.kind != PayloadEntry::Kind::Link && (st.st_mode & 07777) != e.mode)
      return incomplete(e.name, QStringLiteral("has mode %1, not %2")
                                    .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'))
                                    .arg(e.mode, 4, 8, QLatin1Char('0')));
  }
  held = Fd();

  // The program starts as a program does: a binary ("\x7f" "ELF") or a script ("#!").
  {
    const int fd = ::openat(baseFd.get(), QFile::encodeName(program).constData(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    char head[4] = {};
    const ssize_t n = fd >= 0 ? ::read(fd, head, sizeof head) : -1;
    if (fd >= 0) ::close(fd);
    if (n <= 0) return incomplete(program, QStringLiteral("is empty: the bundle has no program"));
    if (!startsAsProgram(head, std::size_t(n)))
      return incomplete(program, QStringLiteral("is neither a binary nor a script"));
  }

  // Nothing that is not listed, however deep (links are not followed).
  QString unlisted, unreadable;
  tree::Walk walk;
  walk.entry = [&](int, const std::string&, const struct stat& st) {
    const QString name = QFile::decodeName(QByteArray::fromStdString(walk.pathText()));
    if (expected.contains(name)) return S_ISDIR(st.st_mode);
    if (folders.contains(name) && S_ISDIR(st.st_mode)) return true;
    unlisted = name;
    walk.stop();
    return false;
  };
  walk.leave = [](int, const std::string&) {};
  std::vector<std::string> top;
  if (bundleOnly) {
    top.emplace_back(kBundleName);
  } else {
    DIR* dir = ::fdopendir(::dup(baseFd.get()));
    if (!dir) return incomplete(base, QStringLiteral("cannot be read (%1)").arg(errnoText(errno)));
    while (const dirent* d = ::readdir(dir)) {
      if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
        top.emplace_back(d->d_name);
    }
    ::closedir(dir);
  }
  for (const std::string& name : top) {
    if (walk.run(baseFd.get(), name)) continue;
    if (!unlisted.isEmpty()) return incomplete(unlisted, QStringLiteral("is not in the archive"));
    const QString trouble = QFile::decodeName(QByteArray::fromStdString(walk.trouble()));
    return fail(r, Status::Incomplete,
                QStringLiteral("The unpacked bundle cannot be read whole: %1.").arg(trouble));
  }
  r.status = Status::Ok;
  return r;
}

}  // namespace

UnpackResult checkStagedBundle(const QString& destination, const QList<PayloadEntry>& manifest) {
  return checkBundle(destination, manifest, false);
}

UnpackResult checkInstalledBundle(const QString& root, const QList<PayloadEntry>& manifest) {
  return checkBundle(root, manifest, true);
}

}  // namespace quillon
