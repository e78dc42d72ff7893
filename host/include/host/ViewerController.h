#pragma once
// A 2D viewer window: one series, its images (`pixList`, one DCMPix per frame, in slice order),
// the ROIs of every slice (`roiList`, index = slice), its image view, a toolbar of ROI tools, a
// Viewers menu that opens the MPR, curved MPR and 3D viewers of the series, and a Plugins menu
// listing the loaded plug-ins. It is the source of its image view (DCMViewSource). Main thread
// only.
//
// The window deletes itself when closed. Before it goes it leaves getDisplayed2DViewers and
// posts CorviaCloseViewerNotification; ROIs are children of the viewer and go with it, and so
// do the MPR, curved MPR and 3D viewers opened from it.

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "host/CRVWindow.h"
#include "host/DCMViewSource.h"

class DCMPix;
class DCMView;
class DicomImage;
class DicomSeries;
class DicomStudy;
class QActionGroup;
class QMenu;
class ROI;
class MPRController;
class CPRController;
class VRController;

class ViewerController : public CRVWindow, public DCMViewSource {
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
  QList<DCMPix*> pixList() const override;
  QList<QList<ROI*>>& roiList() override { return m_roiList; }
  // The ROIs of slice `index` (empty outside the series).
  QList<ROI*> roisOfSlice(int index) const override { return m_roiList.value(index); }
  int imageCount() const override { return static_cast<int>(m_pix.size()); }
  DCMPix* imageAt(int index) override;
  void setWLWW(double wl, double ww) override;

  // The database study and image records behind the series, when it was opened from the
  // database (not owned; the database keeps them). Null otherwise.
  DicomStudy* currentStudy() const override { return m_study; }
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
  bool addROI(ROI* roi, int index) override;
  // Posts CorviaRemoveROINotification, takes the ROI out of every slice list and deletes it
  // (later, so callers iterating lists are safe).
  void deleteROI(ROI* roi) override;

  QMenu* pluginsMenu() const { return m_pluginsMenu; }

  // The viewers of the Viewers menu: each opens (or brings to the front) one window on this
  // viewer's series, which closes with this viewer. Null when the series cannot be shown so
  // (no orientation, uneven spacing, tilt, over 1 GiB; for the 3D viewer also no display):
  // `error` says why, and the menu actions tell the user in an alert.
  MPRController* openMPRViewer(QString* error = nullptr);
  CPRController* openCPRViewer(QString* error = nullptr);
  VRController* openVRViewer(QString* error = nullptr);
  QMenu* viewersMenu() const { return m_viewersMenu; }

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
  QMenu* m_viewersMenu = nullptr;
  QActionGroup* m_tools = nullptr;
  bool m_closing = false;
  struct Derived;  // the viewers opened from this one, and the volume they share
  std::unique_ptr<Derived> m_derived;
};
