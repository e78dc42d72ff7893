#pragma once
// The program's database window: the studies of the main database with their series, File >
// Import for a folder of DICOM files, and viewers opened by double-click. It follows the
// database: every burst of changes (imports, the incoming folder, files read after start) is
// shown at the next turn of the event loop, the current row kept.

#include <QMainWindow>

class DicomDatabase;
class DicomImage;
class DicomSeries;
class DicomStudy;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class ViewerController;

class DatabaseWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit DatabaseWindow(DicomDatabase* database, QWidget* parent = nullptr);

  // Imports folders or files and returns the images added.
  QList<DicomImage*> importPaths(const QStringList& paths);
  // Opens and shows a viewer on `series`; on failure the user is told why. Null on failure.
  ViewerController* openViewer(DicomSeries* series);
  // The first series of `study` that holds images a viewer can show (not SR, not PDF).
  static DicomSeries* firstImageSeries(DicomStudy* study);
  // The series to show after importing `paths`: of the first study this import added images
  // to, else (everything was in the database already) of the first study the paths hold,
  // taken in order. Null when neither has a series a viewer can show.
  DicomSeries* seriesToShowAfterImport(const QStringList& paths,
                                       const QList<DicomImage*>& added) const;

  QTreeWidget* tree() const { return m_tree; }

 public slots:
  void refresh();
  void importFolder();

 private:
  void openItem(QTreeWidgetItem* item);

  DicomDatabase* m_database;
  QTreeWidget* m_tree;
  QTimer* m_refreshTimer;
};
