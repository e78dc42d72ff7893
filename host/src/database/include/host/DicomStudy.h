#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <mutex>

class DicomDatabase;
class DicomImage;
class DicomSeries;

// One study of the database with the patient it belongs to. Owned by its database; valid for the
// database's lifetime. Text fields are empty when the files give none (`has...` tells absent
// from empty where the reports need it). All accessors are thread-safe: a field the first file
// lacked is filled by a later one under the database's lock, which every accessor takes.
class DicomStudy {
 public:
  DicomStudy(const DicomStudy&) = delete;
  DicomStudy& operator=(const DicomStudy&) = delete;

  // Patient name in display form ("DOE^JOHN" becomes "DOE JOHN").
  QString name() const { return locked(m_name); }
  // The Patient Name as the file that gave name() stores it (every component group), and the
  // Specific Character Set of its bytes.
  QByteArray patientNameBytes() const { return locked(m_patientNameBytes); }
  QString patientNameCharacterSet() const { return locked(m_patientNameCharacterSet); }
  QString patientID() const { return locked(m_patientID); }
  // Identity of the patient across studies: patient ID, name and birth date.
  QString patientUID() const;
  QDate dateOfBirth() const { return locked(m_dateOfBirth); }
  QString patientSex() const { return locked(m_patientSex); }

  // Fixed when the record is made.
  QString studyInstanceUID() const { return m_studyInstanceUID; }
  QString studyID() const { return locked(m_studyID); }
  // Study description.
  QString studyName() const { return locked(m_studyName); }
  // Study date and time; invalid without a study date.
  QDateTime date() const { return locked(m_date); }
  QString accessionNumber() const { return locked(m_accessionNumber); }
  QString referringPhysician() const { return locked(m_referringPhysician); }
  QString performingPhysician() const { return locked(m_performingPhysician); }
  QString institutionName() const { return locked(m_institutionName); }
  // Modalities of the study's series, joined with "\\" in first-seen order (SR and DOC last).
  QString modality() const;

  bool hasName() const { return !name().isEmpty(); }

  // Whether an import that stored files of this study was cut short (the program ended during
  // it, or it was cancelled) and has not been run to its end since: files may be missing.
  bool importIncomplete() const { return locked(m_importIncomplete); }
  // The files stored for this study that can no longer be read, each "path: why"
  // (DicomDatabase::unreadableFilesOfStudy): their images are not in it. `gone`, when given,
  // gets how many of them are no longer there as files (removed, or something else in their
  // place).
  QStringList unreadableFiles(qsizetype* gone = nullptr) const;

  // The series of the study, in the order they were first imported.
  QList<DicomSeries*> series() const;
  // Series whose SOP class is a structured report.
  QList<DicomSeries*> CorviaSRSeries() const;
  // The latest saved state (SavedStateOrder) of the last SR series with this number and
  // description, or null.
  DicomImage* SRImageWithSeriesID(int seriesID, const QString& seriesDescription) const;
  // Any one image of the study (first series, first image), or null.
  DicomImage* referenceImage() const;

  // Number of images of the study. Setting 0 drops the cached count; it is counted again.
  int numberOfImages() const;
  void setNumberOfImages(int count);

  // Writes the PDF file at `pdfPath` as a DICOM Encapsulated PDF of this study at `dicomPath`
  // (patient and study modules copied whole from an image of the study; series "Corvia PDF
  // Report", number 5002). Never replaces a file: when `dicomPath` is taken (a report of the same
  // name waiting in the incoming folder), the next free name beside it is used and returned in
  // `writtenPath`. False when the input is not a PDF or the write fails (logged).
  bool transformPdfAtPath(const QString& pdfPath, const QString& dicomPath,
                          QString* writtenPath = nullptr) const;

  DicomDatabase* database() const { return m_database; }

 private:
  friend class DicomDatabase;
  // The database hands its records the lock of its index.
  DicomStudy(DicomDatabase* db, std::recursive_mutex* lock) : m_database(db), m_indexLock(lock) {}
  template <typename T>
  T locked(const T& field) const {
    std::lock_guard lock(*m_indexLock);
    return field;
  }

  DicomDatabase* m_database;
  std::recursive_mutex* m_indexLock;
  QString m_name, m_patientID, m_patientSex, m_studyInstanceUID, m_studyID, m_studyName;
  QString m_accessionNumber, m_referringPhysician, m_performingPhysician, m_institutionName;
  QByteArray m_patientNameBytes;
  QString m_patientNameCharacterSet;
  QDate m_dateOfBirth;
  QDateTime m_date;
  QList<DicomSeries*> m_series;
  mutable int m_cachedImageCount = -1;
  bool m_importIncomplete = false;
};
