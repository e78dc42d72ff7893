/*
 * Loads image files into a viewer window and keeps a process-wide list of every open viewer.
 * newViewerWithFiles loads each frame of each path and gives up once the running memory estimate
 * passes the shared limit. It then sorts the frames and hands them to the constructor, which
 * builds the view, tools and menus and posts the loaded notification later, from the event loop.
 * newViewerForSeries wraps that and sets the study and image records before the queued
 * notification runs. ROIs live in one list per frame, and addROI, deleteROI and the destroyed
 * handler keep those lists, the view and observers in step.
 */
#include "host/ViewerController.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>
#include <atomic>

#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "host/DCMPix.h"
#include "host/DCMView.h"
#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/HostApplication.h"
#include "host/NotificationCenter.h"
#include "host/PluginFilter.h"
#include "host/PluginManager.h"
#include "host/ROI.h"

namespace {
// A function-local static, so it exists on first use whatever the static initialisation order;
// constructors append to it and destructors remove from it.
QList<ViewerController*>& registry() {
  static QList<ViewerController*> viewers;
  return viewers;
}
const QString kPreferMM = QStringLiteral("ROIPreferMM");
// The default is 4 << 30 = 4294967296 bytes (4 GiB); being atomic, it can be read and set from
// different threads without a data race.
std::atomic<qint64> g_pixelMemoryLimit{qint64(4) << 30};

// What a loaded image holds: its float values, and its colour picture when it has one.
qint64 memoryOf(const DCMPix& pix) {
  // For example, a 512 x 512 grey image counts 1048576 bytes and a 512 x 512 colour one counts
  // 1835008.
  return qint64(pix.width()) * pix.height() * (pix.isRGB() ? 4 + 3 : 4);
}
}  // namespace

qint64 ViewerController::pixelMemoryLimit() {
  return g_pixelMemoryLimit.load();
}

void ViewerController::setPixelMemoryLimit(qint64 bytes) {
  g_pixelMemoryLimit.store(bytes);
}

// Files that fail to load are skipped and logged, and the error text is written only when nullptr
// is returned.
ViewerController* ViewerController::newViewerWithFiles(const QStringList& paths, QString* error) {
  std::vector<std::unique_ptr<DCMPix>> all;
  QStringList problems;
  qint64 held = 0;
  const qint64 limit = pixelMemoryLimit();
  for (const QString& path : paths) {
    QString why;
    auto frames = DCMPix::loadFile(path, &why);
    if (frames.empty()) {
      n2::logLine(QStringLiteral("***** image skipped: ") + why);
      problems << why;
      continue;
    }
    for (auto& f : frames) {
      held += memoryOf(*f);
      all.push_back(std::move(f));
    }
    // Checked after each file, so loading stops at the first file that crosses the limit; frames
    // already loaded are freed with `all`. The message rounds down to MiB, so 4.5 GiB prints as
    // 4608.
    if (held > limit) {
      const QString tooMuch =
          QStringLiteral(
              "The series needs more than %1 MiB of memory, more than a viewer may "
              "take (%2 MiB); it is not opened.")
              .arg(QString::number(held >> 20), QString::number(limit >> 20));
      n2::logLine(QStringLiteral("***** ") + tooMuch);
      if (error) *error = tooMuch;
      return nullptr;
    }
  }
  // Once any file loads, the failures of the others are only logged.
  if (all.empty()) {
    if (error)
      *error =
          problems.isEmpty() ? QStringLiteral("no files given") : problems.join(QLatin1Char('\n'));
    return nullptr;
  }
  // Order is by instance number, then slice location, then source path, then frame number; the
  // sort is stable, so fully equal keys keep their load order.
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
    if (a->instanceNumber() != b->instanceNumber())
      return a->instanceNumber() < b->instanceNumber();
    if (a->sliceLocation() != b->sliceLocation()) return a->sliceLocation() < b->sliceLocation();
    if (a->srcFile() != b->srcFile()) return a->srcFile() < b->srcFile();
    return a->frameNo() < b->frameNo();
  });
  return new ViewerController(std::move(all));
}

ViewerController* ViewerController::newViewerForSeries(DicomSeries* series, QString* error) {
  if (!series) {
    if (error) *error = QStringLiteral("no series");
    return nullptr;
  }
  const QList<DicomImage*> images = series->images();
  QStringList paths;
  for (DicomImage* image : images) paths << image->completePathResolved();
  ViewerController* viewer = newViewerWithFiles(paths, error);
  if (!viewer) return nullptr;
  // These run before the queued loaded notification fires, so its observers already see the study
  // and records.
  viewer->setCurrentStudy(series->study());
  viewer->setImageRecords(images, paths);
  return viewer;
}

// Takes ownership of the frames; buildInterface reads the first one, so the list must not be
// empty, which newViewerWithFiles ensures.
ViewerController::ViewerController(std::vector<std::unique_ptr<DCMPix>> pix)
    : m_pix(std::move(pix)) {
  // Closing the window deletes the viewer, which removes it from the registry in the destructor.
  setAttribute(Qt::WA_DeleteOnClose);
  // One empty ROI list per frame, so an ROI list index is the same as a frame index.
  for (size_t i = 0; i < m_pix.size(); ++i) m_roiList.append(QList<ROI*>());
  registry().append(this);
  buildInterface();
  // Announced from the event loop, once the opener has set the study and image records, as a
  // viewer that loads its images in the background would.
  QMetaObject::invokeMethod(
      this,
      [this] {
        NotificationCenter::defaultCenter().postNotification(
            CorviaViewerControllerDidLoadImagesNotification, this);
      },
      Qt::QueuedConnection);
}

ViewerController::~ViewerController() {
  registry().removeAll(this);
  // The view goes first so it never paints a dead ROI; the ROIs go before the images they
  // measure, so observers of their destruction still find a valid image.
  delete m_view;
  m_view = nullptr;
  // addROI makes the viewer the parent of each ROI, so these are its ROIs; their destroyed
  // handlers still run but skip the view, which is already null.
  qDeleteAll(findChildren<ROI*>(Qt::FindDirectChildrenOnly));
  m_roiList.clear();
}

QList<ViewerController*> ViewerController::getDisplayed2DViewers() {
  QList<ViewerController*> shown;
  // Viewers that are closing or hidden are left out.
  for (ViewerController* v : registry())
    if (!v->m_closing && v->isVisible()) shown.append(v);
  return shown;
}

QList<ViewerController*> ViewerController::allViewers() {
  return registry();
}

QList<DCMPix*> ViewerController::pixList() const {
  QList<DCMPix*> list;
  list.reserve(static_cast<qsizetype>(m_pix.size()));
  for (const auto& p : m_pix) list.append(p.get());
  return list;
}

// Every frame whose source file matches a record's absolute path gets that record, so all frames
// of a multi-frame file share it; entries past the shorter list are ignored.
void ViewerController::setImageRecords(const QList<DicomImage*>& images, const QStringList& paths) {
  for (qsizetype i = 0; i < images.size() && i < paths.size(); ++i) {
    const QString abs = QFileInfo(paths[i]).absoluteFilePath();
    for (auto& p : m_pix)
      if (p->srcFile() == abs) p->setImageObj(images[i]);
  }
}

// Read from the first frame after sorting; empty when there are no frames.
QString ViewerController::studyInstanceUID() const {
  return m_pix.empty() ? QString() : m_pix.front()->studyInstanceUID();
}

QString ViewerController::seriesInstanceUID() const {
  return m_pix.empty() ? QString() : m_pix.front()->seriesInstanceUID();
}

// Returns false for a null ROI or an index outside the frame range; on success the viewer becomes
// the ROI's parent.
bool ViewerController::addROI(ROI* roi, int index) {
  if (!roi || index < 0 || index >= m_roiList.size()) return false;
  roi->setParent(this);
  const bool listed = std::any_of(m_roiList.begin(), m_roiList.end(),
                                  [roi](const QList<ROI*>& list) { return list.contains(roi); });
  // The destroyed handler is connected only the first time an ROI is listed, so adding it to a
  // second slice does not connect it twice.
  if (!listed) {
    // A plug-in may delete an ROI itself: never keep a dangling pointer in the slice lists.
    connect(roi, &QObject::destroyed, this, [this, roi] {
      for (auto& list : m_roiList) list.removeAll(roi);
      if (m_view) m_view->forgetROI(roi);
    });
  }
  roi->setCurView(m_view);
  m_roiList[index].append(roi);
  if (m_view) m_view->update();
  // The notification's object is the view, not the viewer, and the ROI is passed under the "ROI"
  // key.
  NotificationCenter::defaultCenter().postNotification(
      CorviaAddROINotification, m_view,
      {{QStringLiteral("ROI"), QVariant::fromValue<QObject*>(roi)}});
  return true;
}

void ViewerController::deleteROI(ROI* roi) {
  if (!roi) return;
  // Posted before the ROI leaves the lists, so observers still find it where it was.
  NotificationCenter::defaultCenter().postNotification(CorviaRemoveROINotification, roi);
  for (auto& list : m_roiList) list.removeAll(roi);
  if (m_view) m_view->forgetROI(roi);
  // Deletion waits for the event loop; when it happens, the destroyed handler's removals find
  // nothing left to remove.
  roi->deleteLater();
  if (m_view) m_view->update();
}

void ViewerController::closeEvent(QCloseEvent* event) {
  // Guards against posting the close notification twice if a second close event arrives.
  if (!m_closing) {
    m_closing = true;  // no longer a displayed viewer for the observers below
    NotificationCenter::defaultCenter().postNotification(CorviaCloseViewerNotification, this);
  }
  event->accept();
}

void ViewerController::buildInterface() {
  m_view = new DCMView(this, this);
  setCentralWidget(m_view);
  connect(m_view, &DCMView::statusText, statusBar(),
          [this](const QString& t) { statusBar()->showMessage(t); });

  const DCMPix* first = m_pix.front().get();
  // Carets become spaces, so "A^B" reads "A B"; with no name and no description the file name is
  // used.
  QString title = first->patientName().replace(QLatin1Char('^'), QLatin1Char(' ')).trimmed();
  if (!first->seriesDescription().isEmpty())
    title += (title.isEmpty() ? QString() : QStringLiteral(" — ")) + first->seriesDescription();
  setWindowTitle(title.isEmpty() ? QFileInfo(first->srcFile()).fileName() : title);

  // Tools.
  QToolBar* toolbar = addToolBar(tr("Tools"));
  toolbar->setObjectName(QStringLiteral("ROITools"));
  m_tools = new QActionGroup(this);
  // Tool 0 is window level and selection and starts checked; the action group is exclusive, so one
  // tool is checked at a time.
  const struct {
    long tool;
    QString title;
    QString key;
  } tools[] = {{0, tr("WL/Select"), QStringLiteral("W")},
               {tLength, tr("Length"), QStringLiteral("L")},
               {tOPolygon, tr("Open Polygon"), QStringLiteral("O")},
               {tCPolygon, tr("Closed Polygon"), QStringLiteral("C")},
               {t2DPoint, tr("Point"), QStringLiteral("P")},
               {tText, tr("Text"), QStringLiteral("T")}};
  for (const auto& t : tools) {
    QAction* a = toolbar->addAction(t.title);
    a->setCheckable(true);
    a->setData(QVariant::fromValue<qlonglong>(t.tool));
    a->setChecked(t.tool == 0);
    a->setShortcut(QKeySequence(t.key));
    a->setToolTip(QStringLiteral("%1 (%2)").arg(t.title, t.key));
    m_tools->addAction(a);
  }
  connect(m_tools, &QActionGroup::triggered, this,
          [this](QAction* a) { m_view->setCurrentTool(a->data().toLongLong()); });

  // View menu.
  QMenu* view = menuBar()->addMenu(tr("&View"));
  view->addAction(tr("Fit to Window"), m_view, &DCMView::scaleToFit);
  view->addAction(tr("Default Window Level"), this, [this] {
    // Restores the current image's saved window level and width; does nothing when no image is
    // shown.
    if (DCMPix* p = m_view->curDCM()) m_view->setWLWW(p->savedWL(), p->savedWW());
  });
  view->addSeparator();
  QAction* mm = view->addAction(tr("Lengths in Millimetres"));
  mm->setCheckable(true);
  mm->setChecked(n2::UserDefaults::standard().boolForKey(kPreferMM));
  connect(mm, &QAction::toggled, this,
          [](bool on) { n2::UserDefaults::standard().setValue(kPreferMM, on); });
  // Keeps the check mark in step when the setting changes elsewhere; the blocker stops the update
  // from writing the value back through toggled.
  connect(&n2::UserDefaults::standard(), &n2::UserDefaults::valueChanged, this,
          [this, mm](const QString& key) {
            if (key != kPreferMM) return;
            const QSignalBlocker block(mm);
            mm->setChecked(n2::UserDefaults::standard().boolForKey(kPreferMM));
            m_view->update();
          });
  QAction* dark = view->addAction(tr("Dark Appearance"));
  dark->setCheckable(true);
  // Read once when the menu is built.
  dark->setChecked(gDarkAppearance);
  connect(dark, &QAction::toggled, this, [](bool on) { HostApplication::setDarkAppearance(on); });
  view->addSeparator();
  view->addAction(tr("Close Viewer"), QKeySequence::Close, this, &QWidget::close);

  m_pluginsMenu = menuBar()->addMenu(tr("&Plugins"));
  rebuildPluginsMenu();
  connect(&PluginManager::shared(), &PluginManager::pluginsChanged, this,
          &ViewerController::rebuildPluginsMenu);

  resize(760, 820);
  m_view->setFocus();
}

// A plug-in with one menu title gets one entry at top level; one with several gets a submenu named
// after it holding one entry per title.
void ViewerController::rebuildPluginsMenu() {
  m_pluginsMenu->clear();
  const auto& plugins = PluginManager::shared().plugins();
  if (plugins.empty()) {
    m_pluginsMenu->addAction(tr("No Plug-ins"))->setEnabled(false);
    return;
  }
  for (const auto& p : plugins) {
    const QString name = p->name;
    const QStringList titles = p->menuTitles.isEmpty() ? QStringList{name} : p->menuTitles;
    QMenu* target = m_pluginsMenu;
    if (titles.size() > 1) target = m_pluginsMenu->addMenu(name);
    for (const QString& title : titles) {
      target->addAction(title, this, [this, name, title] {
        // Look the plug-in up again: the menu may outlive an unload.
        if (const LoadedPlugin* lp = PluginManager::shared().pluginNamed(name))
          PluginManager::shared().runPlugin(*lp, title, this);
      });
    }
  }
}
