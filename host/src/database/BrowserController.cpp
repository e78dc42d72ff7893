/*
 * Keeps one browser for the whole process. Its database is the one set on it, or the active local
 * database when it holds none; setting one also makes it the active local database. Imports go to
 * whichever database() yields.
 */
#include "host/BrowserController.h"

#include "host/DicomDatabase.h"

BrowserController* BrowserController::currentBrowser() {
  static BrowserController* instance = new BrowserController();
  return instance;
}

DicomDatabase* BrowserController::database() const {
  return m_database ? m_database.data() : DicomDatabase::activeLocalDatabase();
}

void BrowserController::setDatabase(DicomDatabase* database) {
  m_database = database;
  DicomDatabase::setActiveLocalDatabase(database);
  emit databaseChanged(database);
}

QList<DicomImage*> BrowserController::addFilesToDatabase(const QStringList& paths,
                                                         DicomImportReport* report) {
  DicomDatabase* db = database();
  // The report is cleared first, so a caller sees an empty one even when there is no database.
  if (report) *report = {};
  if (db == nullptr) return {};
  return db->addFilesAtPaths(paths, {}, report);
}

#include "host/moc_BrowserController.cpp"
