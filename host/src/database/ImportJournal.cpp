#include "ImportJournal.h"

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
  for (const QByteArray& line : lines) {
    if (line.startsWith("started ")) {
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
  return true;
}

// Writes every byte of `lines` to `fd` and puts them on the disk; false with errno set.
bool appendDurably(int fd, const QByteArray& lines) {
  qsizetype done = 0;
  while (done < lines.size()) {
    const ssize_t n = ::write(fd, lines.constData() + done, size_t(lines.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return ::fdatasync(fd) == 0;
}

// Appends `lines` to the journal at `path` (opened without following a link), on the disk before
// this returns; false with errno set.
bool appendTo(const QString& path, const QByteArray& lines) {
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = appendDurably(fd, lines);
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
  return appendDurably(m_fd, lines);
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
  const int fd = ::open(QFile::encodeName(import.journalPath).constData(),
                        O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 || ::write(fd, "told\n", 5) != 5)
    N2LogError(QStringLiteral("cannot write the import journal %1: %2")
                   .arg(import.journalPath, qt_error_string(errno)));
  if (fd >= 0) ::close(fd);
}

DicomInterruptedImport ImportJournal::record(bool cancelled) const {
  DicomInterruptedImport r;
  r.sources = m_sources;
  for (const QString& uid : std::as_const(m_studies))
    if (!m_whole.contains(uid)) r.studyInstanceUIDs << uid;
  r.studyInstanceUIDs.sort();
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
  if (lines.isEmpty() || appendTo(import.journalPath, lines)) return true;
  N2LogError(QStringLiteral("cannot write the import journal %1: %2 (it marks every study it "
                            "names)")
                 .arg(import.journalPath, qt_error_string(errno)));
  return false;
}

void ImportJournal::remove(const DicomInterruptedImport& import) {
  if (::unlink(QFile::encodeName(import.journalPath).constData()) != 0 && errno != ENOENT)
    N2LogError(QStringLiteral("cannot remove the import journal %1: %2")
                   .arg(import.journalPath, qt_error_string(errno)));
}
