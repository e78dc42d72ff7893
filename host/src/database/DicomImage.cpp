/*
 * Reads and sets an image's folder flag and series under the shared index lock, and builds its
 * identity from its own UID, its series' UID and its study's.
 */
#include "host/DicomImage.h"

#include "host/DicomSeries.h"
#include "host/DicomStudy.h"

bool DicomImage::inDatabaseFolder() const {
  std::lock_guard lock(*m_indexLock);
  return m_inDatabaseFolder;
}

void DicomImage::setInDatabaseFolder(bool value) {
  std::lock_guard lock(*m_indexLock);
  m_inDatabaseFolder = value;
}

DicomSeries* DicomImage::series() const {
  std::lock_guard lock(*m_indexLock);
  return m_series;
}

DicomImageIdentity DicomImage::identity() const {
  DicomImageIdentity id;
  id.sopInstanceUID = m_sopInstanceUID;
  // series() takes the lock itself. Without a series or a study, those identity fields keep their
  // default values.
  if (const DicomSeries* of = series()) {
    id.seriesInstanceUID = of->seriesInstanceUID();
    if (const DicomStudy* study = of->study()) {
      id.studyInstanceUID = study->studyInstanceUID();
      id.patientID = study->patientID();
    }
  }
  return id;
}
