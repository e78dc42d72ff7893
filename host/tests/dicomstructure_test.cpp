// The walk over a file's elements that guards DCMTK's recursive parser: every encoding a real
// file uses passes, sequences nested beyond the limit are refused however they are encoded, and
// files that end early are told apart; the readers built on it refuse what it refuses. Also the
// UID grammar the database names its files by.
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "HostTestSupport.h"
#include "host/DCMPix.h"
#include "host/DicomHeaderReader.h"
#include "host/DicomStructureCheck.h"
#include "host/SRAnnotation.h"
#include "host/SyntheticStudyGenerator.h"
#include "host/testing/HostileFixtures.h"
#include "host/testing/StudyFixture.h"

// The largest single allocation asked for while `g_watching` is set. DCMTK allocates element
// values with the nothrow array form of operator new: without the sanitizers that form is
// replaced here (and refuses anything above a gigabyte instead of handing it out); under them,
// the sanitizer's allocation hook sees every allocation.
namespace {
std::atomic<bool> g_watching{false};
std::atomic<std::size_t> g_largest{0};
void noteAllocation(std::size_t size) {
  if (!g_watching.load(std::memory_order_relaxed)) return;
  std::size_t seen = g_largest.load(std::memory_order_relaxed);
  while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
  }
}
}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#define WATCH_THROUGH_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WATCH_THROUGH_SANITIZER 1
#endif
#endif

#ifdef WATCH_THROUGH_SANITIZER
#include <sanitizer/allocator_interface.h>
#else
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  noteAllocation(size);
  if (size > (std::size_t(1) << 30)) return nullptr;
  return std::malloc(size != 0 ? size : 1);
}
#endif

namespace {
// Whether allocations are seen (installs the sanitizer's hook on the first call).
bool allocationsWatched() {
#ifdef WATCH_THROUGH_SANITIZER
  static const bool hooked =
      __sanitizer_install_malloc_and_free_hooks(
          [](const volatile void*, std::size_t size) { noteAllocation(size); },
          [](const volatile void*) {}) != 0;
  return hooked;
#else
  return true;
#endif
}
}  // namespace

namespace {

using Verdict = DicomStructureCheck::Verdict;
using hosttesting::DicomBytes;

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
  return path;
}

QByteArray rawDeflate(const QByteArray& in) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  QByteArray out(int(deflateBound(&z, uLong(in.size()))), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
  z.avail_in = uInt(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(qsizetype(z.total_out));
  deflateEnd(&z);
  return out;
}

// `depth` sequences of a private tag (unknown to any dictionary) nested in one another, each
// with a defined length: in implicit VR only a look into the value finds them.
QByteArray privateNesting(int depth) {
  QByteArray inner = DicomBytes(false).element(0x0009, 0x1002, "LO", "deep").bytes();
  for (int i = 0; i < depth; ++i) {
    const QByteArray item = DicomBytes(false).item(quint32(inner.size())).raw(inner).bytes();
    inner = DicomBytes(false).head(0x0009, 0x1001, "UN", quint32(item.size())).raw(item).bytes();
  }
  return DicomBytes(false)
             .element(0x0008, 0x0018, "UI", "1.2.3.4")
             .element(0x0009, 0x0010, "LO", "PRIVATE CREATOR")
             .bytes() +
         inner;
}

// A meta header whose group length ends inside its last element, whose value is a data set of
// `depth` nested sequences: read from where the group length points, it is all sequences.
QByteArray behindShortGroupLength(int depth) {
  const QByteArray nested = hosttesting::nestedSequencesFile(depth, true, false);
  DicomBytes group;
  group.element(0x0002, 0x0001, "OB", QByteArray("\0\1", 2))
      .element(0x0002, 0x0002, "UI", "1.2.840.10008.5.1.4.1.1.88.33")
      .element(0x0002, 0x0003, "UI", "1.2.3")
      .element(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1")
      .head(0x0002, 0x0102, "OB", quint32(nested.size()));
  const QByteArray length = DicomBytes().element(0x0002, 0x0000, "UL", QByteArray(4, '\0')).bytes();
  QByteArray meta = length + group.bytes();
  const quint32 n = quint32(group.bytes().size());
  for (int i = 0; i < 4; ++i) meta[8 + i] = char((n >> (8 * i)) & 0xFF);
  return QByteArray(128, '\0') + "DICM" + meta + nested;
}

// A meta header whose group length ends a byte into an element of another group with a VR of
// no standard (a two-byte length of 0, as DCMTK reads it): DCMTK reads that element as part of
// the meta header and the implicit VR `dataSet` from after it. Walked from where the elements of
// group 0002 end, its four bytes of VR and length would be one length of 16.
QByteArray behindASwallowedElement(const QByteArray& dataSet) {
  const QByteArray group = DicomBytes()
                               .element(0x0002, 0x0001, "OB", QByteArray("\0\1", 2))
                               .element(0x0002, 0x0002, "UI", "1.2.840.10008.5.1.4.1.1.7")
                               .element(0x0002, 0x0003, "UI", "1.2.3.4")
                               .element(0x0002, 0x0010, "UI", "1.2.840.10008.1.2")
                               .bytes();
  QByteArray groupLength(4, '\0');
  const quint32 n = quint32(group.size() + 1);
  for (int i = 0; i < 4; ++i) groupLength[i] = char((n >> (8 * i)) & 0xFF);
  return QByteArray(128, '\0') + "DICM" +
         DicomBytes().element(0x0002, 0x0000, "UL", groupLength).bytes() + group +
         DicomBytes().head(0x0009, 0x0010, "\x10", 0).bytes() + dataSet;
}

// Unknown-VR elements of undefined length in explicit VR, which DCMTK reads as sequences of
// implicit VR content, nested `depth` deep.
QByteArray unknownVRNesting(int depth) {
  DicomBytes d;
  d.element(0x0008, 0x0018, "UI", "1.2.3.4").head(0x0009, 0x1001, "UN").item();
  DicomBytes inner(false);
  for (int i = 1; i < depth; ++i) inner.head(0x0009, 0x1001, "UN").item();
  for (int i = 1; i < depth; ++i) inner.itemEnd().sequenceEnd();
  return d.raw(inner.bytes()).itemEnd().sequenceEnd().bytes();
}

// The encodings a real file comes in: with a meta header, then bare.
struct Encoding {
  E_TransferSyntax xfer;
  bool bare;
  const char* name;
};
constexpr size_t kEncodingsWithHeader = 5;
const Encoding kEncodings[] = {
    {EXS_LittleEndianExplicit, false, "explicit.dcm"},
    {EXS_LittleEndianImplicit, false, "implicit.dcm"},
    {EXS_BigEndianExplicit, false, "big-endian.dcm"},
    {EXS_DeflatedLittleEndianExplicit, false, "deflated.dcm"},
    {EXS_RLELossless, false, "rle.dcm"},
    {EXS_LittleEndianImplicit, true, "bare-implicit.dcm"},
    {EXS_LittleEndianExplicit, true, "bare-explicit.dcm"},
    {EXS_BigEndianExplicit, true, "bare-big-endian.dcm"},
};

class DicomStructureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    hosttesting::StudySpec spec;
    spec.images = 1;
    image = hosttesting::writeStudy(dir.filePath(QStringLiteral("study")), spec).value(0);
    ASSERT_FALSE(image.isEmpty());
  }
  // The image saved again in `xfer`; `bare` without preamble and meta header.
  QString saved(E_TransferSyntax xfer, bool bare, const QString& name) {
    DcmFileFormat ff;
    EXPECT_TRUE(ff.loadFile(QFile::encodeName(image).constData()).good());
    const QString path = dir.filePath(name);
    const QByteArray local = QFile::encodeName(path);
    if (xfer == EXS_RLELossless) {
      DcmRLEEncoderRegistration::registerCodecs();
      EXPECT_TRUE(ff.getDataset()->chooseRepresentation(xfer, nullptr).good());
    }
    const OFCondition c = bare ? ff.getDataset()->saveFile(local.constData(), xfer)
                               : ff.saveFile(local.constData(), xfer);
    EXPECT_TRUE(c.good()) << name.toStdString() << ": " << c.text();
    return path;
  }

  QTemporaryDir dir;
  QString image;
};

// Every encoding a real file comes in passes whole, and the header reader takes it.
TEST_F(DicomStructureTest, FilesOfEveryEncodingAreComplete) {
  for (const Encoding& c : kEncodings) {
    const QString path = saved(c.xfer, c.bare, QString::fromLatin1(c.name));
    const DicomStructureCheck::Result r = DicomStructureCheck::checkFile(path);
    EXPECT_EQ(r.verdict, Verdict::Complete) << c.name << ": " << r.detail.toStdString();
    EXPECT_EQ(r.depth, 0) << c.name;
    DicomHeaderFields h;
    QString error;
    EXPECT_TRUE(DicomHeaderReader::readFile(path, &h, &error))
        << c.name << ": " << error.toStdString();
    EXPECT_EQ(h.patientID, QStringLiteral("P-001")) << c.name;
  }
  // A deflated data set far larger than one buffer of inflated bytes.
  {
    SyntheticStudyGenerator::Options o;
    o.slices = 1;
    const QString big =
        SyntheticStudyGenerator::write(dir.filePath(QStringLiteral("big")), o).value(0);
    DcmFileFormat ff;
    ASSERT_TRUE(ff.loadFile(QFile::encodeName(big).constData()).good());
    const QString deflated = dir.filePath(QStringLiteral("big-deflated.dcm"));
    ASSERT_TRUE(
        ff.saveFile(QFile::encodeName(deflated).constData(), EXS_DeflatedLittleEndianExplicit)
            .good());
    const DicomStructureCheck::Result r = DicomStructureCheck::checkFile(deflated);
    EXPECT_EQ(r.verdict, Verdict::Complete) << r.detail.toStdString();
    const QByteArray bytes = readAll(deflated);
    EXPECT_EQ(DicomStructureCheck::checkBuffer(bytes.left(bytes.size() - 100)).verdict,
              Verdict::Truncated);
  }
  // A structured report of the host's own writer, with its content tree.
  const DicomStructureCheck::Result nested =
      DicomStructureCheck::checkBuffer(hosttesting::nestedSequencesFile(3, true, true));
  EXPECT_EQ(nested.verdict, Verdict::Complete);
  EXPECT_EQ(nested.depth, 3);
}

// However the nesting is encoded, one level past the limit is refused, and ten thousand levels
// (which exhaust DCMTK's stack) are walked without any recursion of that depth.
TEST_F(DicomStructureTest, SequencesNestedBeyondTheLimitAreRefused) {
  constexpr int kLimit = DicomStructureCheck::kMaxSequenceDepth;
  const auto deflated = [](int depth) {
    return DicomBytes::metaHeader("1.2.840.10008.5.1.4.1.1.88.33", "1.2.3",
                                  "1.2.840.10008.1.2.1.99") +
           rawDeflate(hosttesting::nestedSequencesFile(depth, true, false));
  };
  const struct {
    const char* name;
    QByteArray bytes;
    Verdict verdict;
  } cases[] = {
      {"explicit at the limit", hosttesting::nestedSequencesFile(kLimit, true, true),
       Verdict::Complete},
      {"explicit one past", hosttesting::nestedSequencesFile(kLimit + 1, true, true),
       Verdict::TooDeep},
      {"explicit 10000", hosttesting::nestedSequencesFile(10000, true, true), Verdict::TooDeep},
      {"implicit bare 10000", hosttesting::nestedSequencesFile(10000, false, false),
       Verdict::TooDeep},
      {"implicit one past", hosttesting::nestedSequencesFile(kLimit + 1, false, true),
       Verdict::TooDeep},
      {"deflated at the limit", deflated(kLimit), Verdict::Complete},
      {"deflated 10000", deflated(10000), Verdict::TooDeep},
      {"private, defined lengths, at the limit", privateNesting(kLimit), Verdict::Complete},
      {"private, defined lengths, 10000", privateNesting(10000), Verdict::TooDeep},
      {"unknown VR, undefined lengths, 10000", unknownVRNesting(10000), Verdict::TooDeep},
      {"behind a short meta group length", behindShortGroupLength(100), Verdict::TooDeep},
      {"behind an element the meta header swallows",
       behindASwallowedElement(hosttesting::nestedSequencesFile(10000, false, false)),
       Verdict::TooDeep},
  };
  for (const auto& c : cases) {
    const DicomStructureCheck::Result r = DicomStructureCheck::checkBuffer(c.bytes);
    EXPECT_EQ(r.verdict, c.verdict) << c.name << ": " << r.detail.toStdString();
    if (c.verdict == Verdict::TooDeep) {
      EXPECT_TRUE(r.detail.contains(QStringLiteral("nested deeper than 64"))) << c.name;
    }
  }

  // Every reader that hands a file to DCMTK refuses it first.
  const QString deep = writeBytes(dir.filePath(QStringLiteral("deep.dcm")),
                                  hosttesting::nestedSequencesFile(10000, true, true));
  DicomHeaderFields h;
  QString error;
  EXPECT_FALSE(DicomHeaderReader::readFile(deep, &h, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("nested deeper"))) << error.toStdString();
  EXPECT_TRUE(DCMPix::loadFile(deep, &error).empty());
  EXPECT_TRUE(error.contains(QStringLiteral("nested deeper"))) << error.toStdString();
  const SRAnnotation sr(deep);
  EXPECT_FALSE(sr.isValid());
  EXPECT_TRUE(sr.errorString().contains(QStringLiteral("nested deeper")));
}

// A file that ends before its last element is truncated (not merely malformed): a writer may
// still be at work on it.
TEST_F(DicomStructureTest, FilesThatEndEarlyAreToldApart) {
  const QByteArray whole = readAll(image);
  ASSERT_GT(whole.size(), 400);
  for (const qsizetype keep :
       {qsizetype(140), qsizetype(200), whole.size() / 2, whole.size() - 1}) {
    const QString path = writeBytes(dir.filePath(QStringLiteral("cut.dcm")), whole.left(keep));
    const DicomStructureCheck::Result r = DicomStructureCheck::checkFile(path);
    EXPECT_EQ(r.verdict, Verdict::Truncated) << keep << ": " << r.detail.toStdString();
    DicomHeaderFields h;
    bool incomplete = false;
    EXPECT_FALSE(DicomHeaderReader::readFile(path, &h, nullptr, &incomplete)) << keep;
    EXPECT_TRUE(incomplete) << keep;
  }
  // Open sequences at the end of the file.
  const QByteArray open = hosttesting::nestedSequencesFile(5, true, true);
  EXPECT_EQ(DicomStructureCheck::checkBuffer(open.left(open.size() - 8)).verdict,
            Verdict::Truncated);

  // Not elements at all, items outside a sequence, nothing.
  for (const QByteArray& bad : {QByteArray("this is not a DICOM file at all, only text"),
                                DicomBytes::metaHeader("1.2.3", "1.2.4", "1.2.840.10008.1.2.1") +
                                    DicomBytes().item(0).bytes(),
                                QByteArray()}) {
    const Verdict v = DicomStructureCheck::checkBuffer(bad).verdict;
    EXPECT_TRUE(v == Verdict::Malformed || v == Verdict::Truncated) << int(v);
  }
  // Only regular files are opened (a named pipe would wait for a writer for ever).
  const QString pipe = dir.filePath(QStringLiteral("pipe"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  EXPECT_EQ(DicomStructureCheck::checkFile(pipe).verdict, Verdict::Unreadable);
  EXPECT_TRUE(DCMPix::loadFile(pipe).empty());
}

// The walk over a file on disk (read in parts, long values skipped by seeking) and over the same
// bytes in memory (a file read whole) come to the same verdict, depth and detail, whole and cut
// anywhere: every encoding, nesting at and past the limit.
TEST_F(DicomStructureTest, OnDiskAndInMemoryTheWalkFindsTheSame) {
  std::vector<std::pair<std::string, QByteArray>> inputs;
  // Every encoding with a meta header, and one without.
  for (const Encoding& e : std::span(kEncodings).first(kEncodingsWithHeader + 1))
    inputs.emplace_back(e.name, readAll(saved(e.xfer, e.bare, QString::fromLatin1(e.name))));
  inputs.emplace_back(
      "nested at the limit",
      hosttesting::nestedSequencesFile(DicomStructureCheck::kMaxSequenceDepth, true, true));
  inputs.emplace_back(
      "nested past the limit",
      hosttesting::nestedSequencesFile(DicomStructureCheck::kMaxSequenceDepth + 1, false, false));
  inputs.emplace_back("private nesting", privateNesting(20));
  inputs.emplace_back("unknown VR nesting", unknownVRNesting(20));
  const QString path = dir.filePath(QStringLiteral("compared.dcm"));
  for (const auto& [name, whole] : inputs) {
    ASSERT_FALSE(whole.isEmpty()) << name;
    // Whole, and cut at a spread of lengths (every one near the start, where the meta header
    // and the first elements lie).
    std::vector<qsizetype> lengths{whole.size()};
    for (qsizetype n = 0; n < whole.size(); n += n < 300 ? 7 : whole.size() / 23 + 1)
      lengths.push_back(n);
    for (const qsizetype n : lengths) {
      const QByteArray bytes = whole.left(n);
      writeBytes(path, bytes);
      const DicomStructureCheck::Result onDisk = DicomStructureCheck::checkFile(path);
      const DicomStructureCheck::Result inMemory = DicomStructureCheck::checkBuffer(bytes);
      EXPECT_EQ(onDisk.verdict, inMemory.verdict) << name << " cut at " << n;
      EXPECT_EQ(onDisk.depth, inMemory.depth) << name << " cut at " << n;
      EXPECT_EQ(onDisk.detail, inMemory.detail) << name << " cut at " << n;
      if (n == whole.size() && name.find("past") == std::string::npos) {
        EXPECT_EQ(inMemory.verdict, Verdict::Complete)
            << name << ": " << inMemory.detail.toStdString();
      }
    }
  }
}

// Files whose elements DCMTK reads otherwise than the walk, so that DCMTK meets a value that
// claims almost 4 GiB of a file of a few hundred bytes, and a deflated data set that inflates to
// a thousand times its size. They are refused, and no reading (from the file, as the import
// does, or from memory) allocates more than a sliver of what they claim; values longer than
// DCMTK's read limit are still read whole, from where they lie.
TEST_F(DicomStructureTest, DeclaredLengthsAreNeverAllocatedBeyondTheBytes) {
  constexpr quint32 kClaimed = 0xF0000000u;
  const auto implicitUIDs = [] {
    return DicomBytes(false)
        .element(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7")
        .element(0x0008, 0x0018, "UI", "1.2.3.4")
        .element(0x0020, 0x000D, "UI", "1.2.5")
        .element(0x0020, 0x000E, "UI", "1.2.6")
        .bytes();
  };

  // Walked from before the element the meta header swallows, in implicit VR, its "length" of
  // 16 skips DCMTK's first data set element, a name of 4 GiB, and finds a data set behind it.
  const QByteArray swallowedByTheMetaHeader = behindASwallowedElement(
      DicomBytes(false).head(0x0010, 0x0010, "PN", kClaimed).raw("DOE^JOHN").bytes() +
      implicitUIDs());

  // No meta header: the walk takes the bytes as explicit VR and finds them whole; DCMTK guesses
  // implicit VR from the first element (its VR is none) and reads the date's value as an element
  // claiming 4 GiB.
  const QByteArray readInAnotherSyntax =
      DicomBytes()
          .head(0x0008, 0x0005, "\x04", 0)
          .element(0x0008, 0x0020, "DA",
                   QByteArray("\0\0\0\xF0"
                              "0101",
                              8))
          .element(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7")
          .element(0x0008, 0x0018, "UI", "1.2.3.4")
          .element(0x0020, 0x000D, "UI", "1.2.5")
          .element(0x0020, 0x000E, "UI", "1.2.6")
          .bytes();

  // A deflated data set (whose values DCMTK loads as it inflates them) of a value of 65 MiB in
  // some 65 KiB.
  const QByteArray inflatingToGigabytes =
      DicomBytes::metaHeader("1.2.840.10008.5.1.4.1.1.7", "1.2.3.4", "1.2.840.10008.1.2.1.99") +
      rawDeflate(DicomBytes()
                     .element(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7")
                     .element(0x0008, 0x0018, "UI", "1.2.3.4")
                     .element(0x0009, 0x0010, "LO", "PRIVATE CREATOR")
                     .element(0x0009, 0x1001, "OB", QByteArray(65 << 20, '\0'))
                     .element(0x0020, 0x000D, "UI", "1.2.5")
                     .element(0x0020, 0x000E, "UI", "1.2.6")
                     .bytes());

  // A valid file whose values lie beyond DCMTK's read limit (4 KiB) and behind one such value.
  const QByteArray description(6000, 'd');
  const QByteArray longValues =
      DicomBytes::metaHeader("1.2.840.10008.5.1.4.1.1.7", "1.2.3.4", "1.2.840.10008.1.2.1") +
      DicomBytes()
          .element(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7")
          .element(0x0008, 0x0018, "UI", "1.2.3.4")
          .element(0x0008, 0x1030, "LO", description)
          .element(0x0009, 0x0010, "LO", "PRIVATE CREATOR")
          .element(0x0009, 0x1001, "OB", QByteArray(20000, '\x7F'))
          .element(0x0010, 0x0010, "PN", "DOE^JOHN")
          .element(0x0020, 0x000D, "UI", "1.2.5")
          .element(0x0020, 0x000E, "UI", "1.2.6")
          .bytes();

  ASSERT_TRUE(allocationsWatched());
  // DCMTK's dictionary is loaded before anything is watched.
  DicomHeaderFields h;
  ASSERT_TRUE(DicomHeaderReader::readFile(image, &h));

  const struct {
    const char* name;
    QByteArray bytes;
    bool walkedWhole;  // whether the walk alone cannot tell
  } cases[] = {
      {"a meta header that swallows an element", swallowedByTheMetaHeader, false},
      {"read in another syntax", readInAnotherSyntax, true},
      {"deflated to far more than it holds", inflatingToGigabytes, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DicomStructureCheck::checkBuffer(c.bytes).complete(), c.walkedWhole);
    const QString path =
        writeBytes(dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".dcm")), c.bytes);
    for (const bool fromFile : {true, false}) {
      QString error;
      g_largest = 0;
      g_watching = true;
      const bool read = fromFile ? DicomHeaderReader::readFile(path, &h, &error)
                                 : DicomHeaderReader::readBuffer(c.bytes, &h, &error);
      g_watching = false;
      EXPECT_FALSE(read) << (fromFile ? "from the file" : "from memory");
      EXPECT_FALSE(error.isEmpty());
      EXPECT_LT(g_largest.load(), std::size_t(1) << 20)
          << (fromFile ? "from the file" : "from memory") << ": " << error.toStdString();
    }
  }

  const QString path = writeBytes(dir.filePath(QStringLiteral("long-values.dcm")), longValues);
  for (const bool fromFile : {true, false}) {
    DicomHeaderFields fields;
    QString error;
    ASSERT_TRUE(fromFile ? DicomHeaderReader::readFile(path, &fields, &error)
                         : DicomHeaderReader::readBuffer(longValues, &fields, &error))
        << error.toStdString();
    EXPECT_EQ(fields.studyDescription, QString::fromLatin1(description));
    EXPECT_EQ(fields.patientName, QStringLiteral("DOE JOHN"));
    EXPECT_EQ(fields.seriesInstanceUID, QStringLiteral("1.2.6"));
  }
}

TEST(DicomUIDTest, OnlyDigitComponentsSeparatedBySingleDots) {
  const struct {
    QString uid;
    bool valid;
  } cases[] = {
      {"1.2.840.10008.5.1.4.1.1.4", true},
      {"0", true},
      {"1.0.3", true},
      {"2.25." + QString(59, QLatin1Char('9')), true},  // 64 characters
      {"2.25." + QString(60, QLatin1Char('9')), false},
      {"", false},
      {".", false},
      {"..", false},
      {"1..2", false},
      {".1.2", false},
      {"1.2.", false},
      {"1.02", false},
      {"00", false},
      {"1.2a", false},
      {"1.2/3", false},
      {"1.2 ", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DicomHeaderReader::isValidUID(c.uid), c.valid) << c.uid.toStdString();
}

}  // namespace
