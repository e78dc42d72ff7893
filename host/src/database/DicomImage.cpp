#include "host/DicomImage.h"

#include "host/DicomDatabase.h"

bool DicomImage::inDatabaseFolder() const {
  std::lock_guard lock(m_database->mutex());
  return m_inDatabaseFolder;
}

void DicomImage::setInDatabaseFolder(bool value) {
  std::lock_guard lock(m_database->mutex());
  m_inDatabaseFolder = value;
}

DicomSeries* DicomImage::series() const {
  std::lock_guard lock(m_database->mutex());
  return m_series;
}
