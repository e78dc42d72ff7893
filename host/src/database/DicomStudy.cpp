/*
 * Holds a study's series and derives values from them: a patient key, a modality string, its
 * structured-report series, a cached image count and a reference image. Reads take the lock that
 * m_indexLock points to. The count is cached until setNumberOfImages clears it, which DicomSeries
 * does on every change. transformPdfAtPath passes the first image of the first series that has one
 * to EncapsulatedPdfWriter.
 */
#include "host/DicomStudy.h"

#include "EncapsulatedPdfWriter.h"
#include "host/DCMAbstractSyntaxUID.h"
#include "host/DicomDatabase.h"
#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/SavedStateOrder.h"

QString DicomStudy::patientUID() const {
  std::lock_guard lock(*m_indexLock);
  // Example: ID "P7", name "Li^Wu", born 2 January 1980 gives "P7|LI^WU|19800102". An invalid date
  // adds an empty last field.
  return QStringList{m_patientID, m_name.toUpper(),
                     m_dateOfBirth.toString(QStringLiteral("yyyyMMdd"))}
      .join(QLatin1Char('|'));
}

QString DicomStudy::modality() const {
  std::lock_guard lock(*m_indexLock);
  QStringList first, last;
  for (const DicomSeries* s : m_series) {
    const QString m = s->modality();
    // Empty and repeated modalities are skipped. SR and DOC go after the others, so series SR, CT,
    // MR, CT give "CT\MR\SR".
    if (m.isEmpty() || first.contains(m) || last.contains(m)) continue;
    (m == QLatin1String("SR") || m == QLatin1String("DOC") ? last : first) << m;
  }
  return (first + last).join(QLatin1Char('\\'));
}

QList<DicomSeries*> DicomStudy::series() const {
  std::lock_guard lock(*m_indexLock);
  return m_series;
}

QList<DicomSeries*> DicomStudy::CorviaSRSeries() const {
  std::lock_guard lock(*m_indexLock);
  QList<DicomSeries*> out;
  for (DicomSeries* s : m_series) {
    if (DCMAbstractSyntaxUID::isStructuredReport(s->seriesSOPClassUID())) out << s;
  }
  return out;
}

DicomImage* DicomStudy::SRImageWithSeriesID(int seriesID, const QString& seriesDescription) const {
  QList<DicomImage*> images;
  {
    std::lock_guard lock(*m_indexLock);
    DicomSeries* chosen = nullptr;
    for (DicomSeries* s : CorviaSRSeries()) {
      // With several matches, the last one in series order is chosen.
      if (s->id() == seriesID && s->name() == seriesDescription) chosen = s;
    }
    // Returning here leaves the scope and releases the lock.
    if (chosen == nullptr) return nullptr;
    images = chosen->images();
  }
  // In the order every saved state is read in: the latest moment first, one of unknown moment
  // never over one of known moment.
  SavedStateOrder(QDateTime::currentMSecsSinceEpoch()).sort(images);
  // value(0) gives nullptr when the series has no image.
  return images.value(0);
}

DicomImage* DicomStudy::referenceImage() const {
  std::lock_guard lock(*m_indexLock);
  for (const DicomSeries* s : m_series) {
    const QList<DicomImage*> images = s->images();
    // Series without images are skipped.
    if (!images.isEmpty()) return images.first();
  }
  return nullptr;
}

QStringList DicomStudy::unreadableFiles(qsizetype* gone) const {
  QStringList files;
  if (gone) *gone = 0;
  for (const DicomDatabase::UnreadableFile& f :
       m_database->unreadableFilesOfStudy(m_studyInstanceUID)) {
    files << f.path + QStringLiteral(": ") + f.why;
    // Counts only the files flagged gone.
    if (gone && f.gone) ++*gone;
  }
  return files;
}

int DicomStudy::numberOfImages() const {
  std::lock_guard lock(*m_indexLock);
  // A negative value means stale: the sum over the series is taken and kept.
  if (m_cachedImageCount < 0) {
    int n = 0;
    for (const DicomSeries* s : m_series) n += s->numberOfImages();
    m_cachedImageCount = n;
  }
  return m_cachedImageCount;
}

void DicomStudy::setNumberOfImages(int count) {
  std::lock_guard lock(*m_indexLock);
  // Any count of zero or below marks the cache stale, so a study with no images is counted again
  // on every call.
  m_cachedImageCount = count > 0 ? count : -1;
}

bool DicomStudy::transformPdfAtPath(const QString& pdfPath, const QString& dicomPath,
                                    QString* writtenPath) const {
  const DicomImage* reference = referenceImage();
  // Without a reference image, an empty reference path is passed.
  return EncapsulatedPdfWriter::write(
      pdfPath, dicomPath, reference ? reference->completePath() : QString(), this, writtenPath);
}
