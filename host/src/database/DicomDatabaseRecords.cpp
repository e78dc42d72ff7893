// The records of the database (studies, series, images) and the queries on them. Every change
// of a record is made here, under the database's lock, and nothing else is done under it.
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

#include "DicomDatabaseParts.h"
#include "ImportJournal.h"
#include "foundation/FileManagerExtensions.h"
#include "foundation/Log.h"
#include "host/DCMAbstractSyntaxUID.h"

namespace dicomdatabase {

bool isDocument(const QString& sopClassUID) {
  return DCMAbstractSyntaxUID::isStructuredReport(sopClassUID) ||
         sopClassUID == DCMAbstractSyntaxUID::encapsulatedPDFStorage();
}

namespace {

QString normalizedName(const QString& name) {
  return name.simplified().toCaseFolded();
}

}  // namespace

bool otherPatient(const DicomStudy& study, const DicomHeaderFields& h) {
  if (!study.patientID().isEmpty() && !h.patientID.isEmpty() && study.patientID() != h.patientID)
    return true;
  if (!study.name().isEmpty() && !h.patientName.isEmpty() &&
      normalizedName(study.name()) != normalizedName(h.patientName))
    return true;
  return study.dateOfBirth().isValid() && h.patientBirthDate.isValid() &&
         study.dateOfBirth() != h.patientBirthDate;
}

QString otherPatientReason(const QString& studyInstanceUID) {
  return QStringLiteral("its patient differs from the patient of study %1 already in the database")
      .arg(studyInstanceUID);
}

bool isInside(const QString& path, const QString& dir) {
  const QString p = QFileInfo(path).absoluteFilePath();
  const QString d = QDir(dir).absolutePath() + QLatin1Char('/');
  return p.startsWith(d);
}

DicomImageIdentity storedAs(const QString& relative) {
  const QStringList parts = relative.split(QLatin1Char('/'));
  if (parts.size() != 3 || !DicomHeaderReader::isValidUID(parts[0]) ||
      !DicomHeaderReader::isValidUID(parts[1]))
    return {};
  DicomImageIdentity stored;
  stored.studyInstanceUID = parts[0];
  stored.seriesInstanceUID = parts[1];
  QString name = parts[2];
  if (name.endsWith(QLatin1String(".dcm"))) {
    name.chop(4);
    if (const qsizetype dash = name.lastIndexOf(QLatin1Char('-')); dash > 0) name.truncate(dash);
    if (DicomHeaderReader::isValidUID(name)) stored.sopInstanceUID = name;
  }
  return stored;
}

QString counted(qsizetype n, const char* one, const char* many) {
  return n == 1 ? QStringLiteral("1 ") + QLatin1String(one)
                : QString::number(n) + QLatin1Char(' ') + QLatin1String(many);
}

}  // namespace dicomdatabase

using namespace dicomdatabase;

DicomStudy* DicomDatabase::knownStudy(const QString& studyInstanceUID, const Hint* hint) const {
  return hint != nullptr && hint->study != nullptr &&
                 hint->study->m_studyInstanceUID == studyInstanceUID
             ? hint->study
             : m_studyByUID.value(studyInstanceUID);
}

DicomImage* DicomDatabase::indexFile(const QString& path, const DicomHeaderFields& h, Hint* hint) {
  std::lock_guard lock(m_mutex);
  DicomImage* image = m_imageByUID.value(h.sopInstanceUID);
  // A known instance is only placed again when an index edit detached it from its series.
  if (image != nullptr && image->m_series != nullptr) return image;
  DicomStudy* study = studyFor(h, hint);
  DicomSeries* series = seriesFor(study, h, hint);
  if (hint != nullptr) *hint = {study, series};
  if (image != nullptr) {
    series->addImage(image);
    return image;
  }
  return imageFor(series, path, h);
}

DicomStudy* DicomDatabase::studyFor(const DicomHeaderFields& h, Hint* hint) {
  DicomStudy* study = knownStudy(h.studyInstanceUID, hint);
  if (study == nullptr) {
    m_studies.push_back(std::unique_ptr<DicomStudy>(new DicomStudy(this, &m_mutex)));
    study = m_studies.back().get();
    study->m_studyInstanceUID = h.studyInstanceUID;
    study->m_importIncomplete = m_incompleteStudies.contains(h.studyInstanceUID);
    m_studyByUID.insert(h.studyInstanceUID, study);
    m_studyOrder << study;
  }
  // The first file that names a field gives it (later series may carry fields earlier ones lack).
  const auto fill = [](QString& field, const QString& value) {
    if (field.isEmpty()) field = value;
  };
  if (study->m_name.isEmpty() && !h.patientName.isEmpty()) {
    study->m_patientNameBytes = h.patientNameBytes;
    study->m_patientNameCharacterSet = h.specificCharacterSet;
  }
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
  return study;
}

DicomSeries* DicomDatabase::seriesFor(DicomStudy* study, const DicomHeaderFields& h, Hint* hint) {
  DicomSeries* series = hint != nullptr && hint->series != nullptr &&
                                hint->series->m_study == study &&
                                hint->series->m_seriesInstanceUID == h.seriesInstanceUID
                            ? hint->series
                            : m_seriesByUID.value(h.seriesInstanceUID);
  if (series != nullptr && series->m_study == study) return series;
  m_series.push_back(std::unique_ptr<DicomSeries>(new DicomSeries(this, &m_mutex)));
  series = m_series.back().get();
  series->m_seriesInstanceUID = h.seriesInstanceUID;
  series->m_id = h.seriesNumber;
  series->m_name = h.seriesDescription;
  series->m_sopClassUID = h.sopClassUID;
  series->m_modality = h.modality;
  series->m_date = h.seriesDate.isValid() ? h.seriesDate : h.instanceDate;
  series->m_study = study;
  study->m_series << series;
  m_seriesByUID.insert(h.seriesInstanceUID, series);
  return series;
}

DicomImage* DicomDatabase::imageFor(DicomSeries* series, const QString& path,
                                    const DicomHeaderFields& h) {
  m_images.push_back(std::unique_ptr<DicomImage>(new DicomImage(this, &m_mutex)));
  DicomImage* image = m_images.back().get();
  // Callers pass absolute paths (the data folder's, or made absolute).
  image->m_completePath = QDir::isAbsolutePath(path) ? path : QFileInfo(path).absoluteFilePath();
  image->m_sopInstanceUID = h.sopInstanceUID;
  image->m_sopClassUID = h.sopClassUID;
  image->m_modality = h.modality;
  image->m_instanceNumber = h.instanceNumber;
  image->m_numberOfFrames = h.numberOfFrames;
  image->m_rows = h.rows;
  image->m_columns = h.columns;
  image->m_hasSliceLocation = h.hasSliceLocation;
  image->m_sliceLocation = h.sliceLocation;
  // The instance's own moment only: a saved state is never ordered by its series' or study's.
  image->m_date = h.instanceDate;
  image->m_dateReading = h.instanceTimeReading;
  image->m_inDatabaseFolder = true;
  m_imageByUID.insert(h.sopInstanceUID, image);
  series->addImage(image);
  return image;
}

DicomDatabase::Claim DicomDatabase::claimInstance(const DicomHeaderFields& h,
                                                  const DicomImage* lost) {
  std::unique_lock lock(m_mutex);
  // Two imports never store one instance twice: the second waits for the first, then finds it.
  m_claimReleased.wait(lock, [&] { return !m_claimed.contains(h.sopInstanceUID); });
  Claim claim;
  claim.existing = m_imageByUID.value(h.sopInstanceUID);
  if (claim.existing != nullptr) claim.existingPath = claim.existing->m_completePath;
  const DicomStudy* study = m_studyByUID.value(h.studyInstanceUID);
  claim.otherPatient = study != nullptr && otherPatient(*study, h);
  // A record whose file is gone is replaced, unless another import replaced it meanwhile.
  if (claim.existing != nullptr && claim.existing == lost) claim.lost = lost;
  if ((claim.existing == nullptr || claim.lost != nullptr) && !claim.otherPatient) {
    m_claimed.insert(h.sopInstanceUID);
    claim.claimed = true;
  }
  return claim;
}

void DicomDatabase::releaseClaim(const QString& sopInstanceUID) {
  {
    std::lock_guard lock(m_mutex);
    m_claimed.remove(sopInstanceUID);
  }
  m_claimReleased.notify_all();
}

DicomImage* DicomDatabase::publishClaimed(const QString& path, const DicomHeaderFields& h,
                                          bool* differentPatient, const DicomImage* lost) {
  std::lock_guard lock(m_mutex);
  // Another import may have made the study meanwhile, from another patient's files.
  const DicomStudy* study = m_studyByUID.value(h.studyInstanceUID);
  *differentPatient = study != nullptr && otherPatient(*study, h);
  if (*differentPatient) return nullptr;
  // The record whose file was gone: its fields are fixed once handed out, so the new file gets a
  // record of its own in its place.
  if (DicomImage* old = m_imageByUID.value(h.sopInstanceUID); old != nullptr && old == lost) {
    if (DicomSeries* series = old->m_series) {
      series->m_images.removeOne(old);
      old->m_series = nullptr;
      if (series->m_study != nullptr) series->m_study->setNumberOfImages(0);
    }
    m_imageByUID.remove(h.sopInstanceUID);
  }
  return indexFile(path, h);
}

void DicomDatabase::forgetEverything() {
  std::lock_guard lock(m_mutex);
  m_studyOrder.clear();
  m_studyByUID.clear();
  m_seriesByUID.clear();
  m_imageByUID.clear();
  m_images.clear();
  m_series.clear();
  m_studies.clear();
  m_unreadableFiles.clear();
  m_filesNotRead = {};
  m_refusedBeforeStore.clear();
}

bool DicomDatabase::noteUnreadableFile(const QString& relative, const QString& why, bool gone) {
  // Stored files lie in <study UID>/<series UID>/: the folders name what the file was of.
  const QStringList parts = relative.split(QLatin1Char('/'));
  if (parts.size() != 3) return false;
  const QString path = dataDirPath() + QLatin1Char('/') + relative;
  std::lock_guard lock(m_mutex);
  QList<UnreadableFile>& files = m_unreadableFiles[parts[0]];
  const UnreadableFile noted{path, parts[1], why, gone};
  for (UnreadableFile& f : files) {
    if (f.path != path) continue;
    const bool changed = f.why != why || f.gone != gone;
    f = noted;
    return changed;
  }
  files.append(noted);
  return true;
}

void DicomDatabase::noteFilesFoundUnreadable(const QStringList& paths, const QStringList& why) {
  waitUntilLoaded();
  const QString data = dataDirPath() + QLatin1Char('/');
  bool changed = false;
  {
    std::lock_guard lock(m_mutex);
    for (qsizetype i = 0; i < paths.size(); ++i) {
      const QString& path = paths[i];
      if (!path.startsWith(data)) continue;
      const QString relative = path.mid(data.size());
      // The record read from it, in the series its folder names: it no longer stands for the file.
      const QStringList parts = relative.split(QLatin1Char('/'));
      if (parts.size() != 3) continue;
      if (DicomSeries* series = m_seriesByUID.value(parts[1])) {
        for (DicomImage* image : std::as_const(series->m_images)) {
          if (image->m_completePath != path) continue;
          N2LogError(QStringLiteral("%1 no longer read, its image left out of its series: %2")
                         .arg(path, why.value(i)));
          series->m_images.removeOne(image);
          image->m_series = nullptr;
          if (series->m_study != nullptr) series->m_study->setNumberOfImages(0);
          if (m_imageByUID.value(image->m_sopInstanceUID) == image)
            m_imageByUID.remove(image->m_sopInstanceUID);
          changed = true;
          break;
        }
      }
      const bool gone = !n2::fm::whyNoRegularFile(path, false).isEmpty();
      changed = noteUnreadableFile(relative, why.value(i), gone) || changed;
    }
  }
  if (changed) emit databaseChanged();
}

QList<DicomDatabase::UnreadableFile> DicomDatabase::unreadableFilesOfStudy(
    const QString& studyInstanceUID) const {
  std::lock_guard lock(m_mutex);
  return m_unreadableFiles.value(studyInstanceUID);
}

void DicomDatabase::noteFileNotRead(const QString& relative, const QString& why) {
  const QStringList parts = relative.split(QLatin1Char('/'));
  std::lock_guard lock(m_mutex);
  ++m_filesNotRead.count;
  m_filesNotRead.why = why;
  if (parts.size() == 3) m_filesNotRead.studyFolders.insert(parts[0]);
}

DicomDatabase::FilesNotRead DicomDatabase::filesNotRead() const {
  waitUntilLoaded();
  std::lock_guard lock(m_mutex);
  return m_filesNotRead;
}

QList<DicomDatabase::UnreadableFile> DicomDatabase::unreadableFilesOfNoStudy() const {
  waitUntilLoaded();
  QList<UnreadableFile> files;
  {
    std::lock_guard lock(m_mutex);
    for (auto it = m_unreadableFiles.cbegin(); it != m_unreadableFiles.cend(); ++it)
      if (!m_studyByUID.contains(it.key()) && !m_filesNotRead.studyFolders.contains(it.key()))
        files += it.value();
  }
  std::sort(files.begin(), files.end(),
            [](const UnreadableFile& a, const UnreadableFile& b) { return a.path < b.path; });
  return files;
}

void DicomDatabase::indexFoundFiles(std::vector<FoundFile>& found) {
  // The same order at every opening, images before documents, so that the files that tell a
  // study's patient are always the same ones.
  std::vector<std::pair<bool, const FoundFile*>> order;
  order.reserve(found.size());
  for (const FoundFile& f : found) order.emplace_back(isDocument(f.header.sopClassUID), &f);
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? b.first : a.second->path < b.second->path;
  });
  Hint hint;
  for (const auto& [document, f] : order) indexFoundFile(f->path, f->header, &hint);
}

void DicomDatabase::indexFoundFile(const QString& path, const DicomHeaderFields& h, Hint* hint,
                                   QStringList* deferredLog) {
  const DicomStudy* study = knownStudy(h.studyInstanceUID, hint);
  if (study != nullptr && otherPatient(*study, h)) {
    const QString why = otherPatientReason(h.studyInstanceUID);
    const QString line = QStringLiteral("not indexed, %1: ").arg(path) + why;
    if (deferredLog != nullptr)
      deferredLog->append(line);
    else
      N2LogError(line);
    // Told with the study its folder names, as a file that cannot be read; and kept in the index
    // file as one, so that every opening reads it again after the files indexed from their rows,
    // never taking the study for its patient.
    const QString data = dataDirPath() + QLatin1Char('/');
    if (path.startsWith(data)) noteUnreadableFile(path.mid(data.size()), why);
    if (m_store)
      recordFile(path, nullptr);
    else
      m_refusedBeforeStore << path;
    return;
  }
  indexFile(path, h, hint);
}

void DicomDatabase::markIncompleteStudies() {
  m_incompleteStudies.clear();
  for (const DicomInterruptedImport& cut : std::as_const(m_interrupted))
    for (const QString& uid : cut.studyInstanceUIDs) m_incompleteStudies.insert(uid);
  for (const auto& study : m_studies)
    study->m_importIncomplete = m_incompleteStudies.contains(study->m_studyInstanceUID);
}

QList<DicomInterruptedImport> DicomDatabase::interruptedImports() const {
  waitUntilLoaded();
  std::lock_guard lock(m_mutex);
  return m_interrupted;
}

void DicomDatabase::setInterruptedImportsTold() {
  waitUntilLoaded();
  QList<DicomInterruptedImport> told;
  {
    std::lock_guard lock(m_mutex);
    for (auto it = m_interrupted.begin(); it != m_interrupted.end();) {
      // One that may name studies it does not tell is told at every opening: no row shows them.
      if (!it->goesOnceItMarksNothing()) {
        ++it;
        continue;
      }
      if (!it->told) {
        it->told = true;
        told << *it;
      }
      // One that stored nothing marks nothing: told, it goes.
      it = it->studyInstanceUIDs.isEmpty() ? m_interrupted.erase(it) : it + 1;
    }
  }
  // Written without the lock: a record's accessor never waits on the disk.
  for (const DicomInterruptedImport& cut : std::as_const(told)) {
    if (cut.studyInstanceUIDs.isEmpty())
      ImportJournal::remove(cut);
    else
      ImportJournal::told(cut);
  }
}

bool DicomDatabase::markStudyComplete(const QString& studyInstanceUID) {
  waitUntilLoaded();
  QList<DicomInterruptedImport> marking;
  {
    std::lock_guard lock(m_mutex);
    for (const DicomInterruptedImport& cut : std::as_const(m_interrupted))
      if (cut.studyInstanceUIDs.contains(studyInstanceUID)) marking << cut;
  }
  // Each journal says so on the disk before the mark goes: a mark gone from the list only would
  // be back at the next start.
  for (const DicomInterruptedImport& cut : std::as_const(marking))
    if (!ImportJournal::studiesWhole(cut, {studyInstanceUID})) return false;
  const bool filesGivenUp = forgetUnreadableFiles(studyInstanceUID);
  QList<DicomInterruptedImport> settled;
  {
    std::lock_guard lock(m_mutex);
    for (auto it = m_interrupted.begin(); it != m_interrupted.end();) {
      // One that marks nothing more goes: the user has seen what it marked.
      if (it->studyInstanceUIDs.removeAll(studyInstanceUID) > 0 &&
          it->studyInstanceUIDs.isEmpty() && it->goesOnceItMarksNothing()) {
        settled << *it;
        it = m_interrupted.erase(it);
      } else {
        ++it;
      }
    }
    markIncompleteStudies();
  }
  for (const DicomInterruptedImport& cut : std::as_const(marking))
    n2::logLine(QStringLiteral("--- the study %1 was marked complete by the user (the import of "
                               "%2 started %3 marked it)")
                    .arg(studyInstanceUID, cut.sources.join(QStringLiteral(", ")),
                         cut.started.toString(Qt::ISODate)));
  for (const DicomInterruptedImport& cut : std::as_const(settled)) ImportJournal::remove(cut);
  emit databaseChanged();
  return filesGivenUp;
}

bool DicomDatabase::forgetUnreadableFiles(const QString& studyInstanceUID) {
  waitUntilLoaded();
  const QList<UnreadableFile> files = unreadableFilesOfStudy(studyInstanceUID);
  bool all = true;
  for (const UnreadableFile& file : files)
    all = giveUpUnreadableFile(file, QStringLiteral("given up for lost by the user")) && all;
  if (!files.isEmpty()) emit databaseChanged();
  return all;
}

bool DicomDatabase::giveUpUnreadableFile(const UnreadableFile& file, const QString& because) {
  const QString data = dataDirPath() + QLatin1Char('/');
  if (!file.path.startsWith(data)) return false;
  const QString relative = file.path.mid(data.size());
  const QString none = n2::fm::whyNoRegularFile(file.path, false);
  if (none.isEmpty() && file.gone) {
    // Put back meanwhile: its row, which no longer matches, has it read at the next opening.
    n2::logLine(QStringLiteral("--- %1, %2: a file is there again, read at the next opening")
                    .arg(file.path, because));
  } else if (none.isEmpty()) {
    QString moved, error;
    if (!moveIntoQuarantine(file.path, &moved, &error)) {
      N2LogError(QStringLiteral("%1 (%2) stays, %3: it cannot be moved into \"NOT READABLE\": %4")
                     .arg(file.path, file.why, because, error));
      return false;
    }
    n2::logLine(QStringLiteral("***** %1 (%2), %3: moved into \"NOT READABLE\" as %4")
                    .arg(file.path, file.why, because, moved));
    if (m_store) m_store->remove({relative});
  } else {
    // What stands in its place, if anything, is left as it is: the database never made it.
    n2::logLine(
        QStringLiteral("***** %1 (%2), %3: forgotten by the index").arg(file.path, none, because));
    if (m_store) m_store->remove({relative});
  }
  std::lock_guard lock(m_mutex);
  const QString study = relative.section(QLatin1Char('/'), 0, 0);
  const auto it = m_unreadableFiles.find(study);
  if (it != m_unreadableFiles.end()) {
    it->removeIf([&](const UnreadableFile& f) { return f.path == file.path; });
    if (it->isEmpty()) m_unreadableFiles.erase(it);
  }
  return true;
}

void DicomDatabase::settleUnreadableFilesOf(const DicomHeaderFields& h, const QString& path) {
  QList<UnreadableFile> settled;
  {
    std::lock_guard lock(m_mutex);
    const auto it = m_unreadableFiles.find(h.studyInstanceUID);
    if (it == m_unreadableFiles.end()) return;
    const QString data = dataDirPath() + QLatin1Char('/');
    for (const UnreadableFile& f : std::as_const(*it)) {
      const DicomImageIdentity stored = storedAs(f.path.mid(data.size()));
      if (f.path == path || (stored.seriesInstanceUID == h.seriesInstanceUID &&
                             stored.sopInstanceUID == h.sopInstanceUID))
        settled << f;
    }
  }
  for (const UnreadableFile& f : std::as_const(settled)) {
    if (f.path != path) {
      giveUpUnreadableFile(f, QStringLiteral("its instance stored again as ") + path);
      continue;
    }
    // The very file, readable now (written whole again, or stored in its place).
    n2::logLine(QStringLiteral("--- %1 (%2) is read again: stored there anew").arg(path, f.why));
    std::lock_guard lock(m_mutex);
    QList<UnreadableFile>& files = m_unreadableFiles[h.studyInstanceUID];
    files.removeIf([&](const UnreadableFile& noted) { return noted.path == path; });
    if (files.isEmpty()) m_unreadableFiles.remove(h.studyInstanceUID);
  }
}

QList<DicomStudy*> DicomDatabase::studies() const {
  waitUntilLoaded();
  std::lock_guard lock(m_mutex);
  return m_studyOrder;
}

QStringList DicomDatabase::patientUIDs() const {
  waitUntilLoaded();
  std::lock_guard lock(m_mutex);
  QStringList out;
  QSet<QString> seen;
  for (const DicomStudy* s : m_studyOrder) {
    const QString uid = s->patientUID();
    if (seen.contains(uid)) continue;
    seen.insert(uid);
    out << uid;
  }
  return out;
}

QList<DicomStudy*> DicomDatabase::studiesForPatientUID(const QString& patientUID) const {
  waitUntilLoaded();
  std::lock_guard lock(m_mutex);
  QList<DicomStudy*> out;
  for (DicomStudy* s : m_studyOrder) {
    if (s->patientUID() == patientUID) out << s;
  }
  return out;
}

DicomStudy* DicomDatabase::studyWithInstanceUID(const QString& uid) const {
  waitUntilLoaded();
  std::lock_guard lock(m_mutex);
  return m_studyByUID.value(uid);
}

DicomSeries* DicomDatabase::seriesWithInstanceUID(const QString& uid) const {
  waitUntilLoaded();
  std::lock_guard lock(m_mutex);
  DicomSeries* s = m_seriesByUID.value(uid);
  return s != nullptr && s->m_study != nullptr ? s : nullptr;
}

DicomImage* DicomDatabase::imageWithSOPInstanceUID(const QString& uid) const {
  waitUntilLoaded();
  std::lock_guard lock(m_mutex);
  return m_imageByUID.value(uid);
}

int DicomDatabase::numberOfImages() const {
  waitUntilLoaded();
  std::lock_guard lock(m_mutex);
  int n = 0;
  for (const DicomStudy* s : m_studyOrder) n += s->numberOfImages();
  return n;
}

void DicomDatabase::deleteObject(DicomSeries* series) {
  if (series == nullptr) return;
  waitUntilLoaded();
  {
    std::lock_guard lock(m_mutex);
    series->removeAllImages();
    if (DicomStudy* study = series->m_study) {
      study->m_series.removeOne(series);
      study->setNumberOfImages(0);
    }
    series->m_study = nullptr;
    if (m_seriesByUID.value(series->m_seriesInstanceUID) == series)
      m_seriesByUID.remove(series->m_seriesInstanceUID);
  }
  emit databaseChanged();
}

void DicomDatabase::save() {
  emit databaseChanged();
}
