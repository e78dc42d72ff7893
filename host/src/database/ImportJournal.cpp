#include "ImportJournal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <QUuid>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DicomDatabaseParts.h"
#include "ImportWalk.h"
#include "foundation/Log.h"
#include "foundation/StringEscaping.h"
#include "host/DicomDatabase.h"
#include "host/DicomHeaderReader.h"
#include "host/SafeFile.h"

namespace {

const QByteArray kFirstLine = "Corvia import journal 1";
constexpr qint64 kLargestJournal = qint64(16) << 20;  // far more than 100,000 studies
// The most bytes of "file" lines a journal holds (some 70,000 files): the files after them are
// left unknown, so that the journal stays one the next opening reads.
constexpr qsizetype kLargestFileLines = qsizetype(kLargestJournal / 2);
// The most files whose contents a journal tells (some 6 MiB of "content" lines): of more, it tells
// none, and a run again clears a mark only where the files found are found again as they were, by
// their times too (the "found" line's digest).
constexpr qsizetype kLargestContentsTold = 200000;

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

// When the entry at `path` (not followed) was last written, as the disk tells; invalid when it
// does not.
QDateTime lastWritten(const QString& path) {
  struct stat st;
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
  return QDateTime::fromMSecsSinceEpoch(
      qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, QTimeZone::utc());
}

// What reading a journal gave.
enum class JournalRead {
  Read,     // its import's record (one that cannot be read whole says why)
  Empty,    // no whole first line: cut before anything was stored
  NotRead,  // not a journal that can be read (a link, another kind of file, no right to, a disk
            // that fails to read it): left as it is
};

// The bytes of the journal at `path` (opened without following a link): its first
// kLargestJournal at most (`cut` set when it holds more); false with `why`.
bool readJournalBytes(const QString& path, QByteArray* bytes, bool* cut, QString* why) {
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd < 0) {
    const int error = errno;
    *why = error == ELOOP && ::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode)
               ? QStringLiteral("a symbolic link, which is not followed")
               : qt_error_string(error);
    return false;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool folder = S_ISDIR(st.st_mode);
    ::close(fd);
    *why = folder ? QStringLiteral("a folder") : QStringLiteral("not a regular file");
    return false;
  }
  *cut = st.st_size > kLargestJournal;
  bytes->resize(qsizetype(std::min<qint64>(st.st_size, kLargestJournal)));
  qsizetype got = 0;
  while (got < bytes->size()) {
    const ssize_t n = ::read(fd, bytes->data() + got, size_t(bytes->size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // A disk that cannot read it: what it holds is not known, which is no empty journal (one
      // that is removed); it is left for an opening that reads it.
      *why = QStringLiteral("the disk fails to read it (%1)").arg(qt_error_string(errno));
      ::close(fd);
      return false;
    }
    if (n == 0) break;  // shorter than it was a moment ago: what it holds now
    got += n;
  }
  ::close(fd);
  bytes->truncate(got);
  return true;
}

// The lines of a journal, read into the record of its import. Lines that are not records are
// left out; counts that disagree with the lines make the record one that cannot be read whole.
class JournalReader {
 public:
  explicit JournalReader(DicomInterruptedImport* out) : m_out(out) {}

  void read(const QList<QByteArray>& lines) {
    for (qsizetype at = 1; at < lines.size(); ++at) {
      // The lines written without a flush count only whole: the last one may be cut short.
      const bool ended = at + 1 < lines.size();
      if (!takeFileLine(lines[at], ended) && !takeLine(lines[at]) && ended) otherLine(lines[at]);
    }
    finish();
  }

  // The journal holds more than is read: the studies named past what was read are not known.
  void cut() {
    damaged(QStringLiteral("larger than %1 bytes").arg(kLargestJournal));
    m_out->studiesUnknown = true;
  }

 private:
  // An ended line that is no record. One cut short as it was written ends in "~" (the import
  // went on after a full disk, or a later opening wrote on), and one an editor left empty holds
  // nothing: neither named a study. Any other may have been a study line, damaged: the journal
  // cannot tell every study its import stored files of.
  void otherLine(const QByteArray& line) {
    if (line.isEmpty() || line.endsWith('~')) return;
    // Shown as written: its printable ASCII, other bytes as "\xHH".
    QString shown;
    for (const char c : line.left(80))
      shown += c >= 0x20 && c < 0x7f
                   ? QString(QLatin1Char(c))
                   : QStringLiteral("\\x%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
    damaged(QStringLiteral("a line of it is no record (\"%1\")").arg(shown));
    m_out->studiesUnknown = true;
  }

  // A line of the import's studies and its end; false for another line (a study line whose UID
  // is not one too).
  bool takeLine(const QByteArray& line) {
    if (line.startsWith("started ")) {
      m_out->started = QDateTime::fromString(QString::fromLatin1(line.mid(8)), Qt::ISODateWithMs);
    } else if (line.startsWith("source ")) {
      m_out->sources << decodeSource(line.mid(7));
    } else if (line.startsWith("study ")) {
      const QString uid = QString::fromLatin1(line.mid(6));
      if (!DicomHeaderReader::isValidUID(uid)) return false;
      if (!m_studies.contains(uid)) {
        m_studies.insert(uid);
        m_out->studyInstanceUIDs << uid;
      }
    } else if (line.startsWith("whole ")) {
      m_whole.insert(QString::fromLatin1(line.mid(6)));
    } else if (line == "not stored") {
      m_out->filesNotStored = true;
    } else if (line == "disk full") {
      m_out->diskFull = true;
    } else if (line == "cancelled") {
      m_out->cancelled = true;
    } else if (line == "told") {
      m_out->told = true;
    } else {
      return false;
    }
    return true;
  }

  // A line of the files found and read ("found", "content", "file"); false for another line.
  bool takeFileLine(const QByteArray& line, bool ended) {
    const bool found = line.startsWith("found "), content = line.startsWith("content ");
    if (!found && !content && !line.startsWith("file ")) return false;
    if (!ended) return true;
    const QList<QByteArray> parts = line.mid(line.indexOf(' ') + 1).split(' ');
    bool ok = false;
    const qsizetype number = parts[0].toLongLong(&ok);
    ok = ok && number >= 0;
    if (found) {
      if (!ok || parts.size() != 2 || parts[1].size() != 64 || m_out->filesFound >= 0) {
        damaged(QStringLiteral("it does not say once how many files its import found"));
      } else {
        m_out->filesFound = number;
        m_out->filesDigest = parts[1];
      }
    } else if (content) {
      quint64 digest = 0;
      if (ok && parts.size() == 2 && parts[1].size() == 16) digest = parts[1].toULongLong(&ok, 16);
      if (!ok || m_contents.contains(number))
        damaged(QStringLiteral("a file it found is told twice, or not as a file found"));
      else
        m_contents.insert(number, digest);
    } else if (ok && (parts.size() == 1 || parts.size() == 3)) {
      takeFileRead(number, parts);
    }
    return true;
  }

  // A "file" line: the file `index` was read, an instance of a study or no file of any study.
  // One whose UIDs are not UIDs (cut short, then written on) leaves its file unknown.
  void takeFileRead(qsizetype index, const QList<QByteArray>& parts) {
    std::pair<QString, QString> instance;
    if (parts.size() == 3) {
      instance = {QString::fromLatin1(parts[2]), QString::fromLatin1(parts[1])};
      if (!DicomHeaderReader::isValidUID(instance.first) ||
          !DicomHeaderReader::isValidUID(instance.second))
        return;
    }
    const auto it = m_read.constFind(index);
    if (it != m_read.cend() && *it != instance)
      damaged(QStringLiteral("a file it read is told twice, as two instances"));
    m_read.insert(index, instance);
  }

  // The counts held against the lines, and what the import read and did not.
  void finish() {
    const qsizetype found = m_out->filesFound;
    if (found < 0 && !m_read.isEmpty())
      damaged(QStringLiteral("it names files read, not how many its import found"));
    for (auto it = m_read.cbegin(); found >= 0 && it != m_read.cend(); ++it)
      if (it.key() >= found) {
        damaged(QStringLiteral("it names files past the %1 its import found").arg(found));
        break;
      }
    if (found == 0 && !m_studies.isEmpty())
      damaged(QStringLiteral("it names studies, yet its import found no file"));
    m_out->contentsTold = found >= 0 && (found == 0 || !m_contents.isEmpty());
    if (m_out->contentsTold && m_contents.size() != found)
      damaged(QStringLiteral("it tells what %1 files held, not the %2 its import found")
                  .arg(m_contents.size())
                  .arg(found));
    m_out->studyInstanceUIDs.removeIf([&](const QString& uid) { return m_whole.contains(uid); });
    if (!m_out->unreadable.isEmpty()) return;
    for (auto it = m_read.cbegin(); it != m_read.cend(); ++it) {
      ++m_out->filesRead;
      if (!it->first.isEmpty()) m_out->instances[it->second] << it->first;
    }
    if (!m_out->contentsTold) return;
    for (auto it = m_contents.cbegin(); it != m_contents.cend(); ++it)
      if (!m_read.contains(it.key())) m_out->unreadFiles.insert(*it);
  }

  void damaged(const QString& why) {
    if (m_out->unreadable.isEmpty()) m_out->unreadable = QStringLiteral("damaged: ") + why;
  }

  DicomInterruptedImport* m_out;
  QSet<QString> m_studies, m_whole;
  QHash<qsizetype, quint64> m_contents;                  // by index
  QHash<qsizetype, std::pair<QString, QString>> m_read;  // by index: the instance, its study
};

// Reads the journal at `path` into `out`; `why` says what is wrong when it is not Read.
JournalRead readJournal(const QString& path, DicomInterruptedImport* out, QString* why) {
  QByteArray bytes;
  bool cut = false;
  if (!readJournalBytes(path, &bytes, &cut, why)) return JournalRead::NotRead;
  QList<QByteArray> lines = bytes.split('\n');
  // Lines a copy or an editor ended otherwise (in "\r\n", in spaces) read as written: no record
  // ends in white space.
  for (QByteArray& line : lines)
    while (line.endsWith('\r') || line.endsWith(' ') || line.endsWith('\t')) line.chop(1);
  // The first line is written whole before anything is stored: without it, nothing was.
  if (lines.size() < 2 && kFirstLine.startsWith(lines.value(0))) return JournalRead::Empty;
  out->journalPath = path;
  JournalReader reader(out);
  if (lines.value(0) != kFirstLine)
    out->unreadable = QStringLiteral("not a journal of this version (its first line is \"%1\")")
                          .arg(n2::string::cleanedText(QString::fromUtf8(lines.value(0).left(80))));
  else if (cut)
    reader.cut();
  reader.read(lines);
  return JournalRead::Read;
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
  {
    std::lock_guard lock(journal->m_mutex);
    journal->keepRoom(0);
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

bool ImportJournal::keepRoom(qsizetype bytes) {
  struct stat st;
  if (::fstat(m_fd, &st) != 0) return true;
  // Blocks taken beyond the end: the size stays, and the writes that reach them need no more.
  if (::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, st.st_size + bytes + m_endRoom) == 0) return true;
  return errno != ENOSPC && errno != EDQUOT;
}

void ImportJournal::noteFound(qsizetype count, const QByteArray& digest,
                              const QList<quint64>& contents) {
  QByteArray lines = "found " + QByteArray::number(count) + ' ' + digest + '\n';
  const bool told = contents.size() == count && count <= kLargestContentsTold;
  for (qsizetype i = 0; told && i < contents.size(); ++i)
    lines += "content " + QByteArray::number(i) + ' ' +
             QByteArray::number(contents[i], 16).rightJustified(16, '0') + '\n';
  std::lock_guard lock(m_mutex);
  m_found = count;
  m_digest = digest;
  if (told) m_contents = contents;
  // On the disk with the first study named, before the first copy. A journal without them keeps
  // its marks.
  if ((!keepRoom(lines.size()) || !write(lines, false)) && !m_failed) {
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
  // Not flushed: a line lost leaves its file unknown. Nor written into the room kept for the
  // journal's last lines.
  if (!lines.isEmpty() && keepRoom(lines.size())) write(lines, false);
}

void ImportJournal::noteStudy(const QString& studyInstanceUID) {
  if (m_studies.contains(studyInstanceUID)) return;
  m_studies.insert(studyInstanceUID);
  const QByteArray line = "study " + studyInstanceUID.toLatin1() + '\n';
  // Room for the line that may say it whole at the end.
  {
    std::lock_guard lock(m_mutex);
    m_endRoom += line.size();
    keepRoom(0);
  }
  if (!append(line) && !m_failed) {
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

void ImportJournal::endWithFilesNotStored(const QSet<QString>& lacking, bool diskFull) {
  // What happened first: should the room kept not take every "whole" line, the journal marks
  // more studies, never says less of its end.
  QByteArray lines = diskFull ? "not stored\ndisk full\n" : "not stored\n";
  for (const QString& uid : std::as_const(m_studies)) {
    if (lacking.contains(uid) || m_whole.contains(uid)) continue;
    m_whole.insert(uid);
    lines += "whole " + uid.toLatin1() + '\n';
  }
  m_notStored = true;
  m_diskFull = diskFull;
  // Were this lost, the journal would still mark every study it names: more, never fewer.
  if (!append(lines))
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
    r.contentsTold = m_found >= 0 && m_contents.size() == m_found;
    for (qsizetype i = 0; r.contentsTold && i < m_contents.size(); ++i)
      if (!m_read.contains(i)) r.unreadFiles.insert(m_contents[i]);
  }
  r.started = m_started;
  r.cancelled = cancelled;
  r.filesNotStored = m_notStored;
  r.diskFull = m_diskFull;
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
    switch (readJournal(path, &import, &why)) {
      case JournalRead::Read:
        if (!import.unreadable.isEmpty())
          N2LogError(QStringLiteral("the import journal %1 cannot be read whole (%2): the %3 it "
                                    "names stay marked incomplete")
                         .arg(path, import.unreadable,
                              dicomdatabase::counted(import.studyInstanceUIDs.size(), "study",
                                                     "studies")));
        left << import;
        break;
      case JournalRead::Empty:
        // Its import stored nothing: the journal goes, told once.
        n2::logLine(QStringLiteral("--- the import journal %1 holds no record (its import was cut "
                                   "before it stored anything): removed")
                        .arg(path));
        import.journalPath = path;
        remove(import);
        break;
      case JournalRead::NotRead:
        // Its import may have stored files of any study: told at every opening, and left as it
        // is for one that reads it.
        N2LogError(QStringLiteral("the import journal %1 is not read: %2 (the studies its import "
                                  "stored are not known)")
                       .arg(path, why));
        import.journalPath = path;
        import.unreadable = why;
        import.studiesUnknown = true;
        import.lastWritten = lastWritten(path);
        left << import;
        break;
    }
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

quint64 ImportJournal::contentOf(const QString& cleanPath, qint64 size, QByteArrayView head) {
  QCryptographicHash hash(QCryptographicHash::Blake2b_160);
  hash.addData(cleanPath.toUtf8());
  hash.addData(QByteArrayView("\n"));
  hash.addData(QByteArray::number(size));
  hash.addData(QByteArrayView("\n"));
  hash.addData(head.first(std::min(head.size(), kContentHead)));
  return qFromBigEndian<quint64>(hash.result().constData());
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
