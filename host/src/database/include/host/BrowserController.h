#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include "host/DicomDatabase.h"

class DicomImage;

// The host's database browser: the non-visual side (the shared instance and its database). The
// program's database window shows it; plug-ins reach the main database through it.
// Main thread for the instance management; the database itself is thread-safe.
class BrowserController : public QObject {
  Q_OBJECT
 public:
  // The shared instance (currentBrowser), created on first use. Its database is the active local
  // database unless one was set.
  static BrowserController* currentBrowser();

  // The main database; null when the host has none open.
  DicomDatabase* database() const;
  // Makes `database` the main database and the active local database. Not owned.
  void setDatabase(DicomDatabase* database);

  // Imports files or folders into the main database (the program's File > Import). Returns the
  // images added; empty without a database. `report`, when given, receives what could not be
  // stored and why (DicomDatabase::addFilesAtPaths).
  QList<DicomImage*> addFilesToDatabase(const QStringList& paths,
                                        DicomImportReport* report = nullptr);

 signals:
  void databaseChanged(DicomDatabase* database);

 private:
  BrowserController() = default;
  QPointer<DicomDatabase> m_database;
};
