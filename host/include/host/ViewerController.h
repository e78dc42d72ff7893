#pragma once
// A 2D viewer window: one series, its images (`pixList`, one DCMPix per frame, in slice order),
// the ROIs of every slice (`roiList`, index = slice), its image view, a toolbar of ROI tools and
// a Plugins menu listing the loaded plug-ins. Main thread only.
//
// The window deletes itself when closed. Before it goes it leaves getDisplayed2DViewers and
// posts CorviaCloseViewerNotification; ROIs are children of the viewer and go with it.

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class DCMPix;
class DCMView;
class DicomImage;
class DicomSeries;
class DicomStudy;
class QActionGroup;
class QMenu;
class ROI;

class ViewerController : public QMainWindow {
  Q_OBJECT
 public:
  // Opens the DICOM files at `paths` as one series (every frame of every readable file, sorted by
  // instance number, then slice location, then path). Unreadable files are logged and skipped.
  // Returns null, with `error` set, when no image could be read, or when the images together
  // need more memory than pixelMemoryLimit() (loading stops there; nothing is shown of a series
  // that cannot be shown whole). The window is not yet shown.
  static ViewerController* newViewerWithFiles(const QStringList& paths, QString* error = nullptr);
  // The most memory the decoded images of one viewer may take (default 4 GiB).
  static qint64 pixelMemoryLimit();
  static void setPixelMemoryLimit(qint64 bytes);
  // Opens a series of the database: its images' files, with the series' study as currentStudy
  // and each image's record as its DCMPix's imageObj.
  static ViewerController* newViewerForSeries(DicomSeries* series, QString* error = nullptr);

  ~ViewerController() override;

  // The viewers whose windows are shown and not closing, oldest first.
  static QList<ViewerController*> getDisplayed2DViewers();
  // Every live viewer, shown or not.
  static QList<ViewerController*> allViewers();

  DCMView* imageView() const { return m_view; }
  QList<DCMPix*> pixList() const;
  QList<QList<ROI*>>& roiList() { return m_roiList; }
  // The ROIs of slice `index` (empty outside the series).
  QList<ROI*> roisOfSlice(int index) const { return m_roiList.value(index); }

  // The database study and image records behind the series, when it was opened from the
  // database (not owned; the database keeps them). Null otherwise.
  DicomStudy* currentStudy() const { return m_study; }
  void setCurrentStudy(DicomStudy* study) { m_study = study; }
  // Gives each image its record: `images[i]` belongs to the file of pixList()[k] with the same
  // path (matched by absolute path).
  void setImageRecords(const QList<DicomImage*>& images, const QStringList& paths);

  QString studyInstanceUID() const;
  QString seriesInstanceUID() const;
  bool isEverythingLoaded() const { return true; }

  // Adds `roi` to slice `index`, takes ownership and posts CorviaAddROINotification (object: the
  // image view; details "ROI": the ROI). Returns false (and deletes nothing) when the index is
  // outside the series.
  bool addROI(ROI* roi, int index);
  // Posts CorviaRemoveROINotification, takes the ROI out of every slice list and deletes it
  // (later, so callers iterating lists are safe).
  void deleteROI(ROI* roi);

  QMenu* pluginsMenu() const { return m_pluginsMenu; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  ViewerController(std::vector<std::unique_ptr<DCMPix>> pix);
  void buildInterface();
  void rebuildPluginsMenu();

  std::vector<std::unique_ptr<DCMPix>> m_pix;
  QList<QList<ROI*>> m_roiList;
  DCMView* m_view = nullptr;
  DicomStudy* m_study = nullptr;
  QMenu* m_pluginsMenu = nullptr;
  QActionGroup* m_tools = nullptr;
  bool m_closing = false;
};
