// The planes kept in the study: an SR of the study's SR series 20170720, written through the
// host and imported into its database, read back from the latest SR of that series.
#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <cmath>

#include "VertalignFilter.h"
#include "foundation/Log.h"
#include "host/BrowserController.h"
#include "host/DicomDatabase.h"
#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/SRAnnotation.h"

namespace vertalign {

namespace {

// Two states are the same labelling when region and setting are equal and the planes agree to
// well below what a pixel measures: points read back through an image's pixels may differ from
// the stored ones in their last bits, and that must not add an SR each time.
bool near(const Point3D& a, const Point3D& b, float tolerance) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
         std::fabs(a.z - b.z) <= tolerance;
}

bool sameState(const SavedState& a, const SavedState& b) {
  if (a.anatomicalRegion != b.anatomicalRegion || a.additionalVertebra != b.additionalVertebra ||
      a.intervertebralPlanes.has_value() != b.intervertebralPlanes.has_value())
    return false;
  if (!a.intervertebralPlanes) return true;
  const IntervertebralPlanes& pa = *a.intervertebralPlanes;
  const IntervertebralPlanes& pb = *b.intervertebralPlanes;
  if (pa.size() != pb.size()) return false;
  for (qsizetype i = 0; i < pa.size(); ++i) {
    if (pa[i].name != pb[i].name || !near(pa[i].point, pb[i].point, 1e-3f) ||
        !near(pa[i].vector, pb[i].vector, 1e-5f))
      return false;
  }
  return true;
}

}  // namespace

const SavedState* VertalignFilter::savedDictionary() const {
  if (!m_saved || !m_study || m_saved->studyUID != m_study->studyInstanceUID()) return nullptr;
  return &m_saved->state;
}

bool VertalignFilter::isSavedStateEmpty() const {
  const SavedState* remembered = savedDictionary();
  return !remembered || remembered->isEmpty();
}

void VertalignFilter::saveCurrentState() {
  setStudyDescriptionAsCustomTermForCurrentRegion();
  // A stop right after a stop (the panel's Stop, then its close) has no study left: the
  // labelling went into it already.
  if (!m_study) return;
  const std::optional<IntervertebralPlanes>& planes = intervertebralPlanes();
  if (!planes || planes->isEmpty()) return;
  saveState(SavedState::current(m_anatomicalRegion, m_additionalVertebra, *planes));
}

void VertalignFilter::saveEmptyState() {
  saveState(SavedState{});
}

bool VertalignFilter::saveState(const SavedState& state) {
  if (!m_study) {
    n2::logLine(QStringLiteral("***** Vertalign: no study to store the labelling in"));
    return false;
  }
  if (const SavedState* remembered = savedDictionary(); remembered && sameState(*remembered, state))
    return true;
  const auto fail = [](const QString& why) {
    N2LogError(QStringLiteral("the labelling was not stored: %1").arg(why));
    return false;
  };
  const QByteArray bytes = SavedStateCodec::encode(state);
  DicomDatabase* database = BrowserController::currentBrowser()->database();
  if (!database) database = m_study->database();
  if (!database) return fail(QStringLiteral("no database"));
  const QString path =
      database->uniquePathForNewDataFileWithExtension(QStringLiteral("dcm"), m_study);
  if (path.isEmpty()) return fail(QStringLiteral("the database gives no path for a new file"));
  DicomImage* reference = m_study->referenceImage();
  SRAnnotation sr(bytes, path, reference, kSeriesNumber, kSeriesDescription);
  for (const DicomSeries* series : m_study->CorviaSRSeries())
    if (series->name() == kSeriesDescription && series->id() == kSeriesNumber)
      sr.setSeriesInstanceUID(series->seriesDICOMUID());
  if (!sr.writeToFileAtPath(path)) return fail(sr.errorString());
  DicomDatabase* importer = QThread::currentThread() == QCoreApplication::instance()->thread()
                                ? database
                                : database->independentDatabase();
  DicomImportOptions options;
  options.postNotifications = true;
  options.dicomOnly = true;
  options.rereadExistingItems = true;
  options.generatedByCorvia = true;
  if (importer->addFilesAtPaths({path}, options).isEmpty())
    return fail(QStringLiteral("%1 could not be imported").arg(path));
  m_saved = Remembered{m_study->studyInstanceUID(), state};
  return true;
}

std::optional<SavedState> VertalignFilter::savedState() const {
  if (!m_study) return std::nullopt;
  const DicomImage* image = m_study->SRImageWithSeriesID(kSeriesNumber, kSeriesDescription);
  if (!image) return std::nullopt;
  const QString path = image->completePathResolved();
  if (!QFileInfo::exists(path)) return std::nullopt;
  const SRAnnotation sr(path);
  if (!sr.isValid()) {
    N2LogError(QStringLiteral("the stored labelling cannot be read: %1").arg(sr.errorString()));
    return std::nullopt;
  }
  return SavedStateCodec::decode(sr.dataEncapsulated(), m_anatomicalRegion, m_additionalVertebra);
}

bool VertalignFilter::savedStateExists() const {
  return savedState().has_value();
}

void VertalignFilter::loadState() {
  std::optional<SavedState> state = savedState();
  if (!state || !m_study) return;
  m_saved = Remembered{m_study->studyInstanceUID(), *state};
  if (state->anatomicalRegion) m_anatomicalRegion = *state->anatomicalRegion;
  if (state->additionalVertebra) m_additionalVertebra = *state->additionalVertebra;
  if (state->intervertebralPlanes) setPlanes(state->intervertebralPlanes);
  emit settingsChanged();
}

}  // namespace vertalign
