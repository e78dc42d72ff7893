#pragma once
// Shared fixtures of the framework's tests and benchmark: a private home for the process
// (XDG data folder, user defaults, main and plug-in bundles), small DICOM studies made on the
// spot, and the poppler and qpdf command-line tools to look into written PDFs.

#include <QString>
#include <QStringList>
#include <functional>

#include "foundation/Bundle.h"

class DicomDatabase;
class DicomStudy;
class QObject;

namespace reporttest {

// Call first in main, before the application object: points the XDG folders, user defaults and
// bundles at a temporary folder that is removed at exit, and sets the headless environment.
void setUpProcess();
// The temporary folder of the process.
QString processFolder();
// The plug-in bundle the framework copy under test sees (corviaPluginBundle()). Its "en" and
// "fr" tables hold a few report texts.
QString pluginBundlePath();
void writeStringsFile(const QString& language, const QString& content);

struct StudyFields {
  QString patientName = QStringLiteral("Doe^Jane");
  QString patientID = QStringLiteral("P-001");
  QString birthDate = QStringLiteral("19600214");
  QString studyDate = QStringLiteral("20240305");
  QString studyTime = QStringLiteral("101500");
};
// Writes one small secondary-capture image of a new study into `folder`; returns its path.
QString writeStudyImage(const QString& folder, const StudyFields& fields);
// Opens a database in a new folder, imports one image of a study with `fields`, makes it the
// active database and returns the study (owned by *database).
DicomStudy* makeStudy(const StudyFields& fields, DicomDatabase** database);

// Runs a program and returns its standard output (empty on failure; *exitCode when given).
QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr);
int pdfPageCount(const QString& path);
QString pdfPageText(const QString& path, int page);  // 1-based
bool qpdfCheck(const QString& path, QString* output = nullptr);

// Spins the event loop until `done` holds or `timeoutMs` passes; returns `done()`.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 30000);

}  // namespace reporttest
