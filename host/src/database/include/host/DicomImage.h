#pragma once

#include <QDateTime>
#include <QString>
#include <mutex>

#include "host/DicomHeaderReader.h"
#include "host/DicomImageIdentity.h"

class DicomDatabase;
class DicomSeries;

// One DICOM instance (a file) of a series in a DicomDatabase. Records are owned by their
// database and stay valid for the database's lifetime, also after their series is deleted (they
// are then detached: series() is null). All accessors are thread-safe: the path, UIDs, numbers and
// date are fixed when the record is made (before the database hands it out); the series and the
// folder flag are read under the database's lock.
//
// DCMTK has an image class of the same global name (dcmimgle). The host never uses DCMTK's, and
// hostsymbols_test checks that no exported symbol of this class matches one of DCMTK's, so the
// dynamic linker can never bind a call meant for one to the other.
class DicomImage {
 public:
  DicomImage(const DicomImage&) = delete;
  DicomImage& operator=(const DicomImage&) = delete;

  // Absolute path of the file. Files of the database live under its data folder.
  QString completePath() const { return m_completePath; }
  QString completePathResolved() const { return m_completePath; }

  QString sopInstanceUID() const { return m_sopInstanceUID; }
  // The image as its records name it (its study's patient, its study, series and instance): the
  // file stored for it is read as this image only while it holds that one
  // (DCMPix::loadStoredImage).
  DicomImageIdentity identity() const;
  QString sopClassUID() const { return m_sopClassUID; }
  QString modality() const { return m_modality; }
  int instanceNumber() const { return m_instanceNumber; }
  int numberOfFrames() const { return m_numberOfFrames; }
  int width() const { return m_columns; }
  int height() const { return m_rows; }
  // Slice location (mm) when the file gives one.
  bool hasSliceLocation() const { return m_hasSliceLocation; }
  double sliceLocation() const { return m_sliceLocation; }

  // The instance's own moment: content date and time (with fractional seconds), else (neither
  // given) acquisition date and time. Invalid when the file gives none that is a moment (never
  // its series' or study's date instead). SR saved states are ordered by it.
  QDateTime date() const { return m_date; }
  // How that date was placed in time: at the file's offset from UTC, in local time (one moment, or
  // one of two the clocks went through), in local time for want of a readable offset (its moment
  // unknown), or not at all (no moment given: date() is invalid).
  DicomHeaderFields::TimeReading dateReading() const { return m_dateReading; }

  // Whether the file belongs to the database folder (cleared on images a series merge took away).
  bool inDatabaseFolder() const;
  void setInDatabaseFolder(bool value);

  // The series that lists this image, or null once detached.
  DicomSeries* series() const;
  DicomDatabase* database() const { return m_database; }

 private:
  friend class DicomDatabase;
  friend class DicomSeries;
  // The database hands its records the lock of its index.
  DicomImage(DicomDatabase* db, std::recursive_mutex* lock) : m_database(db), m_indexLock(lock) {}

  DicomDatabase* m_database;
  std::recursive_mutex* m_indexLock;
  DicomSeries* m_series = nullptr;
  QString m_completePath, m_sopInstanceUID, m_sopClassUID, m_modality;
  int m_instanceNumber = 0, m_numberOfFrames = 1, m_rows = 0, m_columns = 0;
  bool m_hasSliceLocation = false;
  double m_sliceLocation = 0.0;
  QDateTime m_date;
  DicomHeaderFields::TimeReading m_dateReading = DicomHeaderFields::TimeReading::Local;
  bool m_inDatabaseFolder = true;
};
