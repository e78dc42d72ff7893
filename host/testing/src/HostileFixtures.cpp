/*
 * Builds DICOM byte streams that no regular writer would produce, and a whole database folder of
 * hostile inputs, for the host's import tests. DicomBytes appends little-endian element heads,
 * items and delimiters to one buffer; nestedSequencesFile and oversizedJpegLsFile chain those
 * calls into data sets and prefix metaHeader's output. writeHostileDatabase writes valid studies
 * with writeStudy into a staging folder, moves or copies their bytes into DATABASE and INCOMING,
 * and records which SOP instance UIDs must be imported and which names must be set aside. It
 * removes the staging folder and then ages every entry, so no later write can leave a fresh
 * modification time.
 */
#include "host/testing/HostileFixtures.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include "host/testing/StudyFixture.h"

namespace hosttesting {

namespace {

// Low byte first: 0x7FE0 gives the bytes E0 7F.
QByteArray le16(quint16 v) {
  const char bytes[2] = {char(v & 0xFF), char(v >> 8)};
  return QByteArray(bytes, 2);
}
// Two le16 halves, the low half first: 0x0000000C gives 0C 00 00 00.
QByteArray le32(quint32 v) {
  return le16(quint16(v & 0xFFFF)) + le16(quint16(v >> 16));
}

// VRs that explicit VR encodes with two reserved zero bytes and a 32-bit length. Every other VR
// gets a 16-bit length.
bool longLength(const char* vr) {
  for (const char* v :
       {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"})
    if (qstrcmp(vr, v) == 0) return true;
  return false;
}

// dcmtk fills `uid` and returns it; the buffer has room for more than the 64 characters a UID may
// hold.
QByteArray newUIDBytes(const char* root) {
  char uid[100];
  return QByteArray(dcmGenerateUniqueIdentifier(uid, root));
}

// Parent folders are made first. NewOnly makes the open fail when the file already exists, so
// nothing is overwritten. The result is true only when every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::NewOnly) && f.write(bytes) == bytes.size();
}

// Gives empty bytes when the file cannot be opened; callers then write an empty file.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QByteArray kSRClass = "1.2.840.10008.5.1.4.1.1.88.33";
const QByteArray kMRClass = "1.2.840.10008.5.1.4.1.1.4";

}  // namespace

DicomBytes& DicomBytes::element(quint16 group, quint16 elem, const char* vr,
                                const QByteArray& value) {
  QByteArray v = value;
  // DICOM values have even lengths. A 27-character UID gets a NUL and is stored as 28 bytes; "SR"
  // and "CONTAINS" stay as they are. VRs starting with 'O' cover OB, OW and the other binary
  // types.
  if (v.size() % 2) {
    const bool nulPadded = qstrcmp(vr, "UI") == 0 || vr[0] == 'O' || qstrcmp(vr, "UN") == 0;
    v.append(nulPadded ? '\0' : ' ');
  }
  // The padded size goes into the head, so the length field matches the value bytes that follow.
  head(group, elem, vr, quint32(v.size()));
  m_bytes += v;
  return *this;
}

DicomBytes& DicomBytes::head(quint16 group, quint16 elem, const char* vr, quint32 length) {
  m_bytes += le16(group) + le16(elem);
  // Implicit VR writes the tag and a 32-bit length (8 bytes). Explicit long VRs write 12 bytes;
  // the short form writes 8.
  if (!m_explicit) {
    m_bytes += le32(length);
  } else if (longLength(vr)) {
    m_bytes += QByteArray(vr, 2) + le16(0) + le32(length);
  } else {
    m_bytes += QByteArray(vr, 2) + le16(quint16(length));
  }
  return *this;
}

// With the default undefined length, an itemEnd() call must close the item.
DicomBytes& DicomBytes::item(quint32 length) {
  m_bytes += le16(0xFFFE) + le16(0xE000) + le32(length);
  return *this;
}
DicomBytes& DicomBytes::itemEnd() {
  m_bytes += le16(0xFFFE) + le16(0xE00D) + le32(0);
  return *this;
}
DicomBytes& DicomBytes::sequenceEnd() {
  m_bytes += le16(0xFFFE) + le16(0xE0DD) + le32(0);
  return *this;
}
DicomBytes& DicomBytes::raw(const QByteArray& bytes) {
  m_bytes += bytes;
  return *this;
}

// Group 0002 is always explicit VR, which is why a default DicomBytes is used whatever the data
// set's encoding. The group length must count the bytes after it, so the group is built first and
// measured.
QByteArray DicomBytes::metaHeader(const QByteArray& sopClassUID, const QByteArray& sopInstanceUID,
                                  const QByteArray& transferSyntaxUID) {
  DicomBytes group;
  group.element(0x0002, 0x0001, "OB", QByteArray("\0\1", 2))
      .element(0x0002, 0x0002, "UI", sopClassUID)
      .element(0x0002, 0x0003, "UI", sopInstanceUID)
      .element(0x0002, 0x0010, "UI", transferSyntaxUID)
      .element(0x0002, 0x0012, "UI", "1.2.826.0.1.3680043.9.7611.1");
  DicomBytes meta;
  meta.element(0x0002, 0x0000, "UL", le32(quint32(group.bytes().size()))).raw(group.bytes());
  // 128 zero bytes and "DICM" put the meta header at offset 132, where readers look for it.
  return QByteArray(128, '\0') + "DICM" + meta.bytes();
}

QByteArray nestedSequencesFile(int depth, bool explicitVR, bool meta,
                               const QString& studyInstanceUID) {
  const QByteArray sop = newUIDBytes(SITE_INSTANCE_UID_ROOT);
  const QByteArray study =
      studyInstanceUID.isEmpty() ? newUIDBytes(SITE_STUDY_UID_ROOT) : studyInstanceUID.toLatin1();
  DicomBytes d(explicitVR);
  d.element(0x0008, 0x0016, "UI", kSRClass)
      .element(0x0008, 0x0018, "UI", sop)
      .element(0x0008, 0x0060, "CS", "SR")
      .element(0x0010, 0x0010, "PN", "Nested^Sequences")
      .element(0x0010, 0x0020, "LO", "P-NESTED")
      .element(0x0020, 0x000D, "UI", study)
      .element(0x0020, 0x000E, "UI", newUIDBytes(SITE_SERIES_UID_ROOT));
  // Each level opens a Content Sequence head and one item, both with undefined length. In explicit
  // VR one level takes 12 + 8 bytes to open and 8 + 8 to close, which gives 36 bytes; implicit VR
  // takes 32.
  for (int i = 0; i < depth; ++i) d.head(0x0040, 0xA730, "SQ").item();
  d.element(0x0040, 0xA010, "CS", "CONTAINS");
  // The levels are closed innermost first, each with its item delimiter and then its sequence
  // delimiter, matching the opening order.
  for (int i = 0; i < depth; ++i) d.itemEnd().sequenceEnd();
  if (!meta) return d.bytes();
  // The meta header declares explicit or implicit VR little endian to match how `d` was encoded.
  return DicomBytes::metaHeader(kSRClass, sop,
                                explicitVR ? "1.2.840.10008.1.2.1" : "1.2.840.10008.1.2") +
         d.bytes();
}

// The declared frame is 16384 × 16384 pixels × 2 bytes, which is 536,870,912 bytes, while the file
// holds only about 560 bytes of pixel data.
QByteArray oversizedJpegLsFile(const QString& patientID) {
  const QByteArray sop = newUIDBytes(SITE_INSTANCE_UID_ROOT);
  DicomBytes d;
  d.element(0x0008, 0x0016, "UI", kMRClass)
      .element(0x0008, 0x0018, "UI", sop)
      .element(0x0008, 0x0060, "CS", "MR")
      .element(0x0010, 0x0010, "PN", "Large^Image")
      .element(0x0010, 0x0020, "LO", patientID.toUtf8())
      .element(0x0020, 0x000D, "UI", newUIDBytes(SITE_STUDY_UID_ROOT))
      .element(0x0020, 0x000E, "UI", newUIDBytes(SITE_SERIES_UID_ROOT))
      .element(0x0028, 0x0002, "US", le16(1))
      .element(0x0028, 0x0004, "CS", "MONOCHROME2")
      .element(0x0028, 0x0010, "US", le16(16384))
      .element(0x0028, 0x0011, "US", le16(16384))
      .element(0x0028, 0x0100, "US", le16(16))
      .element(0x0028, 0x0101, "US", le16(16))
      .element(0x0028, 0x0102, "US", le16(15))
      .element(0x0028, 0x0103, "US", le16(0));
  // A JPEG-LS stream header declaring the same size (start of image, frame header, scan header),
  // a little entropy-coded data and the end of image.
  QByteArray stream = QByteArray::fromHex(
      "FFD8FFF7000B1040004000010111"
      "00FFDA0008010100000000");
  // 512 filler bytes stand as the scan's coded data.
  stream += QByteArray(512, '\x55');
  stream += QByteArray::fromHex("FFD9");
  // Padded to even length, because fragment lengths must be even.
  if (stream.size() % 2) stream.append('\0');
  // Encapsulated pixel data: an undefined-length OB head, an empty offset table item, one fragment
  // holding the stream, and the sequence delimiter.
  d.head(0x7FE0, 0x0010, "OB").item(0).item(quint32(stream.size())).raw(stream).sequenceEnd();
  return DicomBytes::metaHeader(kMRClass, sop, "1.2.840.10008.1.2.4.80") + d.bytes();
}

// Sets both the access and the modification time. AT_SYMLINK_NOFOLLOW dates a link itself, which
// the final walk relies on. Returns false when utimensat fails.
bool age(const QString& path, int secondsAgo) {
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  now.tv_sec -= secondsAgo;
  const timespec times[2] = {now, now};
  return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) ==
         0;
}

HostileDatabase writeHostileDatabase(const QString& parent) {
  HostileDatabase h;
  h.base = QDir(parent).filePath(QStringLiteral("database"));
  h.outside = QDir(parent).filePath(QStringLiteral("outside"));
  const QString incoming = QDir(h.base).filePath(QStringLiteral("INCOMING"));
  const QString data = QDir(h.base).filePath(QStringLiteral("DATABASE"));
  // The staging folder lies beside the database, not inside it, and is removed before the function
  // returns.
  const QString staging = QDir(parent).filePath(QStringLiteral("staging"));
  QDir().mkpath(incoming);

  // What the links point to: a study and a note that must stay where they are.
  StudySpec outsider;
  outsider.patientName = QStringLiteral("Outside^Patient");
  outsider.patientID = QStringLiteral("P-OUTSIDE");
  // The links made further down point at outside/study and its IM1.dcm.
  writeStudy(QDir(h.outside).filePath(QStringLiteral("study")), outsider);
  writeFile(QDir(h.outside).filePath(QStringLiteral("keep.txt")), "not for the database");

  // The known study, imported before (laid out as the database stores its files).
  StudySpec known;
  known.patientName = QStringLiteral("Known^Patient");
  known.patientID = QStringLiteral("P-KNOWN");
  known.images = 3;
  // The UIDs are fixed up front so the files can be stored as DATABASE/<study>/<series>/<sop>.dcm
  // and reused by the bad-UID and intruder cases.
  known.studyInstanceUID = QString::fromLatin1(newUIDBytes(SITE_STUDY_UID_ROOT));
  known.seriesInstanceUID = QString::fromLatin1(newUIDBytes(SITE_SERIES_UID_ROOT));
  const QString knownDir =
      QDir(data).filePath(known.studyInstanceUID + QLatin1Char('/') + known.seriesInstanceUID);
  for (int i = 0; i < known.images; ++i)
    known.sopInstanceUIDs << QString::fromLatin1(newUIDBytes(SITE_INSTANCE_UID_ROOT));
  const QStringList written = writeStudy(QDir(staging).filePath(QStringLiteral("known")), known);
  QDir().mkpath(knownDir);
  QStringList knownFiles;
  // This relies on writeStudy returning its paths in the order of `sopInstanceUIDs`.
  for (int i = 0; i < written.size(); ++i) {
    knownFiles << QDir(knownDir).filePath(known.sopInstanceUIDs[i] + QStringLiteral(".dcm"));
    QFile::rename(written[i], knownFiles.last());
    h.importedSOPInstanceUIDs << known.sopInstanceUIDs[i];
  }

  // A new valid study, in a dropped folder.
  StudySpec fresh;
  fresh.patientName = QStringLiteral("New^Patient");
  fresh.patientID = QStringLiteral("P-NEW");
  fresh.images = 2;
  fresh.sopInstanceUIDs = {QString::fromLatin1(newUIDBytes(SITE_INSTANCE_UID_ROOT)),
                           QString::fromLatin1(newUIDBytes(SITE_INSTANCE_UID_ROOT))};
  writeStudy(QDir(incoming).filePath(QStringLiteral("new-study")), fresh);
  h.importedSOPInstanceUIDs << fresh.sopInstanceUIDs;

  // The oversized image: a well-formed file; the viewer refuses to decode it.
  const QByteArray oversized = oversizedJpegLsFile();
  writeFile(QDir(incoming).filePath(QStringLiteral("oversized-jpegls.dcm")), oversized);
  {
    // Looks for the SOP Instance UID tag (0008,0018) with "UI" in explicit VR, starting past the
    // preamble and "DICM". The 16-bit length sits at +6, the value at +8, and its NUL padding is
    // stripped.
    const qsizetype at = oversized.indexOf(QByteArray("\x08\x00\x18\x00UI", 6), 132);
    const quint16 len = quint16(uchar(oversized[at + 6]) | uchar(oversized[at + 7]) << 8);
    QByteArray uid = oversized.mid(at + 8, len);
    while (uid.endsWith('\0')) uid.chop(1);
    h.importedSOPInstanceUIDs << QString::fromLatin1(uid);
  }

  // Writes the bytes into INCOMING and lists the name as one that must be set aside.
  const auto aside = [&](const QString& name, const QByteArray& bytes) {
    writeFile(QDir(incoming).filePath(name), bytes);
    h.setAsideNames << name;
  };
  // 10000 levels make about 360,000 bytes in explicit VR.
  aside(QStringLiteral("nested-explicit.dcm"), nestedSequencesFile(10000, true, true));
  aside(QStringLiteral("nested-implicit.dcm"), nestedSequencesFile(10000, false, false));

  // UIDs that are path names, empty components, leading zeros, too long.
  const struct {
    const char* name;
    QString study, series, sop;
  } badUIDs[] = {
      {"dots-parent.dcm", "..", "..", QString::fromLatin1(newUIDBytes(SITE_INSTANCE_UID_ROOT))},
      {"dots-hidden.dcm", known.studyInstanceUID, known.seriesInstanceUID, "."},
      {"dots-empty-component.dcm", "1..2", "1.2.3", "1.2.4"},
      {"dots-leading-zero.dcm", "1.02.3", "1.2.3", "1.2.5"},
      {"dots-too-long.dcm", QStringLiteral("1.") + QString(63, QLatin1Char('2')), "1.2.3", "1.2.6"},
  };
  for (const auto& bad : badUIDs) {
    // Each case copies the known study's patient and fields and replaces only the UIDs.
    // "dots-hidden" keeps the known study and series; "dots-too-long" has 65 characters.
    StudySpec spec = known;
    spec.images = 1;
    spec.studyInstanceUID = bad.study;
    spec.seriesInstanceUID = bad.series;
    spec.sopInstanceUIDs = {bad.sop};
    const QStringList f = writeStudy(QDir(staging).filePath(QString::fromLatin1(bad.name)), spec);
    // A case that writeStudy fails to write is neither copied nor listed.
    if (!f.isEmpty()) aside(QString::fromLatin1(bad.name), readFile(f.first()));
  }

  // Another patient in the known study: a new instance, and another file of a known instance.
  StudySpec intruder = known;
  intruder.patientName = QStringLiteral("Other^Patient");
  intruder.patientID = QStringLiteral("P-OTHER");
  intruder.images = 1;
  intruder.pixels = false;
  intruder.sopInstanceUIDs = {QString::fromLatin1(newUIDBytes(SITE_INSTANCE_UID_ROOT))};
  // If writing fails, value(0) yields an empty path and readFile yields empty bytes, so an empty
  // file is still set aside.
  aside(
      QStringLiteral("other-patient.dcm"),
      readFile(writeStudy(QDir(staging).filePath(QStringLiteral("intruder")), intruder).value(0)));
  // Reuses a known instance's UID under another patient, giving a second file of that instance.
  intruder.sopInstanceUIDs = {known.sopInstanceUIDs.first()};
  aside(
      QStringLiteral("known-instance-other-patient.dcm"),
      readFile(writeStudy(QDir(staging).filePath(QStringLiteral("intruder2")), intruder).value(0)));

  // Cut short, not DICOM at all.
  const QByteArray whole = readFile(knownFiles.value(0));
  // The first half of a known image's bytes.
  aside(QStringLiteral("truncated.dcm"), whole.left(whole.size() / 2));
  aside(QStringLiteral("junk.dcm"), "this is not a DICOM file");

  // Links out of the folder, and a named pipe (a plain open would wait on it for ever).
  const QString linkFile = QDir(incoming).filePath(QStringLiteral("link-to-outside.dcm"));
  QFile::link(QDir(h.outside).filePath(QStringLiteral("study/IM1.dcm")), linkFile);
  h.setAsideNames << QStringLiteral("link-to-outside.dcm");
  QFile::link(QDir(h.outside).filePath(QStringLiteral("study")),
              QDir(incoming).filePath(QStringLiteral("link-to-outside-folder")));
  h.setAsideNames << QStringLiteral("link-to-outside-folder");
  ::mkfifo(QFile::encodeName(QDir(incoming).filePath(QStringLiteral("pipe.dcm"))).constData(),
           0600);
  h.setAsideNames << QStringLiteral("pipe.dcm");

  // Staging goes before the aging walk, so only the database's own entries get old times.
  QDir(staging).removeRecursively();
  // Breadth-first walk: folders found are appended to `all` while it is iterated by index.
  // Symlinked folders are not entered, so nothing under `outside` is aged. The roots themselves
  // keep their times.
  for (const QString& dir : {incoming, data}) {
    QStringList all{dir};
    for (int i = 0; i < all.size(); ++i) {
      for (const QFileInfo& fi : QDir(all[i]).entryInfoList(QDir::AllEntries | QDir::System |
                                                            QDir::Hidden | QDir::NoDotAndDotDot)) {
        age(fi.filePath(), 120);
        if (fi.isDir() && !fi.isSymLink()) all << fi.filePath();
      }
    }
  }
  // Sorted so that tests can compare it with a sorted folder listing.
  h.setAsideNames.sort();
  return h;
}

}  // namespace hosttesting
