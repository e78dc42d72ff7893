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
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "host/CRVWindow.h"
#include "host/DCMViewSource.h"

class DCMPix;
class DCMView;
class DicomImage;
class DicomSeries;
class DicomStudy;
struct DicomImageIdentity;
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
  // instance number, then slice location, then path), read on several threads. Unreadable files
  // are logged and skipped. Returns null, with `error` set, when no image could be read, or when
  // the images together need more memory than pixelMemoryLimit() (reading stops there; nothing
  // is shown of a series that cannot be shown whole; `error` names its size). The window is not
  // yet shown.
  //
  // One series, one set of values: a viewer of files that another live viewer shows or reads
  // (the same files) reads nothing; it waits for that reading if it is under way, and its images
  // are its own (window, records, ROIs) over the same values, which its MPR, curved MPR and 3D
  // viewers use as their volume too. The values go with the last viewer (and the last window
  // derived from one) that uses them.
  static ViewerController* newViewerWithFiles(const QStringList& paths, QString* error = nullptr);
  // The most memory the values of one viewer's images may take (default half of the physical
  // memory; 0 sets the default again). A 16-bit image takes 2 bytes a pixel.
  static qint64 pixelMemoryLimit();
  static void setPixelMemoryLimit(qint64 bytes);
  // Opens a series of the database: its images' files, with the series' study as currentStudy
  // and each image's record as its DCMPix's imageObj.
  static ViewerController* newViewerForSeries(DicomSeries* series, QString* error = nullptr);
  // The same, shown at once: the images are read on other threads while the window shows how many
  // are read, with a Cancel button that closes it, and every window answers. When nothing can be
  // shown the window closes and `failed` is called with the reason (main thread). Until the
  // images are in (isEverythingLoaded) the viewer is not among the displayed viewers.
  static ViewerController* openSeriesInBackground(DicomSeries* series,
                                                  std::function<void(const QString&)> failed);
  // The same for files (newViewerWithFiles), the window titled `name` while it reads them.
  static ViewerController* openFilesInBackground(const QStringList& paths, const QString& name,
                                                 std::function<void(const QString&)> failed);

  ~ViewerController() override;

  // The viewers whose windows are shown and not closing, oldest first.
  static QList<ViewerController*> getDisplayed2DViewers();
  // The displayed viewer in front: the one activated last (HostApplication::orderedWindows);
  // null when none is displayed.
  static ViewerController* frontMostDisplayed2DViewer();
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
  // path (matched by absolute path; one look-up an image, however many there are).
  void setImageRecords(const QList<DicomImage*>& images, const QStringList& paths);

  QString studyInstanceUID() const;
  QString seriesInstanceUID() const;
  // False while a viewer opened in the background reads its images.
  bool isEverythingLoaded() const;
  // The files of the series that could not be read, each "<path>: <why>". When there are some,
  // the window says how many images of how many it shows ("11 of 12 images shown", a link in
  // its status bar that opens the list).
  QStringList unreadableFiles() const { return m_unreadable; }

  // The orientation of the series, from the normal of the shown image (of the first without
  // one shown): 0 or 1 sagittal (x dominant, positive or negative), 2 or 3 coronal (y), 4 or 5
  // axial (z); -1 for an image without orientation. Ties go to sagittal, then coronal.
  int orientationVector() const;

  // Tools, in step with the tool bar. The mouse tool is the image view's current tool (0 window
  // level and selection, else an ROI type); the ROI tool is the ROI type the view draws when
  // an ROI tool is chosen: the last one chosen (the length line at first).
  long ROIToolTag() const { return m_roiTool; }
  // Chooses the ROI tool `tool` (an ROI type) and makes it the mouse tool.
  void setROIToolTag(long tool);
  // Makes `tool` the mouse tool (an ROI type also becomes the ROI tool).
  void setToolTag(long tool);

  // A new ROI of `type` on the shown image (the viewer owns it; its view is the image view), in
  // no slice list yet: the caller puts it into the lists of `roiList`, without add notices. It
  // leaves every list when it is destroyed. Null for a viewer without images.
  ROI* newROI(long type);
  // Redraws the image view.
  void needsDisplayUpdate();

  // Adds `roi` to slice `index`, takes ownership and posts CorviaAddROINotification (object: the
  // image view; details "ROI": the ROI). Returns false (and deletes nothing) when the index is
  // outside the series.
  bool addROI(ROI* roi, int index) override;
  // Posts CorviaRemoveROINotification, takes the ROI out of every slice list and deletes it
  // (later, so callers iterating lists are safe).
  void deleteROI(ROI* roi) override;

  QMenu* pluginsMenu() const { return m_pluginsMenu; }

  // The viewers of the Viewers menu: each opens (or brings to the front) one window on this
  // viewer's series, which closes with this viewer; all of them use the viewer's images' values
  // as their volume. Null when the series cannot be shown so (no orientation, uneven spacing,
  // tilt; for the 3D viewer also no display or too little memory): `error` says why, and the
  // menu actions tell the user in an alert.
  MPRController* openMPRViewer(QString* error = nullptr);
  CPRController* openCPRViewer(QString* error = nullptr);
  VRController* openVRViewer(QString* error = nullptr);
  QMenu* viewersMenu() const { return m_viewersMenu; }

 signals:
  // A viewer opened in the background has its images (isEverythingLoaded).
  void imagesLoaded();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // A series read: its images in viewer order (as a volume's slices in their store when they
  // can be one), or why there can be no volume of them.
  struct LoadedSeries {
    std::vector<std::unique_ptr<DCMPix>> images;
    QString volumeError, error;
    std::vector<qsizetype> pathOfImage;  // image k's position in the paths read (-1: none)
    int files = 0;                       // the files given
    QStringList unreadable;              // those that could not be read, with why
    QStringList unreadableTold;          // the same, a folder's files of one reason said once
    // Those refused for what they hold or are, and why (without the path), in the same order:
    // not those the reading could not be done for (SeriesReader::refusedFiles).
    QStringList refused, refusedWhy;
  };
  // Reads the files (any thread); stops early once `cancelled` is set. `stored`, when given, is
  // what each file of a database series was stored as (SeriesReading.h): anything else is left
  // out as unreadable.
  static LoadedSeries readSeries(const QStringList& paths,
                                 const std::function<void(int)>& progress = {},
                                 const std::atomic<bool>* cancelled = nullptr,
                                 const std::vector<DicomImageIdentity>* stored = nullptr);
  explicit ViewerController(LoadedSeries loaded);
  ViewerController(const QStringList& paths, const QString& name,
                   std::function<void(const QString&)> failed,
                   std::vector<DicomImageIdentity> stored);
  // Takes the images read and builds the window around them.
  void install(LoadedSeries loaded);
  void finishLoading();
  // Image k gets record `images[positions[k]]`.
  void giveRecords(const QList<DicomImage*>& images, const std::vector<qsizetype>& positions);
  // A window of the Viewers menu (0 MPR, 1 curved MPR, 2 3D) as the menu opens it: what it needs
  // before it can open (the VTK module, for MPR its first planes) is made on a thread of long
  // work while every window answers; the window opens once it is (or the user is told why not).
  void openFromViewersMenu(int which);
  void finishOpening(int which);
  void buildInterface();
  void rebuildPluginsMenu();
  // The status bar's word on the files that could not be read, and its list.
  void tellUnreadableFiles(int files);

  std::vector<std::unique_ptr<DCMPix>> m_pix;
  QStringList m_unreadable, m_refused, m_refusedWhy;
  QStringList m_unreadableTold;  // as the user is told them (SeriesReader::problemsByFolder)
  QList<QList<ROI*>> m_roiList;
  DCMView* m_view = nullptr;
  DicomStudy* m_study = nullptr;
  QMenu* m_pluginsMenu = nullptr;
  QMenu* m_viewersMenu = nullptr;
  QActionGroup* m_tools = nullptr;
  long m_roiTool = 5;  // tLength
  bool m_closing = false;
  struct Derived;  // the viewers opened from this one, and the volume they share
  std::unique_ptr<Derived> m_derived;
  struct Loading;  // while the images are read in the background
  std::unique_ptr<Loading> m_loading;
  struct SharedSeries;  // the series' images as read, shared with the other viewers of its files
  std::shared_ptr<SharedSeries> m_series;
};
