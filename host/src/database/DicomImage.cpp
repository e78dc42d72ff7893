#include "host/DicomImage.h"

#include "host/DicomSeries.h"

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
