#include "ImportJournal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ImportWalk.h"
#include "foundation/Log.h"
#include "host/DicomDatabase.h"
#include "host/DicomHeaderReader.h"
#include "host/SafeFile.h"

namespace {

const QByteArray kFirstLine = "Corvia import journal 1";
constexpr qint64 kLargestJournal = qint64(16) << 20;  // far more than 100,000 studies
// The most bytes of "file" lines a journal holds (some 70,000 files): the files after them are
// left unknown, so that the journal stays one the next opening reads.
constexpr qsizetype kLargestFileLines = qsizetype(kLargestJournal / 2);

bool isJournalName(const char* name) {
  const size_t n = std::strlen(name);
  return std::strncmp(name, ".import-", 8) == 0 && n > 16 &&
         std::strcmp(name + n - 8, ".journal") == 0;
}

// A source path as its record holds it, and back.
QByteArray encodeSource(const QString& source) {
  return QFile::encodeName(source).toPercentEncoding("/");
}
QString decodeSource(const QByteArray& record) {
  const QByteArray bytes = QByteArray::fromPercentEncoding(record);
  const QString text = QFile::decodeName(bytes);
  return QFile::encodeName(text) == bytes ? text : readableFileName(bytes);
}

QString isoTime(const QDateTime& time) {
  return time.toUTC().toString(Qt::ISODateWithMs);
}

// Reads the journal at `path` (opened without following a link); false with `why`.
bool readJournal(const QString& path, DicomInterruptedImport* out, QString* why) {
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = qt_error_string(errno);
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kLargestJournal) {
    ::close(fd);
    *why = QStringLiteral("not a regular file of at most %1 bytes").arg(kLargestJournal);
    return false;
  }
  QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
  qsizetype got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  ::close(fd);
  bytes.truncate(got);
  const QList<QByteArray> lines = bytes.split('\n');
  if (lines.value(0) != kFirstLine) {
    *why = QStringLiteral("not an import journal");
    return false;
  }
  out->journalPath = path;
  QSet<QString> studies, whole;
  QHash<qsizetype, std::pair<QString, QString>> read;  // by index: the instance, its study
  for (qsizetype at = 0; at < lines.size(); ++at) {
    const QByteArray& line = lines[at];
    // The lines written without a flush count only whole: the last one may be cut short.
    const bool ended = at + 1 < lines.size();
    if (line.startsWith("found ")) {
      const QList<QByteArray> parts = line.mid(6).split(' ');
      bool ok = false;
      const qsizetype count = parts.size() == 2 ? parts[0].toLongLong(&ok) : -1;
      if (ended && ok && count >= 0 && out->filesFound < 0 && parts[1].size() == 64) {
        out->filesFound = count;
        out->filesDigest = parts[1];
      }
    } else if (line.startsWith("file ")) {
      const QList<QByteArray> parts = line.mid(5).split(' ');
      bool ok = false;
      const qsizetype index = parts[0].toLongLong(&ok);
      if (!ended || !ok || index < 0 || (parts.size() != 1 && parts.size() != 3) ||
          read.contains(index))
        continue;
      if (parts.size() == 1) {
        read.insert(index, {});
        continue;
      }
      const QString study = QString::fromLatin1(parts[1]), sop = QString::fromLatin1(parts[2]);
      if (DicomHeaderReader::isValidUID(study) && DicomHeaderReader::isValidUID(sop))
        read.insert(index, {sop, study});
    } else if (line.startsWith("started ")) {
      out->started = QDateTime::fromString(QString::fromLatin1(line.mid(8)), Qt::ISODateWithMs);
    } else if (line.startsWith("source ")) {
      out->sources << decodeSource(line.mid(7));
    } else if (line.startsWith("study ")) {
      const QString uid = QString::fromLatin1(line.mid(6));
      if (DicomHeaderReader::isValidUID(uid) && !studies.contains(uid)) {
        studies.insert(uid);
        out->studyInstanceUIDs << uid;
      }
    } else if (line.startsWith("whole ")) {
      whole.insert(QString::fromLatin1(line.mid(6)));
    } else if (line == "not stored") {
      out->filesNotStored = true;
    } else if (line == "cancelled") {
      out->cancelled = true;
    } else if (line == "told") {
      out->told = true;
    }
  }
  out->studyInstanceUIDs.removeIf([&](const QString& uid) { return whole.contains(uid); });
  for (auto it = read.cbegin(); it != read.cend(); ++it) {
    if (it.key() >= out->filesFound) continue;
    ++out->filesRead;
    if (!it->first.isEmpty()) out->instances[it->second] << it->first;
  }
  return true;
}

// Writes `lines` to `fd`: how many bytes were written (fewer than all with errno set).
qsizetype writeAll(int fd, const QByteArray& lines) {
  qsizetype done = 0;
  while (done < lines.size()) {
    const ssize_t n = ::write(fd, lines.constData() + done, size_t(lines.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

// Appends `lines` to the journal at `path` (opened without following a link), on the disk before
// this returns when `durable`; false with errno set.
bool appendTo(const QString& path, QByteArray lines, bool durable) {
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // A journal whose import ended within a line (the program killed while it wrote one) goes on
  // as ImportJournal::write() goes on after a line cut short.
  struct stat st;
  char last = '\n';
  if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 &&
      last != '\n')
    lines.prepend("~\n");
  const bool ok = writeAll(fd, lines) == lines.size() && (!durable || ::fdatasync(fd) == 0);
  const int error = errno;
  ::close(fd);
  errno = error;
  return ok;
}

}  // namespace

std::unique_ptr<ImportJournal> ImportJournal::start(const QString& baseDir,
                                                    const QStringList& sources, QString* error) {
  const QString path = QDir(baseDir).filePath(
      QStringLiteral(".import-%1.journal").arg(QUuid::createUuid().toString(QUuid::Id128)));
  const int fd = ::open(QFile::encodeName(path).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = QStringLiteral("cannot write %1: %2").arg(path, qt_error_string(errno));
    return nullptr;
  }
  std::unique_ptr<ImportJournal> journal(new ImportJournal(path, baseDir, fd));
  journal->m_sources = sources;
  journal->m_started = QDateTime::currentDateTimeUtc();
  QByteArray head = kFirstLine + "\nstarted " + isoTime(journal->m_started).toLatin1() + '\n';
  for (const QString& source : sources) head += "source " + encodeSource(source) + '\n';
  // Its name on the disk too: a journal whose entry a power cut took would mark nothing.
  if (!journal->append(head) || !SafeFile::flushFolder(baseDir)) {
    *error = QStringLiteral("cannot write %1: %2").arg(path, qt_error_string(errno));
    ::unlink(QFile::encodeName(path).constData());
    return nullptr;
  }
  return journal;
}

ImportJournal::ImportJournal(QString path, QString folder, int fd)
    : m_path(std::move(path)), m_folder(std::move(folder)), m_fd(fd) {}

ImportJournal::~ImportJournal() {
  if (m_fd >= 0) ::close(m_fd);
}

bool ImportJournal::append(const QByteArray& lines) {
  // On the disk before the files it names: a power cut then leaves no study unnamed.
  std::lock_guard lock(m_mutex);
  return write(lines, true);
}

bool ImportJournal::write(QByteArray lines, bool durable) {
  // After a line cut short (a full disk), the next begins on a line of its own, and the one cut
  // short ends in a character no record has: a UID cut short may be another UID.
  if (m_lineCut) lines.prepend("~\n");
  const qsizetype done = writeAll(m_fd, lines);
  if (done > 0) m_lineCut = done < lines.size() && lines[done - 1] != '\n';
  if (done < lines.size()) return false;
  return !durable || ::fdatasync(m_fd) == 0;
}

void ImportJournal::noteFound(qsizetype count, const QByteArray& digest) {
  std::lock_guard lock(m_mutex);
  m_found = count;
  m_digest = digest;
  // On the disk with the first study named, before the first copy. A journal without it keeps
  // its marks.
  if (!write("found " + QByteArray::number(count) + ' ' + digest + '\n', false) && !m_failed) {
    m_failed = true;
    N2LogError(QStringLiteral("cannot write the import journal %1: %2 (cut short, its studies "
                              "stay marked when it is run again)")
                   .arg(m_path, qt_error_string(errno)));
  }
}

void ImportJournal::noteRead(const QList<FileRead>& files) {
  QByteArray lines;
  std::lock_guard lock(m_mutex);
  for (const FileRead& f : files) {
    const QByteArray line = "file " + QByteArray::number(f.index) +
                            (f.sopInstanceUID.isEmpty() ? QByteArray()
                                                        : ' ' + f.studyInstanceUID.toLatin1() +
                                                              ' ' + f.sopInstanceUID.toLatin1()) +
                            '\n';
    if (m_fileLineBytes + line.size() > kLargestFileLines) break;
    m_fileLineBytes += line.size();
    lines += line;
    m_read.insert(f.index);
    if (!f.sopInstanceUID.isEmpty()) m_instances[f.studyInstanceUID] << f.sopInstanceUID;
  }
  // Not flushed: a line lost leaves its file unknown.
  if (!lines.isEmpty()) write(lines, false);
}

void ImportJournal::noteStudy(const QString& studyInstanceUID) {
  if (m_studies.contains(studyInstanceUID)) return;
  m_studies.insert(studyInstanceUID);
  if (!append("study " + studyInstanceUID.toLatin1() + '\n') && !m_failed) {
    m_failed = true;
    N2LogError(QStringLiteral("cannot write the import journal %1: %2 (an end of the program "
                              "during the import will not be told)")
                   .arg(m_path, qt_error_string(errno)));
  }
}

void ImportJournal::finish() {
  if (::unlink(QFile::encodeName(m_path).constData()) != 0 || !SafeFile::flushFolder(m_folder))
    N2LogError(QStringLiteral("cannot remove the import journal %1: %2 (its studies may be "
                              "marked incomplete at the next start)")
                   .arg(m_path, qt_error_string(errno)));
}

void ImportJournal::cancel() {
  append("cancelled\ntold\n");
}

void ImportJournal::endWithFilesNotStored(const QSet<QString>& lacking) {
  QByteArray lines;
  for (const QString& uid : std::as_const(m_studies)) {
    if (lacking.contains(uid) || m_whole.contains(uid)) continue;
    m_whole.insert(uid);
    lines += "whole " + uid.toLatin1() + '\n';
  }
  m_notStored = true;
  // Were this lost, the journal would still mark every study it names: more, never fewer.
  if (!append(lines + "not stored\n"))
    N2LogError(QStringLiteral("cannot write the import journal %1: %2 (it marks every study it "
                              "names)")
                   .arg(m_path, qt_error_string(errno)));
}

void ImportJournal::told(const DicomInterruptedImport& import) {
  if (!appendTo(import.journalPath, "told\n", false))
    N2LogError(QStringLiteral("cannot write the import journal %1: %2")
                   .arg(import.journalPath, qt_error_string(errno)));
}

DicomInterruptedImport ImportJournal::record(bool cancelled) const {
  DicomInterruptedImport r;
  r.sources = m_sources;
  for (const QString& uid : std::as_const(m_studies))
    if (!m_whole.contains(uid)) r.studyInstanceUIDs << uid;
  r.studyInstanceUIDs.sort();
  {
    std::lock_guard lock(m_mutex);
    r.filesFound = m_found;
    r.filesDigest = m_digest;
    for (const qsizetype index : m_read) r.filesRead += index < m_found ? 1 : 0;
    r.instances = m_instances;
  }
  r.started = m_started;
  r.cancelled = cancelled;
  r.filesNotStored = m_notStored;
  r.told = cancelled;
  r.journalPath = m_path;
  return r;
}

QList<DicomInterruptedImport> ImportJournal::readLeft(const QString& baseDir) {
  QList<DicomInterruptedImport> left;
  DIR* dir = ::opendir(QFile::encodeName(baseDir).constData());
  if (dir == nullptr) return left;
  QStringList paths;
  while (const dirent* entry = ::readdir(dir)) {
    if (isJournalName(entry->d_name))
      paths << QDir(baseDir).filePath(QFile::decodeName(entry->d_name));
  }
  ::closedir(dir);
  for (const QString& path : std::as_const(paths)) {
    DicomInterruptedImport import;
    QString why;
    if (readJournal(path, &import, &why))
      left << import;
    else
      N2LogError(QStringLiteral("the import journal %1 is not read: %2").arg(path, why));
  }
  std::sort(left.begin(), left.end(),
            [](const DicomInterruptedImport& a, const DicomInterruptedImport& b) {
              return a.started != b.started ? a.started < b.started : a.journalPath < b.journalPath;
            });
  return left;
}

bool ImportJournal::studiesWhole(const DicomInterruptedImport& import, const QStringList& whole) {
  QByteArray lines;
  for (const QString& uid : whole) lines += "whole " + uid.toLatin1() + '\n';
  if (lines.isEmpty() || appendTo(import.journalPath, lines, true)) return true;
  N2LogError(QStringLiteral("cannot write the import journal %1: %2 (it marks every study it "
                            "names)")
                 .arg(import.journalPath, qt_error_string(errno)));
  return false;
}

QByteArray ImportJournal::digestOf(QStringList lines) {
  lines.sort();
  lines.removeDuplicates();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const QString& line : std::as_const(lines)) {
    hash.addData(line.toUtf8());
    hash.addData(QByteArrayView("\n"));
  }
  return hash.result().toHex();
}

void ImportJournal::remove(const DicomInterruptedImport& import) {
  if (::unlink(QFile::encodeName(import.journalPath).constData()) != 0 && errno != ENOENT)
    N2LogError(QStringLiteral("cannot remove the import journal %1: %2")
                   .arg(import.journalPath, qt_error_string(errno)));
}
