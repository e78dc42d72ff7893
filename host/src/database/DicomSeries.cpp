/*
 * Keeps a series' images sorted by instance number, then by SOP instance UID, with each read and
 * change under the lock that m_indexLock points to. addImage takes an image out of its former
 * series before filing it here. Every change to the list clears the owning study's cached image
 * count. unreadableFilePaths asks the database for its study's unreadable files and keeps those of
 * this series.
 */
#include "host/DicomSeries.h"

#include <algorithm>

#include "host/DicomDatabase.h"
#include "host/DicomImage.h"
#include "host/DicomStudy.h"

QList<DicomImage*> DicomSeries::images() const {
  std::lock_guard lock(*m_indexLock);
  return m_images;
}

DicomStudy* DicomSeries::study() const {
  std::lock_guard lock(*m_indexLock);
  return m_study;
}

QStringList DicomSeries::unreadableFilePaths() const {
  const DicomStudy* of = study();
  // With no study there is no study UID to look up, so the list is empty.
  if (!of) return {};
  QStringList paths;
  for (const DicomDatabase::UnreadableFile& f :
       m_database->unreadableFilesOfStudy(of->studyInstanceUID()))
    if (f.seriesInstanceUID == m_seriesInstanceUID) paths << f.path;
  return paths;
}

int DicomSeries::numberOfImages() const {
  std::lock_guard lock(*m_indexLock);
  return static_cast<int>(m_images.size());
}

void DicomSeries::addImage(DicomImage* image) {
  if (image == nullptr) return;
  std::lock_guard lock(*m_indexLock);
  // An image already here is neither moved nor counted again, and the study's cache stays as it
  // is.
  if (image->m_series == this) return;
  if (image->m_series != nullptr) image->m_series->m_images.removeOne(image);
  image->m_series = this;
  const auto before = [](const DicomImage* a, const DicomImage* b) {
    if (a->m_instanceNumber != b->m_instanceNumber)
      return a->m_instanceNumber < b->m_instanceNumber;
    return a->m_sopInstanceUID < b->m_sopInstanceUID;
  };
  // upper_bound with the same ordering keeps the list sorted and places a new image after any
  // equal keys; for example, instance number 2 inserted into [1, 3, 5] lands at index 1.
  m_images.insert(std::upper_bound(m_images.begin(), m_images.end(), image, before), image);
  // Zero stores -1 in the study, so its next numberOfImages() counts the series again.
  if (m_study != nullptr) m_study->setNumberOfImages(0);
}

void DicomSeries::removeAllImages() {
  std::lock_guard lock(*m_indexLock);
  for (DicomImage* image : std::as_const(m_images)) image->m_series = nullptr;
  m_images.clear();
  if (m_study != nullptr) m_study->setNumberOfImages(0);
}
