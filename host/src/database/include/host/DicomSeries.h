#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <mutex>

class DicomDatabase;
class DicomImage;
class DicomStudy;

// One series of a study. Owned by its database; valid for the database's lifetime. The image
// list may be edited (series merges); the change lives in the session's index, the files are
// untouched. All accessors are thread-safe: the number, texts and date are fixed when the record
// is made; the image list and the study (which a deletion clears) are read under the database's
// lock.
class DicomSeries {
 public:
  DicomSeries(const DicomSeries&) = delete;
  DicomSeries& operator=(const DicomSeries&) = delete;

  // Series number ("id" of the series record); 0 when the files give none.
  int id() const { return m_id; }
  // Series description ("name" of the series record); empty when the files give none.
  QString name() const { return m_name; }
  QString seriesDICOMUID() const { return m_seriesInstanceUID; }
  QString seriesInstanceUID() const { return m_seriesInstanceUID; }
  // SOP class UID of the series' first image.
  QString seriesSOPClassUID() const { return m_sopClassUID; }
  QString modality() const { return m_modality; }
  QDateTime date() const { return m_date; }

  // The images, ordered by instance number then SOP instance UID.
  QList<DicomImage*> images() const;
  int numberOfImages() const;
  // The files stored for this series that can no longer be read (absolute paths): a viewer of
  // the series reads them with its images, and so tells them.
  QStringList unreadableFilePaths() const;
  // Moves `image` into this series (taking it out of its former series).
  void addImage(DicomImage* image);
  // Detaches every image from this series.
  void removeAllImages();

  // The study that lists this series; null once deleted (DicomDatabase::deleteObject).
  DicomStudy* study() const;

 private:
  friend class DicomDatabase;
  friend class DicomImage;
  // The database hands its records the lock of its index.
  DicomSeries(DicomDatabase* db, std::recursive_mutex* lock) : m_database(db), m_indexLock(lock) {}

  DicomDatabase* m_database;
  std::recursive_mutex* m_indexLock;
  DicomStudy* m_study = nullptr;
  int m_id = 0;
  QString m_name, m_seriesInstanceUID, m_sopClassUID, m_modality;
  QDateTime m_date;
  QList<DicomImage*> m_images;
};
