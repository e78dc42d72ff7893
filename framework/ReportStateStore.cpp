#include "ReportStateStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <exception>

#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "foundation/StringEscaping.h"
#include "host/BrowserController.h"
#include "host/DCMAbstractSyntaxUID.h"
#include "host/DicomDatabase.h"
#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/SRAnnotation.h"
#include "host/SavedStateOrder.h"

namespace CORVIA_FW_NS {

ReportStateStore::ReportStateStore(int seriesID, QString seriesDescription)
    : m_seriesID(seriesID), m_description(std::move(seriesDescription)) {}

QList<DicomSeries*> ReportStateStore::series(DicomStudy* study) const {
  QList<DicomSeries*> found;
  if (!study) return found;
  for (DicomSeries* s : study->series()) {
    if (s->id() == m_seriesID && s->name() == m_description &&
        DCMAbstractSyntaxUID::isStructuredReport(s->seriesSOPClassUID()))
      found << s;
  }
  return found;
}

QList<DicomImage*> ReportStateStore::candidates(DicomStudy* study) const {
  try {
    const QList<DicomSeries*> found = series(study);
    if (found.isEmpty()) return {};
    // The last series first, then the others in order: the order a merge leaves them in, so
    // that a tie keeps the same winner before and after it.
    QList<DicomImage*> images = found.last()->images();
    for (DicomSeries* other : found)
      if (other != found.last()) images += other->images();
    // The latest first (SavedStateOrder): by moment (a file's content time is at its offset from
    // UTC, one without an offset is taken as local time), so that a save made after the clocks
    // went back, or in another time zone, is still the later one; then by instance number and
    // SOP instance UID, so that every run shows the same state (the window tells such a tie).
    // States of unknown moment come after those of known moment, and states dated after now
    // (another workstation's clock) after all others, so that they cannot hide the saves made
    // here for ever.
    SavedStateOrder(QDateTime::currentMSecsSinceEpoch()).sort(images);
    return images;
  } catch (const std::exception& e) {
    N2LogExceptionWithStack(e);
    return {};
  }
}

bool ReportStateStore::tie(const DicomImage* a, const DicomImage* b) {
  return SavedStateOrder(QDateTime::currentMSecsSinceEpoch()).tie(a, b);
}

bool ReportStateStore::isDatedAfter(const DicomImage* image, qint64 now) {
  return SavedStateOrder(now).isDatedAfter(image);
}

DicomImage* ReportStateStore::latest(DicomStudy* study) const {
  const QList<DicomImage*> images = candidates(study);
  return images.isEmpty() ? nullptr : images.first();
}

void ReportStateStore::mergeSeries(DicomStudy* study) const {
  try {
    const QList<DicomSeries*> candidates = series(study);
    if (candidates.size() < 2) return;
    DicomSeries* keeper = candidates.last();
    DicomDatabase* db = study->database();
    for (DicomSeries* other : candidates) {
      if (other == keeper) continue;
      for (DicomImage* image : other->images()) {
        image->setInDatabaseFolder(false);
        keeper->addImage(image);
      }
      other->removeAllImages();
      if (db) db->deleteObject(other);
    }
    study->setNumberOfImages(0);
    if (db) db->save();
    for (DicomImage* image : keeper->images()) image->setInDatabaseFolder(true);
  } catch (const std::exception& e) {
    N2LogExceptionWithStack(e);
  }
}

namespace {

QString foldedName(const QString& name) {
  return name.simplified().toCaseFolded();
}

}  // namespace

kit::Result<QVariant> ReportStateStore::read(DicomImage* image, const DicomStudy* study,
                                             qint64 maximumBytes,
                                             n2::PropertyListReading* reading) const {
  if (reading) *reading = {};
  using R = kit::Result<QVariant>;
  if (!image) return R::failure(QStringLiteral("no saved state"));
  const QString path = image->completePathResolved();
  const QFileInfo file(path);
  if (!file.exists()) return R::failure(QStringLiteral("file missing: ") + path);
  // The payload travels in base64 (4 bytes for 3): a file far larger cannot hold an acceptable
  // state, and is not parsed at all.
  if (file.size() > maximumBytes / 3 * 4 + kFileOverhead)
    return R::failure(QStringLiteral("the file is larger than a saved state may be (") +
                      QString::number(file.size()) + QStringLiteral(" bytes)"));
  SRAnnotation sr(path);
  if (!sr.isValid()) return R::failure(sr.errorString());
  // A state is this patient's only: the file must not name another one.
  if (study) {
    const bool otherID = !study->patientID().isEmpty() && !sr.patientID().isEmpty() &&
                         study->patientID() != sr.patientID();
    const bool otherName = !study->name().isEmpty() && !sr.patientName().isEmpty() &&
                           foldedName(study->name()) != foldedName(sr.patientName());
    const bool otherBirth = study->dateOfBirth().isValid() && sr.patientBirthDate().isValid() &&
                            study->dateOfBirth() != sr.patientBirthDate();
    if (otherID || otherName || otherBirth)
      return R::failure(QStringLiteral("it belongs to another patient"));
  }
  const QByteArray payload = sr.dataEncapsulated();
  if (payload.size() > maximumBytes)
    return R::failure(QStringLiteral("the saved state is larger than ") +
                      QString::number(maximumBytes) + QStringLiteral(" bytes (") +
                      QString::number(payload.size()) + QStringLiteral(")"));
  n2::PropertyListError error;
  std::optional<QVariant> value = n2::PropertyList::fromXml(payload, &error, reading);
  if (!value) return R::failure(error.message);
  // Read as write() stores it: a state written elsewhere (or before texts were cleaned on
  // saving) may hold direction overrides or controls, which the window would otherwise show
  // live while the next save leaves them out.
  n2::string::TextCleaning cleaning;
  QVariant cleaned = n2::string::cleanedTexts(*value, &cleaning);
  if (cleaning.changed())
    N2LogError(QStringLiteral("saved state %1: %2").arg(path, cleaning.description()));
  return cleaned;
}

kit::Result<> ReportStateStore::write(const QVariant& state, DicomStudy* study) const {
  if (!study) return kit::Result<>::failure(QStringLiteral("no study"));
  // The state holds what the user typed and pasted: stored as the report prints it, without
  // direction overrides or controls (one log line when any was left out).
  n2::string::TextCleaning cleaning;
  const QVariant stored = n2::string::cleanedTexts(state, &cleaning);
  if (cleaning.changed()) N2LogError(QStringLiteral("saved state: ") + cleaning.description());
  n2::PropertyListError error;
  const std::optional<QByteArray> xml = n2::PropertyList::toXml(stored, &error);
  if (!xml) return kit::Result<>::failure(error.message);
  DicomDatabase* db = study->database();
  if (!db) db = BrowserController::currentBrowser()->database();
  if (!db) return kit::Result<>::failure(QStringLiteral("no database"));
  DicomImage* reference = study->referenceImage();
  if (!reference) return kit::Result<>::failure(QStringLiteral("the study has no image"));
  QString noPath;
  const QString path =
      db->uniquePathForNewDataFileWithExtension(QStringLiteral("dcm"), study, &noPath);
  if (path.isEmpty()) return kit::Result<>::failure(noPath);
  SRAnnotation sr(*xml, path, reference, m_seriesID, m_description);
  if (!sr.isValid()) return kit::Result<>::failure(sr.errorString());
  if (!sr.writeToFileAtPath(path)) return kit::Result<>::failure(sr.errorString());
  DicomDatabase* importer = QThread::currentThread() == QCoreApplication::instance()->thread()
                                ? db
                                : db->independentDatabase();
  if (importer->addFilesAtPaths({path}, {.rereadExistingItems = true, .generatedByCorvia = true})
          .isEmpty())
    return kit::Result<>::failure(QStringLiteral("the file %1 could not be imported").arg(path));
  return {};
}

}  // namespace CORVIA_FW_NS
