/*
 * Keeps an in-memory index of studies, series and images, built from the DICOM headers of files
 * stored under a base folder, and brings new files into it. Files already in the DATABASE folder
 * are indexed where they lie. Others are copied, or moved when they come from the watched INCOMING
 * folder, to DATABASE/<study UID>/<series UID>/<SOP UID>.dcm, and unreadable or conflicting
 * incoming files are moved to NOT READABLE. Records live in owning vectors and are not freed while
 * the database lives; rebuild and deleteObject only detach them, so pointers already handed out
 * stay valid. Lookups go through UID maps guarded by m_mutex, and changes end with the
 * databaseChanged signal.
 */
#include "host/DicomDatabase.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <atomic>

#include "foundation/Log.h"
#include "host/DicomHeaderReader.h"
#include "host/SafeFile.h"

namespace {

// The database that activeLocalDatabase returns; atomic so that any thread can read it.
std::atomic<DicomDatabase*> g_active{nullptr};

// A trailing slash is added to the folder, so that "/base/INCOMING2/a" does not count as inside
// "/base/INCOMING".
bool isInside(const QString& path, const QString& dir) {
  const QString p = QFileInfo(path).absoluteFilePath();
  const QString d = QDir(dir).absolutePath() + QLatin1Char('/');
  return p.startsWith(d);
}

// Only the file name is checked: a name starting with a dot, such as ".partial", is hidden even
// inside a visible folder.
bool isHidden(const QString& path) {
  return QFileInfo(path).fileName().startsWith(QLatin1Char('.'));
}

// Different sizes end the comparison before either file is opened. Otherwise both files are
// compared in 64 KiB blocks, and a file that cannot be opened counts as different.
bool sameContent(const QString& a, const QString& b) {
  QFile fa(a), fb(b);
  if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) {
    return false;
  }
  while (!fa.atEnd()) {
    if (fa.read(1 << 16) != fb.read(1 << 16)) return false;
  }
  return true;
}

// How long a file in the watched incoming folder must stay unchanged before it is imported.
constexpr int kIncomingSettleMs = 1000;

}  // namespace

// Creates DATABASE, INCOMING and NOT READABLE under the absolute base path, logging any it cannot
// make, then indexes what DATABASE already holds.
DicomDatabase::DicomDatabase(const QString& baseDirPath, QObject* parent)
    : QObject(parent), m_baseDirPath(QDir(baseDirPath).absolutePath()) {
  for (const QString& dir : {dataDirPath(), incomingDirPath(), quarantineDirPath()}) {
    if (!QDir().mkpath(dir)) N2LogError(QStringLiteral("cannot create the folder %1").arg(dir));
  }
  indexDataFolder();
}

DicomDatabase::~DicomDatabase() {
  DicomDatabase* self = this;
  // Clears the active pointer only if it still points at this database, so destroying another
  // database never unsets the active one.
  g_active.compare_exchange_strong(self, nullptr);
}

DicomDatabase* DicomDatabase::activeLocalDatabase() {
  return g_active.load();
}
void DicomDatabase::setActiveLocalDatabase(DicomDatabase* database) {
  g_active.store(database);
}

QString DicomDatabase::defaultBaseDirPath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
      .filePath(QStringLiteral("Corvia/Corvia Data"));
}

QString DicomDatabase::dataDirPath() const {
  return QDir(m_baseDirPath).filePath(QStringLiteral("DATABASE"));
}
QString DicomDatabase::incomingDirPath() const {
  return QDir(m_baseDirPath).filePath(QStringLiteral("INCOMING"));
}
QString DicomDatabase::quarantineDirPath() const {
  return QDir(m_baseDirPath).filePath(QStringLiteral("NOT READABLE"));
}

// Returns a free path in DATABASE/ADDED, named from the current UTC time and 12 characters of a
// random UUID; the file itself is not created.
QString DicomDatabase::uniquePathForNewDataFileWithExtension(const QString& extension,
                                                             const DicomStudy* store) {
  Q_UNUSED(store);
  // The extension comes from callers outside the host: keep it to a plain suffix so that it can
  // never add a folder or a hidden name to the path.
  QString ext;
  // Only ASCII letters and digits survive, at most 16 of them: "../x.dcm" becomes "xdcm", and an
  // extension with none of them gives a name without a suffix.
  for (const QChar c : extension) {
    if (c.isLetterOrNumber() && c.unicode() < 128) ext += c;
  }
  ext = ext.left(16);
  const QString dir = QDir(dataDirPath()).filePath(QStringLiteral("ADDED"));
  QDir().mkpath(dir);
  // A random name: unique without reserving a file, so the writer can create it exclusively.
  const QString base =
      QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz")) +
      QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(12);
  return SafeFile::freeName(dir, base, ext.isEmpty() ? QString() : QLatin1Char('.') + ext);
}

// Walks DATABASE recursively, skipping hidden and empty files. Files whose header cannot be read
// are logged and left in place, not quarantined.
void DicomDatabase::indexDataFolder() {
  QDirIterator it(dataDirPath(), QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  std::lock_guard lock(m_mutex);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo fi = it.fileInfo();
    if (isHidden(path) || fi.size() == 0) continue;
    DicomHeaderFields h;
    QString error;
    if (!DicomHeaderReader::readFile(path, &h, &error)) {
      N2LogError(QStringLiteral("not indexed, unreadable DICOM file %1: %2").arg(path, error));
      continue;
    }
    indexFile(path, h);
  }
}

// The UID maps and m_studyOrder are emptied, so the indexing that follows finds no known image and
// creates fresh study, series and image records for every file; the earlier records stay allocated
// but detached.
void DicomDatabase::rebuild() {
  {
    std::lock_guard lock(m_mutex);
    // Records are kept alive (callers may still hold them); only the index forgets them.
    for (auto& s : m_studies) s->m_series.clear();
    for (auto& s : m_series) {
      s->m_images.clear();
      s->m_study = nullptr;
    }
    for (auto& i : m_images) i->m_series = nullptr;
    m_studyOrder.clear();
    m_studyByUID.clear();
    m_seriesByUID.clear();
    m_imageByUID.clear();
    indexDataFolder();
  }
  emit databaseChanged();
}

DicomImage* DicomDatabase::indexFile(const QString& path, const DicomHeaderFields& h) {
  // Also reached from indexDataFolder and importOneFile while they already hold m_mutex, so on
  // those paths the same thread takes the lock a second time.
  std::lock_guard lock(m_mutex);
  DicomImage* image = m_imageByUID.value(h.sopInstanceUID);
  // A known instance is only placed again when an index edit detached it from its series.
  if (image != nullptr && image->m_series != nullptr) return image;

  // A new study is appended to m_studyOrder, so studies() lists studies in the order in which
  // their first file was indexed.
  DicomStudy* study = m_studyByUID.value(h.studyInstanceUID);
  if (study == nullptr) {
    m_studies.push_back(std::unique_ptr<DicomStudy>(new DicomStudy(this)));
    study = m_studies.back().get();
    study->m_studyInstanceUID = h.studyInstanceUID;
    m_studyByUID.insert(h.studyInstanceUID, study);
    m_studyOrder << study;
  }
  // The first file that names a field gives it (later series may carry fields earlier ones lack).
  const auto fill = [](QString& field, const QString& value) {
    if (field.isEmpty()) field = value;
  };
  fill(study->m_name, h.patientName);
  fill(study->m_patientID, h.patientID);
  fill(study->m_patientSex, h.patientSex);
  fill(study->m_studyID, h.studyID);
  fill(study->m_studyName, h.studyDescription);
  fill(study->m_accessionNumber, h.accessionNumber);
  fill(study->m_referringPhysician, h.referringPhysician);
  fill(study->m_performingPhysician, h.performingPhysician);
  fill(study->m_institutionName, h.institutionName);
  if (!study->m_dateOfBirth.isValid()) study->m_dateOfBirth = h.patientBirthDate;
  if (!study->m_date.isValid()) study->m_date = h.studyDate;

  DicomSeries* series = m_seriesByUID.value(h.seriesInstanceUID);
  // A series record is reused only while it still belongs to this study. A series UID met under a
  // different study UID, or a series detached by deleteObject, gets a new record, and the UID map
  // then points at the newest one.
  if (series == nullptr || series->m_study != study) {
    m_series.push_back(std::unique_ptr<DicomSeries>(new DicomSeries(this)));
    series = m_series.back().get();
    series->m_seriesInstanceUID = h.seriesInstanceUID;
    series->m_id = h.seriesNumber;
    series->m_name = h.seriesDescription;
    series->m_sopClassUID = h.sopClassUID;
    series->m_modality = h.modality;
    // The series date falls back to the instance date; the image date below tries the instance
    // date, then the series date, then the study date.
    series->m_date = h.seriesDate.isValid() ? h.seriesDate : h.instanceDate;
    series->m_study = study;
    study->m_series << series;
    m_seriesByUID.insert(h.seriesInstanceUID, series);
  }

  // A detached image keeps its record and path and is simply attached to the series found or made
  // above.
  if (image != nullptr) {
    series->addImage(image);
    return image;
  }
  m_images.push_back(std::unique_ptr<DicomImage>(new DicomImage(this)));
  image = m_images.back().get();
  image->m_completePath = QFileInfo(path).absoluteFilePath();
  image->m_sopInstanceUID = h.sopInstanceUID;
  image->m_sopClassUID = h.sopClassUID;
  image->m_modality = h.modality;
  image->m_instanceNumber = h.instanceNumber;
  image->m_numberOfFrames = h.numberOfFrames;
  image->m_rows = h.rows;
  image->m_columns = h.columns;
  image->m_hasSliceLocation = h.hasSliceLocation;
  image->m_sliceLocation = h.sliceLocation;
  image->m_date = h.instanceDate.isValid() ? h.instanceDate
                  : h.seriesDate.isValid() ? h.seriesDate
                                           : h.studyDate;
  image->m_inDatabaseFolder = true;
  m_imageByUID.insert(h.sopInstanceUID, image);
  series->addImage(image);
  return image;
}

// Stores the file as DATABASE/<study UID>/<series UID>/<SOP UID>.dcm, or as a free variant of that
// name, moving it when `move` is set and copying it otherwise. `error` must not be null. Returns
// the stored path, or an empty string on failure.
QString DicomDatabase::placeInDataFolder(const QString& sourcePath, const DicomHeaderFields& h,
                                         bool move, QString* error) {
  // UIDs were checked to be digits and dots by the header reader, so they are safe as names.
  const QString dir =
      QDir(dataDirPath()).filePath(h.studyInstanceUID + QLatin1Char('/') + h.seriesInstanceUID);
  if (!QDir().mkpath(dir)) {
    *error = QStringLiteral("cannot create %1").arg(dir);
    return {};
  }
  // freeName picks an unused name, but another writer may take that name before the exclusive copy
  // or move; the loop then retries with a new name, up to 100 times.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString dest = SafeFile::freeName(dir, h.sopInstanceUID, QStringLiteral(".dcm"));
    error->clear();
    const bool ok = move ? SafeFile::moveNoReplace(sourcePath, dest, error)
                         : SafeFile::copyNoReplace(sourcePath, dest, error);
    if (ok) return dest;
    if (!QFileInfo::exists(dest)) break;  // a real failure, not a name taken meanwhile
  }
  return {};
}

// Moves the file into NOT READABLE under its own base name and suffix, choosing a free name as
// placeInDataFolder does. If the move fails, the failure is logged and the file stays where it
// was.
void DicomDatabase::quarantine(const QString& path, const QString& reason) {
  N2LogError(
      QStringLiteral("import of %1 failed (%2); moved to \"NOT READABLE\"").arg(path, reason));
  QString error;
  const QFileInfo fi(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString dest =
        SafeFile::freeName(quarantineDirPath(), fi.completeBaseName(),
                           fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix());
    if (SafeFile::moveNoReplace(path, dest, &error)) return;
    if (!QFileInfo::exists(dest)) break;
  }
  N2LogError(QStringLiteral("cannot move %1 aside: %2").arg(path, error));
}

// Returns the record the file ended up in, or null. `*failed` is set for symbolic links in the
// managed folders, for unreadable headers and for files that could not be stored, but not for
// files skipped as already known.
DicomImage* DicomDatabase::importOneFile(const QString& path, bool dicomOnly, bool reread,
                                         bool* failed) {
  *failed = false;
  const bool fromIncoming = isInside(path, incomingDirPath());
  const bool inData = isInside(path, dataDirPath());
  DicomHeaderFields h;
  QString error;
  // Whoever can write into the incoming folder could otherwise make the database adopt (and
  // later hand to plug-ins) a file anywhere on the machine.
  if ((fromIncoming || inData) && QFileInfo(path).isSymLink()) {
    *failed = true;
    if (fromIncoming) quarantine(path, QStringLiteral("symbolic link"));
    return nullptr;
  }
  // Unreadable incoming files are quarantined. Elsewhere the error is logged unless dicomOnly is
  // set and the name lacks a .dcm suffix: with dicomOnly, an unreadable "notes.txt" is passed over
  // silently, while "scan.DCM" is logged.
  if (!DicomHeaderReader::readFile(path, &h, &error)) {
    *failed = true;
    if (fromIncoming) {
      quarantine(path, error);
    } else if (!dicomOnly ||
               QFileInfo(path).suffix().compare(QLatin1String("dcm"), Qt::CaseInsensitive) == 0) {
      N2LogError(QStringLiteral("not imported, unreadable DICOM file %1: %2").arg(path, error));
    }
    return nullptr;
  }
  std::lock_guard lock(m_mutex);
  // The instance is already indexed. For the same file, reread goes through indexFile, which
  // returns the attached record or re-attaches a detached one.
  if (DicomImage* existing = m_imageByUID.value(h.sopInstanceUID)) {
    if (existing->completePath() == QFileInfo(path).absoluteFilePath()) {
      return reread ? indexFile(existing->completePath(), h) : nullptr;
    }
    // Another file of an instance we have: the first is kept. A byte-identical copy (a resend)
    // is dropped from the incoming folder; a different one is set aside unchanged.
    if (fromIncoming) {
      if (sameContent(path, existing->completePath())) {
        QFile::remove(path);
      } else {
        quarantine(path, QStringLiteral("another file of an instance already in the database"));
      }
    }
    // The first file stays the instance's file; with reread the caller still gets the existing
    // record.
    return reread ? existing : nullptr;
  }
  // Files already inside DATABASE are indexed where they are. Anything else is placed there first:
  // moved when it came from INCOMING, so that it leaves that folder, and copied otherwise.
  QString placed = QFileInfo(path).absoluteFilePath();
  if (!inData) {
    placed = placeInDataFolder(path, h, fromIncoming, &error);
    if (placed.isEmpty()) {
      *failed = true;
      N2LogError(QStringLiteral("cannot store %1 in the database: %2").arg(path, error));
      return nullptr;
    }
  }
  return indexFile(placed, h);
}

// Expands folders recursively, keeps files whose names do not start with a dot, and imports each
// one. The returned list holds each record once even if several paths lead to it. databaseChanged
// is emitted only when the list is not empty, and imagesAdded is emitted as well when
// postNotifications is set.
QList<DicomImage*> DicomDatabase::addFilesAtPaths(const QStringList& paths, bool postNotifications,
                                                  bool dicomOnly, bool rereadExistingItems,
                                                  bool generatedByCorvia) {
  Q_UNUSED(generatedByCorvia);
  QStringList files;
  for (const QString& p : paths) {
    const QFileInfo fi(p);
    if (fi.isDir()) {
      QDirIterator it(p, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
      while (it.hasNext()) {
        const QString f = it.next();
        if (!isHidden(f)) files << f;
      }
    } else if (fi.isFile() && !isHidden(p)) {
      files << p;
    }
  }
  QList<DicomImage*> added;
  for (const QString& f : std::as_const(files)) {
    bool failed = false;
    if (DicomImage* image = importOneFile(f, dicomOnly, rereadExistingItems, &failed)) {
      if (!added.contains(image)) added << image;
    }
  }
  if (!added.isEmpty()) {
    if (postNotifications) emit imagesAdded(added);
    emit databaseChanged();
  }
  return added;
}

// Imports every file in INCOMING that has gone unmodified for settleMs (0 imports every file at
// once) and returns how many records the import returned. QDir::System lists special files too, so
// they also go through the import checks.
int DicomDatabase::importFilesFromIncomingDir(int settleMs) {
  QStringList ready;
  bool waiting = false;
  const QDateTime now = QDateTime::currentDateTime();
  QDirIterator files(incomingDirPath(), QDir::Files | QDir::NoDotAndDotDot | QDir::System,
                     QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString f = files.next();
    if (isHidden(f)) continue;
    // A file another program is still copying in would read as truncated: leave it for later.
    if (settleMs > 0 && files.fileInfo().lastModified().msecsTo(now) < settleMs) {
      waiting = true;
      continue;
    }
    ready << f;
  }
  const int n = ready.isEmpty()
                    ? 0
                    : static_cast<int>(addFilesAtPaths(ready, true, true, false, false).size());
  // Rearming the timer brings skipped files back once they have settled; without a timer, when
  // watching was never started, they wait for the next explicit call.
  if (waiting && m_importTimer != nullptr) m_importTimer->start();
  // Folders dropped into the incoming folder are emptied by the import; remove the empty ones
  // (deepest first; rmdir refuses any that still hold something, such as a file being written).
  QStringList dirs;
  QDirIterator it(incomingDirPath(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) dirs << it.next();
  // Longer paths come first: a subfolder's path is always longer than its parent's, so children
  // are removed before the folders that hold them.
  std::sort(dirs.begin(), dirs.end(),
            [](const QString& a, const QString& b) { return a.size() > b.size(); });
  for (const QString& d : std::as_const(dirs)) QDir().rmdir(d);
  return n;
}

// Calling it again does nothing. Every change to INCOMING restarts the single-shot timer, so a
// burst of arrivals leads to one import 500 ms after the last change, and the first start imports
// what is already waiting.
void DicomDatabase::startWatchingIncomingDir() {
  if (m_watcher != nullptr) return;
  m_watcher = new QFileSystemWatcher({incomingDirPath()}, this);
  m_importTimer = new QTimer(this);
  m_importTimer->setSingleShot(true);
  m_importTimer->setInterval(kIncomingSettleMs / 2);  // a burst of arrivals makes one import
  connect(m_importTimer, &QTimer::timeout, this,
          [this] { importFilesFromIncomingDir(kIncomingSettleMs); });
  connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_importTimer,
          qOverload<>(&QTimer::start));
  m_importTimer->start();
}

// Returns a copy of the list, in first-indexed order.
QList<DicomStudy*> DicomDatabase::studies() const {
  std::lock_guard lock(m_mutex);
  return m_studyOrder;
}

// Gives each patient UID once, in the order of its first study.
QStringList DicomDatabase::patientUIDs() const {
  std::lock_guard lock(m_mutex);
  QStringList out;
  for (const DicomStudy* s : m_studyOrder) {
    const QString uid = s->patientUID();
    if (!out.contains(uid)) out << uid;
  }
  return out;
}

QList<DicomStudy*> DicomDatabase::studiesForPatientUID(const QString& patientUID) const {
  std::lock_guard lock(m_mutex);
  QList<DicomStudy*> out;
  for (DicomStudy* s : m_studyOrder) {
    if (s->patientUID() == patientUID) out << s;
  }
  return out;
}

DicomStudy* DicomDatabase::studyWithInstanceUID(const QString& uid) const {
  std::lock_guard lock(m_mutex);
  return m_studyByUID.value(uid);
}

DicomSeries* DicomDatabase::seriesWithInstanceUID(const QString& uid) const {
  std::lock_guard lock(m_mutex);
  DicomSeries* s = m_seriesByUID.value(uid);
  // Only series still attached to a study are returned.
  return s != nullptr && s->m_study != nullptr ? s : nullptr;
}

DicomImage* DicomDatabase::imageWithSOPInstanceUID(const QString& uid) const {
  std::lock_guard lock(m_mutex);
  return m_imageByUID.value(uid);
}

int DicomDatabase::numberOfImages() const {
  std::lock_guard lock(m_mutex);
  int n = 0;
  // Sums the studies' own counts over the studies in the index; m_images is not counted.
  for (const DicomStudy* s : m_studyOrder) n += s->numberOfImages();
  return n;
}

// Detaches the series: its images leave it, it leaves its study, and its UID stops resolving to
// it. The record itself stays allocated, and null is ignored.
void DicomDatabase::deleteObject(DicomSeries* series) {
  if (series == nullptr) return;
  {
    std::lock_guard lock(m_mutex);
    series->removeAllImages();
    if (DicomStudy* study = series->m_study) {
      study->m_series.removeOne(series);
      study->setNumberOfImages(0);
    }
    series->m_study = nullptr;
    // Removed only while the map still points at this record, so a newer series with the same UID,
    // made by indexFile, keeps its entry.
    if (m_seriesByUID.value(series->m_seriesInstanceUID) == series)
      m_seriesByUID.remove(series->m_seriesInstanceUID);
  }
  emit databaseChanged();
}

// Writes nothing: the index lives in memory and is built from the DATABASE folder at construction,
// so save only tells listeners and reports success.
bool DicomDatabase::save() {
  emit databaseChanged();
  return true;
}
