#include "ReportStateStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <exception>
#include <tuple>

#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "host/BrowserController.h"
#include "host/DCMAbstractSyntaxUID.h"
#include "host/DicomDatabase.h"
#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/SRAnnotation.h"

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

DicomImage* ReportStateStore::latest(DicomStudy* study) const {
  try {
    const QList<DicomSeries*> candidates = series(study);
    if (candidates.isEmpty()) return nullptr;
    // The last series first, then the others in order: the order a merge leaves them in, so
    // that a tie keeps the same winner before and after it.
    QList<DicomImage*> images = candidates.last()->images();
    for (DicomSeries* other : candidates)
      if (other != candidates.last()) images += other->images();
    if (images.isEmpty()) return nullptr;
    // Two saves within one second must not tie: content date and time carry fractions of a
    // second, and the instance number decides between equal times.
    auto key = [](const DicomImage* i) {
      return std::make_tuple(i->date().isValid(),
                             i->date().isValid() ? i->date().toMSecsSinceEpoch() : qint64(0),
                             i->instanceNumber());
    };
    std::stable_sort(images.begin(), images.end(),
                     [&](const DicomImage* a, const DicomImage* b) { return key(a) < key(b); });
    return images.last();
  } catch (const std::exception& e) {
    N2LogExceptionWithStack(e);
    return nullptr;
  }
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

kit::Result<QVariant> ReportStateStore::read(DicomImage* image) const {
  if (!image) return kit::Result<QVariant>::failure(QStringLiteral("no saved state"));
  const QString path = image->completePathResolved();
  if (!QFileInfo::exists(path))
    return kit::Result<QVariant>::failure(QStringLiteral("file missing: %1").arg(path));
  SRAnnotation sr(path);
  if (!sr.isValid()) return kit::Result<QVariant>::failure(sr.errorString());
  n2::PropertyListError error;
  std::optional<QVariant> value = n2::PropertyList::fromXml(sr.dataEncapsulated(), &error);
  if (!value) return kit::Result<QVariant>::failure(error.message);
  return *value;
}

kit::Result<> ReportStateStore::write(const QVariant& state, DicomStudy* study) const {
  if (!study) return kit::Result<>::failure(QStringLiteral("no study"));
  n2::PropertyListError error;
  const std::optional<QByteArray> xml = n2::PropertyList::toXml(state, &error);
  if (!xml) return kit::Result<>::failure(error.message);
  DicomDatabase* db = study->database();
  if (!db) db = BrowserController::currentBrowser()->database();
  if (!db) return kit::Result<>::failure(QStringLiteral("no database"));
  DicomImage* reference = study->referenceImage();
  if (!reference) return kit::Result<>::failure(QStringLiteral("the study has no image"));
  const QString path = db->uniquePathForNewDataFileWithExtension(QStringLiteral("dcm"), study);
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
