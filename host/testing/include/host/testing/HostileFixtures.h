#pragma once
// DICOM files and database folders that attack the host, made on the spot by the tests (nothing
// of it is checked in): sequences nested too deep for a recursive parser, an image that declares
// more pixels than memory holds, UIDs that are path names, another patient's files in a known
// study, links out of the folder, files cut short, and a named pipe.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace hosttesting {

// Element streams written byte by byte (little endian), for files no DICOM writer would make.
class DicomBytes {
 public:
  static constexpr quint32 kUndefined = 0xFFFFFFFFu;
  explicit DicomBytes(bool explicitVR = true) : m_explicit(explicitVR) {}
  // An element; the value is padded to an even length (with a space, or a NUL for "UI" and
  // binary VRs). `vr` is not written in implicit VR.
  DicomBytes& element(quint16 group, quint16 element, const char* vr, const QByteArray& value);
  // The head of an element whose value follows (a sequence, or encapsulated pixel data).
  DicomBytes& head(quint16 group, quint16 element, const char* vr, quint32 length = kUndefined);
  DicomBytes& item(quint32 length = kUndefined);
  DicomBytes& itemEnd();
  DicomBytes& sequenceEnd();
  DicomBytes& raw(const QByteArray& bytes);
  const QByteArray& bytes() const { return m_bytes; }

  // The 128-byte preamble, "DICM" and a meta header for an instance in `transferSyntax`.
  static QByteArray metaHeader(const QByteArray& sopClassUID, const QByteArray& sopInstanceUID,
                               const QByteArray& transferSyntaxUID);

 private:
  bool m_explicit;
  QByteArray m_bytes;
};

// A complete structured-report header whose Content Sequence holds `depth` sequences nested one
// in another (undefined lengths, one item each): about 36 bytes a level. With `meta` the file
// has its preamble and meta header; without, it is a bare data set (implicit VR then, as such
// files are). New UIDs when `studyInstanceUID` is empty.
QByteArray nestedSequencesFile(int depth, bool explicitVR, bool meta,
                               const QString& studyInstanceUID = {});

// A JPEG-LS compressed MR image that declares 16384 x 16384 pixels of 16 bits with a few hundred
// bytes of pixel data: decoded, it would take gigabytes.
QByteArray oversizedJpegLsFile(const QString& patientID = QStringLiteral("P-LARGE"));

// Sets the modification time of `path` (not of what a link points to) `secondsAgo` in the past.
bool age(const QString& path, int secondsAgo);

// A database folder holding every hostile case together: `DATABASE` already holds a known study
// of three images; `INCOMING` holds a new valid study of two images, the oversized JPEG-LS image
// (a valid file, imported; only its decoding is refused), and the files to set aside: nested
// sequences (explicit with a meta header, implicit without), UIDs made of dots, empty or with
// leading zeros, an instance of the known study for another patient, another file of a known
// instance for another patient, a file cut short, a file that is not DICOM, a link to a file
// and one to a folder outside the database, and a named pipe. Every file is dated two minutes
// back, as if it had waited there.
struct HostileDatabase {
  QString base;     // the database folder (parent/database)
  QString outside;  // parent/outside: what the links point into; must stay as it is
  QStringList importedSOPInstanceUIDs;  // what the database must hold after the import
  QStringList setAsideNames;            // what must end in "NOT READABLE" (file names)
};
HostileDatabase writeHostileDatabase(const QString& parent);

}  // namespace hosttesting
