// One file of an import: checked, its header read (or taken from the part's reading ahead),
// looked up in the records, copied or moved into the data folder (or indexed where it lies), and
// published. Only the look-up and the publishing take the database's lock.
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DicomImport.h"
#include "DicomModules.h"
#include "ImportJournal.h"
#include "foundation/Log.h"

using namespace dicomdatabase;

namespace {

// A file whose name is not UTF-8, opened by its name's bytes: the reader and the copy reach it
// through the process's own name for the open file, which is text.
class OpenedByBytes {
 public:
  OpenedByBytes() = default;
  OpenedByBytes(const OpenedByBytes&) = delete;
  OpenedByBytes& operator=(const OpenedByBytes&) = delete;
  ~OpenedByBytes() {
    if (m_fd >= 0) ::close(m_fd);
  }
  // False with `why`; `notAFile` tells a link or another kind of file.
  bool open(const QByteArray& path, QString* why, bool* notAFile) {
    m_fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    *notAFile = m_fd < 0 ? errno == ELOOP : ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode);
    if (*notAFile) {
      *why = m_fd < 0 ? QStringLiteral("symbolic link") : QStringLiteral("not a regular file");
    } else if (m_fd < 0) {
      *why = QString::fromLocal8Bit(std::strerror(errno));
    }
    return m_fd >= 0 && !*notAFile;
  }
  QString path() const { return QStringLiteral("/proc/self/fd/%1").arg(m_fd); }

 private:
  int m_fd = -1;
};

// Whether a file that cannot be read as DICOM was meant to be one: it begins as DICOM files do,
// or its name has DICOM's extension, a number (files named by their UIDs) or none (as many
// devices write them).
bool looksLikeDicom(const QString& readPath, const QString& shownPath) {
  const QString suffix = QFileInfo(shownPath).suffix().toLower();
  static const QStringList kDicomSuffixes = {QStringLiteral("dcm"), QStringLiteral("dicom"),
                                             QStringLiteral("dic"), QStringLiteral("ima")};
  if (suffix.isEmpty() || kDicomSuffixes.contains(suffix) ||
      std::all_of(suffix.begin(), suffix.end(), [](QChar c) { return c.isDigit(); }))
    return true;
  QFile f(readPath);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = f.read(132);
  return head.size() == 132 && head.endsWith("DICM");
}

bool sameFileContent(const QString& a, const QString& b) {
  QFile fa(a), fb(b);
  if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) {
    return false;
  }
  while (!fa.atEnd()) {
    if (fa.read(1 << 16) != fb.read(1 << 16)) return false;
  }
  return true;
}

// Whether the file at `stored` holds `bytes` (when given) or the bytes of the file at `path`.
bool sameContent(const QString& path, const QByteArray& bytes, const QString& stored) {
  if (bytes.isEmpty()) return sameFileContent(path, stored);
  QFile f(stored);
  return f.size() == bytes.size() && f.open(QIODevice::ReadOnly) && f.readAll() == bytes;
}

bool isMediaDirectory(const QString& path) {
  return QFileInfo(path).fileName().compare(QLatin1String("DICOMDIR"), Qt::CaseInsensitive) == 0;
}

// Milliseconds since the file (not what a link points to) last changed.
qint64 msSinceChange(const QString& path) {
  struct stat st;
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  const qint64 changed = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  return QDateTime::currentMSecsSinceEpoch() - changed;
}

}  // namespace

// A file being imported: where it lies, where it is read from, and what was read of it.
struct DicomDatabase::ImportSource {
  explicit ImportSource(const ImportFile& f) : file(f), path(f.path) {}
  const ImportFile& file;
  const QString& path;  // as given (a name that is not UTF-8 in its readable form)
  QString readPath;     // where it is read: the path, or the process's name for the open file
  QString absolute;
  bool fromIncoming = false;
  bool inData = false;
  OpenedByBytes byBytes;
  DicomHeaderFields h;
  bool readable = false;
  QString error;
  // What the header was read from (empty for a large file), in the part's buffer when it has
  // one (taken again for a later file).
  QByteArray ownBytes;
  QByteArray* bytes = &ownBytes;
};

void DicomDatabase::Import::notStored(const QString& path, DicomImportReport::Reason reason,
                                      const QString& detail, const QString& study) {
  if (report) report->notStored.append({path, reason, detail, study});
}

DicomImage* DicomDatabase::Import::refuse(const ImportSource& source,
                                          DicomImportReport::Reason reason, const QString& detail,
                                          bool setAside) {
  // Not stored, and named in the log (a file of the incoming folder is set aside, which logs it).
  if (setAside)
    db.quarantine(source.path, detail);
  else
    N2LogError(QStringLiteral("not imported, %1: %2").arg(source.path, detail));
  notStored(source.path, reason, detail, source.readable ? source.h.studyInstanceUID : QString());
  return nullptr;
}

bool DicomDatabase::Import::journalRecord(qsizetype index, bool readable,
                                          const DicomHeaderFields& h, const QString& readPath,
                                          ImportJournal::FileRead* out) const {
  out->index = index;
  if (readable) {
    out->studyInstanceUID = h.studyInstanceUID;
    out->sopInstanceUID = h.sopInstanceUID;
    return true;
  }
  // As unreadable() takes it: a DICOMDIR, or a file that does not look like a DICOM file when
  // only those are asked for (one of the incoming folder is set aside: a file to store).
  const QString& path = files[size_t(index)].path;
  return !isInside(path, db.incomingDirPath()) &&
         (isMediaDirectory(path) || (options.dicomOnly && !looksLikeDicom(readPath, path)));
}

void DicomDatabase::Import::noteRead(const Part& part) const {
  if (!journal) return;
  QList<ImportJournal::FileRead> told;
  for (size_t i = 0; i < part.reads.size(); ++i) {
    const ImportRead& r = part.reads[i];
    if (!r.done) continue;  // read at its turn, told then
    const qsizetype index = part.first + qsizetype(i);
    ImportJournal::FileRead one;
    if (journalRecord(index, r.readable, r.header, files[size_t(index)].path, &one)) told << one;
  }
  journal->noteRead(told);
}

DicomImage* DicomDatabase::Import::importFile(qsizetype index, ImportRead& read,
                                              ImportResult* result) {
  *result = ImportResult::Failed;
  ImportSource source(files[size_t(index)]);
  if (!openSource(source)) return nullptr;
  const bool readAhead = read.done;
  readHeader(source, read);
  if (!readAhead && journal) {
    ImportJournal::FileRead told;
    if (journalRecord(index, source.readable, source.h, source.readPath, &told))
      journal->noteRead({told});
  }
  if (!source.readable && !hostmodules::dicomModule()) {
    // The program cannot read DICOM files now (its module cannot be loaded), not this file: it
    // is neither set aside nor indexed as unreadable. One of the incoming folder waits there, one
    // of the data folder keeps the row it has: both are read at the next start.
    N2LogError(QStringLiteral("not imported now, %1: %2").arg(source.path, source.error));
    notStored(source.path, DicomImportReport::Reason::NotRead, source.error);
    return nullptr;
  }
  // A file of the data folder is in the index file as it is, whatever becomes of it here.
  if (source.inData) db.recordFile(source.absolute, source.readable ? &source.h : nullptr, &rows);
  if (!source.readable) {
    unreadable(source, result);
    return nullptr;
  }
  return store(source, result);
}

bool DicomDatabase::Import::openSource(ImportSource& source) {
  using Reason = DicomImportReport::Reason;
  const QString& path = source.path;
  source.fromIncoming = isInside(path, db.incomingDirPath());
  source.inData = isInside(path, db.dataDirPath());
  source.absolute = QFileInfo(path).absoluteFilePath();
  source.readPath = path;
  const auto no = [&](Reason reason, const QString& detail, bool setAside) {
    refuse(source, reason, detail, setAside);
    return false;
  };
  if (!source.file.refused.isEmpty())
    return no(Reason::NotAFile, source.file.refused, source.fromIncoming);
  if (!source.file.bytes.isEmpty()) {
    // The database's own folders hold no such names but what was put there by hand.
    if (source.fromIncoming || source.inData)
      return no(Reason::Unreadable,
                QStringLiteral("its name is not UTF-8, in a folder of the database"), false);
    QString why;
    bool notAFile = false;
    if (!source.byBytes.open(source.file.bytes, &why, &notAFile))
      return no(notAFile ? Reason::NotAFile : Reason::Unreadable, why, false);
    source.readPath = source.byBytes.path();
    return true;
  }
  // Whoever can write into the incoming folder could otherwise make the database adopt (and
  // later hand to plug-ins) a file anywhere on the machine.
  const QFileInfo fi(path);
  if ((source.fromIncoming || source.inData) && fi.isSymLink())
    return no(Reason::NotAFile, QStringLiteral("symbolic link"), source.fromIncoming);
  if (!fi.isFile())
    return no(Reason::NotAFile,
              fi.exists() || fi.isSymLink() ? QStringLiteral("not a regular file")
                                            : QStringLiteral("no such file"),
              source.fromIncoming);
  return true;
}

void DicomDatabase::Import::readHeader(ImportSource& source, ImportRead& read) {
  source.bytes = &read.bytes;
  if (read.done) {
    source.readable = read.readable;
    source.h = std::move(read.header);
    source.error = std::move(read.error);
    return;
  }
  source.readable =
      DicomHeaderReader::readFile(source.readPath, &source.h, &source.error, nullptr,
                                  source.inData || source.fromIncoming ? nullptr : source.bytes);
}

void DicomDatabase::Import::unreadable(ImportSource& source, ImportResult* result) {
  const QString& path = source.path;
  if (source.fromIncoming) {
    // A file that changed a moment ago may still be being written (a slow copy pauses): it is
    // tried again later, and set aside only once it has stayed as it is.
    if (patienceMs > 0 && msSinceChange(path) < patienceMs) {
      *result = ImportResult::Waiting;
      return;
    }
    db.quarantine(path, source.error);
    notStored(path, DicomImportReport::Reason::Unreadable, source.error);
  } else if (isMediaDirectory(path)) {
    n2::logLine(QStringLiteral("--- not imported, %1: the medium's directory of its files "
                               "(DICOMDIR), no image")
                    .arg(path));
  } else if (!options.dicomOnly || looksLikeDicom(source.readPath, path)) {
    N2LogError(
        QStringLiteral("not imported, unreadable DICOM file %1: %2").arg(path, source.error));
    notStored(path, DicomImportReport::Reason::Unreadable, source.error);
  } else {
    n2::logLine(
        QStringLiteral("--- not imported, %1: not a DICOM file (%2)").arg(path, source.error));
  }
}

DicomImage* DicomDatabase::Import::store(ImportSource& source, ImportResult* result) {
  const DicomHeaderFields& h = source.h;
  Claim claim = db.claimInstance(h);
  // A record whose file is gone (removed by hand while the program runs) is no stored file: the
  // instance is stored again. Looked at without the lock.
  DicomFileStamp stamp;
  if (claim.existing != nullptr && claim.existingPath != source.absolute &&
      !stampOfFile(claim.existingPath, &stamp))
    claim = db.claimInstance(h, claim.existing);
  if (claim.existing != nullptr && claim.lost == nullptr) return duplicate(source, claim, result);
  if (claim.otherPatient)
    return refuse(source, DicomImportReport::Reason::OtherPatient,
                  otherPatientReason(h.studyInstanceUID), source.fromIncoming);
  // Claimed: no other import stores this instance until it is published (or not stored).
  struct Release {
    DicomDatabase& db;
    const QString& uid;
    ~Release() { db.releaseClaim(uid); }
  } release{db, h.sopInstanceUID};
  const QString placed = source.inData ? source.absolute : place(source);
  if (placed.isEmpty() || stopped) return nullptr;
  bool otherPatientNow = false;
  DicomImage* image = db.publishClaimed(placed, h, &otherPatientNow, claim.lost);
  if (image == nullptr) {
    // Its study was made from another patient's files meanwhile: the copy is taken back (a file
    // moved in from the incoming folder is set aside).
    const QString why = otherPatientReason(h.studyInstanceUID);
    if (source.fromIncoming)
      db.quarantine(placed, why);
    else if (!source.inData)
      ::unlink(QFile::encodeName(placed).constData());
    if (!source.fromIncoming)
      N2LogError(QStringLiteral("not imported, %1: %2").arg(source.path, why));
    notStored(source.path, DicomImportReport::Reason::OtherPatient, why, h.studyInstanceUID);
    return nullptr;
  }
  *result = ImportResult::Added;
  if (!source.inData) db.recordFile(placed, &h, &rows);
  // A stored file of this instance that was gone or could no longer be read is told no more.
  db.settleUnreadableFilesOf(h, placed);
  if (claim.lost != nullptr)
    n2::logLine(QStringLiteral("***** %1: the database's file of its instance, %2, is gone; the "
                               "instance is stored again as %3")
                    .arg(source.path, claim.existingPath, placed));
  return image;
}

DicomImage* DicomDatabase::Import::duplicate(ImportSource& source, const Claim& claim,
                                             ImportResult* result) {
  const QString& path = source.path;
  *result = ImportResult::Skipped;
  if (claim.existingPath == source.absolute) {
    if (!options.rereadExistingItems) return nullptr;
    *result = ImportResult::Added;
    return db.indexFile(claim.existingPath, source.h);
  }
  // Another file of an instance we have: the first is kept. A byte-identical copy (a resend)
  // is dropped from the incoming folder; a different one is set aside unchanged. The contents
  // are compared without the database's lock.
  const QString another = QStringLiteral("another file of an instance already in the database");
  if (claim.otherPatient) {
    const QString why = another + QStringLiteral(", for another patient");
    if (source.fromIncoming)
      db.quarantine(path, why);
    else
      N2LogError(QStringLiteral("not imported, %1: ").arg(path) + why);
    notStored(path, DicomImportReport::Reason::OtherPatient, why, source.h.studyInstanceUID);
  } else if (source.fromIncoming) {
    if (sameFileContent(path, claim.existingPath))
      QFile::remove(path);
    else
      db.quarantine(path, another);
  } else if (!sameContent(source.readPath, *source.bytes, claim.existingPath)) {
    N2LogError(QStringLiteral("not imported, %1: %2, with other content (the file in the "
                              "database is kept)")
                   .arg(path, another));
  }
  if (!options.rereadExistingItems) return nullptr;
  *result = ImportResult::Added;
  return claim.existing;
}

QString DicomDatabase::Import::place(ImportSource& source) {
  const DicomHeaderFields& h = source.h;
  // Named in the journal (on the disk) before its first file is stored: a cut import leaves it
  // marked.
  if (journal && !journal->studies().contains(h.studyInstanceUID)) {
    journal->noteStudy(h.studyInstanceUID);
    if (!stepDone(DicomImportStep::StudyNoted, h.studyInstanceUID)) return {};
  }
  QString error;
  int errorNumber = 0;
  QStringList made;
  const Placement how{source.fromIncoming, source.bytes, &checked, &made};
  const QString placed = db.placeInDataFolder(source.readPath, h, how, &error, &errorNumber);
  durable.madeFolders(made);
  if (placed.isEmpty()) {
    N2LogError(QStringLiteral("cannot store %1 in the database: %2").arg(source.path, error));
    notStored(source.path,
              errorNumber == ENOSPC || errorNumber == EDQUOT
                  ? DicomImportReport::Reason::DiskFull
                  : DicomImportReport::Reason::WriteFailed,
              error, h.studyInstanceUID);
    return {};
  }
  durable.copied(placed);
  if (!stepDone(DicomImportStep::Copied, placed)) return {};
  return placed;
}
