#pragma once
// What the database's files share (DicomDatabase.cpp: the folder, its lock and loading;
// DicomDatabaseRecords.cpp: the records and the queries; DicomDatabaseIndex.cpp: the index kept
// between runs and the files read at open; DicomDatabaseImport.cpp and DicomImportFile.cpp: the
// import; DicomImportMarks.cpp: the marks of imports cut short that a run again clears).

#include <QString>
#include <QStringList>
#include <vector>

#include "DicomIndexStore.h"
#include "host/DicomDatabase.h"
#include "host/DicomHeaderReader.h"
#include "host/DicomImageIdentity.h"

namespace dicomdatabase {

// DCMTK takes process-wide locks for every element it reads (its settings, its dictionary), so
// threads reading headers at once contend for them on every element. Measured on 10,000 files,
// two threads read them in 1.2 s of processor time (0.64 s wall), five in 1.7 s (0.48 s): each
// thread beyond the second cost far more work than it saved time, on a machine shared with the
// rest of the program.
inline constexpr int kHeaderReadingThreads = 2;

// Documents (reports, saved states, PDF) name their study's patient after its images do: the
// images of a study tell who its patient is.
bool isDocument(const QString& sopClassUID);

// Whether a file's patient is another one than the study's: a field differs only where both
// give it (a series may lack a birth date that another one has).
bool otherPatient(const DicomStudy& study, const DicomHeaderFields& h);

// Why a file of another patient is refused, for the study of that UID.
QString otherPatientReason(const QString& studyInstanceUID);

// Whether `path` lies inside the folder `dir` (by their absolute paths, links not resolved).
bool isInside(const QString& path, const QString& dir);

// What a file's place in the data folder (`relative` to it) says it was stored as: an import
// stores each file as <study UID>/<series UID>/<SOP instance UID>.dcm ("-2" and so on before
// ".dcm" where the name was taken). Nothing for a file placed otherwise (one indexed where it lay,
// a document the host added), whose place says nothing.
DicomImageIdentity storedAs(const QString& relative);

// Counts with their noun: "1 study", "2 studies".
QString counted(qsizetype n, const char* one, const char* many);

}  // namespace dicomdatabase

// A file of the data folder with the header read from it (or from its row in the index file).
struct DicomDatabase::FoundFile {
  QString path;  // absolute
  DicomHeaderFields header;
};

// The study and series of the file indexed before (files come by folder, so mostly from the
// same series): one indexing pass, lock held.
struct DicomDatabase::Hint {
  DicomStudy* study = nullptr;
  DicomSeries* series = nullptr;
};

// The files that wait to be read at open, and the thread that reads them.
struct DicomDatabase::Background {
  std::vector<DicomFolderFile> waiting;
  std::thread reader;
  std::atomic<bool> stop{false};
  bool started = false;
  bool reading = false;  // started, and not all applied yet
};

// What the records say of an instance an import is about to store (claimInstance).
struct DicomDatabase::Claim {
  DicomImage* existing = nullptr;  // the instance is in the database already
  QString existingPath;
  bool otherPatient = false;  // its study in the database is another patient's
  bool claimed = false;       // this import stores it (releaseClaim when done)
  // Claimed though the records hold it: the record whose file is gone, which the stored file
  // replaces (`existing` too).
  const DicomImage* lost = nullptr;
};
