#include "host/ViewerController.h"

#include <sys/stat.h>

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

#include "HostModules.h"
#include "HostWorkers.h"
#include "PixelStore.h"
#include "ROILists.h"
#include "SeriesReading.h"
#include "SeriesVolume.h"
#include "ViewerTools.h"
#include "VolumeReslicer.h"
#include "foundation/Alerts.h"
#include "foundation/Bundle.h"

#include "foundation/Log.h"
#include "foundation/StringEscaping.h"
#include "foundation/StringExtensions.h"
#include "foundation/UserDefaults.h"
#include "host/CPRController.h"
#include "host/DCMPix.h"
#include "host/DCMView.h"
#include "host/DicomDatabase.h"
#include "host/DicomHeaderReader.h"
#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/HostApplication.h"
#include "host/MPRController.h"
#include "host/NotificationCenter.h"
#include "host/PluginFilter.h"
#include "host/PluginManager.h"
#include "host/ROI.h"
#include "host/ScreenPlacement.h"
#include "host/VRController.h"

namespace {
QList<ViewerController*>& registry() {
  static QList<ViewerController*> viewers;
  return viewers;
}
const QString kPreferMM = QStringLiteral("ROIPreferMM");
// How often a viewer reading its series shows how far it got (and looks whether it is done).
constexpr int kProgressIntervalMs = 50;
// How often a viewer looks whether a window of its Viewers menu is prepared.
constexpr int kOpeningCheckMs = 15;

// A file as a shared series knows it: its path and what the file system says of its content, so
// that files written anew under the same names are another series. The change time as well (as
// the database's index has it): a file rewritten in place with its size and modification time
// put back changes it, and no program can set it back.
struct FileStamp {
  QString path;
  quint64 inode = 0;
  qint64 size = -1, modifiedNs = 0, changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamps of `paths`, in the order of their paths.
std::vector<FileStamp> stampsOf(const QStringList& paths) {
  std::vector<FileStamp> stamps;
  stamps.reserve(size_t(paths.size()));
  for (const QString& path : paths) {
    FileStamp stamp{path};
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
      stamp.inode = st.st_ino;
      stamp.size = st.st_size;
      stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
      stamp.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    }
    stamps.push_back(std::move(stamp));
  }
  std::sort(stamps.begin(), stamps.end(),
            [](const FileStamp& a, const FileStamp& b) { return a.path < b.path; });
  return stamps;
}

// The files of a series' images, then those stored for it that can no longer be read: the
// viewer reads them too, and so tells them among its files ("n of m images shown", with why).
// With each, what it was stored as: a file that holds another image now is left out, told.
struct SeriesFiles {
  QStringList paths;
  std::vector<DicomImageIdentity> stored;
};
SeriesFiles filesOfSeries(const DicomSeries* series, const QList<DicomImage*>& images) {
  const DicomStudy* study = series->study();
  DicomImageIdentity ofSeries;
  ofSeries.patientID = study ? study->patientID() : QString();
  ofSeries.studyInstanceUID = study ? study->studyInstanceUID() : QString();
  ofSeries.seriesInstanceUID = series->seriesInstanceUID();
  SeriesFiles files;
  files.paths.reserve(images.size());
  for (DicomImage* image : images) {
    files.paths << image->completePathResolved();
    files.stored.push_back(image->identity());
  }
  for (const QString& path : series->unreadableFilePaths()) {
    files.paths << path;
    files.stored.push_back(ofSeries);
  }
  return files;
}

// Tells the database of `study` which of its stored files a viewer refused for what they hold or
// are (`files`, with why in `why`), so that its list counts what the viewers find. Files the
// reading could not be done for say nothing of themselves and are not among them.
struct RefusedFiles {
  const QStringList &files, &why;
};
void tellDatabase(const DicomStudy* study, const RefusedFiles& told) {
  DicomDatabase* database = study ? study->database() : nullptr;
  if (!database || told.files.isEmpty()) return;
  database->noteFilesFoundUnreadable(told.files, told.why);
}

}  // namespace

qint64 ViewerController::pixelMemoryLimit() {
  return PixelStore::memoryLimit();
}

void ViewerController::setPixelMemoryLimit(qint64 bytes) {
  PixelStore::setMemoryLimit(bytes);
}

struct ViewerController::Derived {
  // The series as one volume, made when the first derived viewer opens (its computed images take
  // the window shown then) and kept while one is open. Its voxels are the images' own values:
  // they were put in slice order as they were read. `volumeError` says why there can be none.
  std::weak_ptr<const SeriesVolume> volume;
  QString volumeError;
  QPointer<MPRController> mpr;
  QPointer<CPRController> cpr;
  QPointer<VRController> vr;

  // The windows of the Viewers menu on their way (openFromViewersMenu): what each needs before
  // it can open, made on a thread of long work.
  struct Opening {
    std::shared_ptr<hostworkers::LongWork> work;
    std::shared_ptr<const SeriesVolume> volume;
    std::shared_ptr<MPRController::Preparation> mpr;  // written by the work
    QString error;                                    // written by the work
  };
  std::array<std::shared_ptr<Opening>, 3> openings;
  QTimer openingCheck;
  bool openingCheckConnected = false;

  ~Derived() {
    for (auto& o : openings)
      if (o) o->work->cancel();
  }

  void closeAll() {
    // Closed now and deleted at once, so none outlives the viewer whose series it shows.
    for (QPointer<CRVWindow> w :
         {QPointer<CRVWindow>(mpr), QPointer<CRVWindow>(cpr), QPointer<CRVWindow>(vr)}) {
      if (!w) continue;
      w->close();
      delete w.data();
    }
  }
};

// The images of one series (its files) as read, for every viewer of those files: each viewer gets
// copies of them (its own window, records and ROIs) over the same values, in the same store, so
// that the series is in memory once, and so is its volume. Read once, on a thread of long work or
// on the caller's; kept while a viewer (or one waiting for it) holds it, and found by its files
// meanwhile (main thread). A series with colour images, whose values are each image's own (a copy
// would hold them twice), goes to one viewer: the images read are given to the first that takes
// them, and any other reads its own.
struct ViewerController::SharedSeries {
  std::vector<FileStamp> files;  // the files read
  // What each was stored as, in the order of `files` (a database series; else empty).
  std::vector<DicomImageIdentity> stored;
  // What the reading thread writes, read once it has finished.
  struct Reading {
    std::atomic<int> done{0};
    LoadedSeries result;
  };
  std::shared_ptr<Reading> reading;
  std::shared_ptr<hostworkers::LongWork> work;
  bool read = false;  // `loaded` holds what was read
  LoadedSeries loaded;
  bool shareable = true;  // every image read has its values in a store
  bool given = false;     // the images of a series that is not shareable went to a viewer

  // The reading stops after the file it reads once no viewer waits for it.
  ~SharedSeries() {
    if (!work) return;
    work->cancel();
    work->waitForFinished();
  }

  static QList<std::weak_ptr<SharedSeries>>& known() {
    static QList<std::weak_ptr<SharedSeries>> all;
    return all;
  }
  // The series of `paths` (stored as `stored`, for a database series) that a live viewer shows or
  // reads (not one whose reading failed), else a new one, unread.
  static std::shared_ptr<SharedSeries> forFiles(const QStringList& paths,
                                                const std::vector<DicomImageIdentity>& of = {}) {
    std::vector<FileStamp> files = stampsOf(paths);
    std::vector<DicomImageIdentity> stored;
    if (!of.empty()) {
      QHash<QString, qsizetype> at;
      for (qsizetype i = 0; i < paths.size(); ++i) at.insert(paths[i], i);
      for (const FileStamp& f : files) stored.push_back(of[size_t(at.value(f.path))]);
    }
    QList<std::weak_ptr<SharedSeries>>& all = known();
    all.removeIf([](const std::weak_ptr<SharedSeries>& s) { return s.expired(); });
    for (const std::weak_ptr<SharedSeries>& known : all) {
      std::shared_ptr<SharedSeries> s = known.lock();
      if (s && s->files == files && s->stored == stored &&
          !(s->read && (s->loaded.images.empty() || !s->shareable)))
        return s;
    }
    auto s = std::make_shared<SharedSeries>();
    s->files = std::move(files);
    s->stored = std::move(stored);
    all.append(s);
    return s;
  }
  // Reads `paths` on a thread of long work, unless read or reading.
  void startReading(const QStringList& paths, const std::vector<DicomImageIdentity>& of = {}) {
    if (read || work) return;
    reading = std::make_shared<Reading>();
    work =
        hostworkers::LongWork::start([state = reading, paths, of](const hostworkers::LongWork& w) {
          state->result = readSeries(
              paths, [&state](int n) { state->done.store(n); }, &w.cancelFlag(),
              of.empty() ? nullptr : &of);
        });
  }
  bool isRead() const { return read || (work && work->isFinished()); }
  // Takes what was read: waits for the reading under way, or reads `paths` (stored as `of`) on
  // this thread.
  void finish(const QStringList& paths, const std::vector<DicomImageIdentity>& of = {}) {
    if (read) return;
    if (work) {
      work->waitForFinished();
      loaded = std::move(reading->result);
      reading.reset();
      work.reset();
    } else {
      loaded = readSeries(paths, {}, nullptr, of.empty() ? nullptr : &of);
    }
    read = true;
    for (const std::unique_ptr<DCMPix>& pix : loaded.images)
      shareable = shareable && SeriesReader::valuesInStore(*pix);
  }
  // Whether a viewer can have images of it (once read): false once a series that is not
  // shareable has given its own.
  bool canGive() const { return shareable || !given; }
  // A viewer's images (once read): copies over the same values (the images themselves, once, of
  // a series that is not shareable), and where each one's file is in `paths`.
  LoadedSeries give(const QStringList& paths) {
    if (!shareable) {
      given = true;
      LoadedSeries own = std::move(loaded);
      loaded = LoadedSeries();
      QStringList imageFiles;
      for (const std::unique_ptr<DCMPix>& pix : own.images) imageFiles << pix->srcFile();
      own.pathOfImage = positionsOfFiles(imageFiles, paths);
      return own;
    }
    LoadedSeries copy;
    copy.error = loaded.error;
    copy.volumeError = loaded.volumeError;
    copy.files = loaded.files;
    copy.unreadable = loaded.unreadable;  // every viewer of the series tells what it lacks
    copy.refused = loaded.refused;
    copy.refusedWhy = loaded.refusedWhy;
    copy.unreadableTold = loaded.unreadableTold;
    copy.images.reserve(loaded.images.size());
    QStringList imageFiles;
    imageFiles.reserve(qsizetype(loaded.images.size()));
    for (const std::unique_ptr<DCMPix>& pix : loaded.images) {
      // DCMPix's copy shares the values of its store; these images are never shown, so they hold
      // no copy of them as floats either.
      copy.images.push_back(std::make_unique<DCMPix>(*pix));
      imageFiles << pix->srcFile();
    }
    copy.pathOfImage = positionsOfFiles(imageFiles, paths);
    return copy;
  }
};

// A viewer that reads its series on a thread of long work (or waits for another viewer's reading
// of the same files), showing how far it got.
struct ViewerController::Loading {
  int total = 0;
  std::shared_ptr<SharedSeries> series;  // null once the viewer closes
  QStringList paths;
  std::vector<DicomImageIdentity> stored;  // what they were stored as (a database series)
  QList<DicomImage*> records;
  std::function<void(const QString&)> failed;
  QLabel* label = nullptr;
  QProgressBar* bar = nullptr;
  QTimer timer;
  int done() const {
    if (!series) return 0;
    if (series->read) return total;
    return series->reading ? series->reading->done.load() : 0;
  }
};

ViewerController::LoadedSeries ViewerController::readSeries(
    const QStringList& paths, const std::function<void(int)>& progress,
    const std::atomic<bool>* cancelled, const std::vector<DicomImageIdentity>* stored) {
  LoadedSeries loaded;
  loaded.files = int(paths.size());
  SeriesReader reader(int(paths.size()));
  reader.readFiles(paths, progress, cancelled, SeriesReader::kReadingThreads,
                   stored ? *stored : std::vector<DicomImageIdentity>());
  if (reader.tooLarge()) {
    loaded.error = reader.tooLargeMessage();
    n2::logLine(QStringLiteral("***** ") + loaded.error);
    return loaded;
  }
  if (cancelled && cancelled->load()) return loaded;
  reader.finish();
  loaded.images = reader.takeImages();
  loaded.unreadable = reader.problems();
  loaded.unreadableTold = reader.problemsByFolder();
  for (const SeriesReader::Problem& refused : reader.refusedFiles()) {
    loaded.refused << refused.path;
    loaded.refusedWhy << refused.why;
  }
  if (loaded.images.empty()) {
    // A folder's files refused for one reason (a CT without its rescale) are said once.
    loaded.error = loaded.unreadable.isEmpty() ? QStringLiteral("no files given")
                                               : loaded.unreadableTold.join(QLatin1Char('\n'));
    return loaded;
  }
  std::stable_sort(loaded.images.begin(), loaded.images.end(), [](const auto& a, const auto& b) {
    if (a->instanceNumber() != b->instanceNumber())
      return a->instanceNumber() < b->instanceNumber();
    if (a->sliceLocation() != b->sliceLocation()) return a->sliceLocation() < b->sliceLocation();
    if (a->srcFile() != b->srcFile()) return a->srcFile() < b->srcFile();
    return a->frameNo() < b->frameNo();
  });
  QList<DCMPix*> list;
  for (const auto& pix : loaded.images) list.append(pix.get());
  // The slices in slice order in their store, so that a volume of the series uses the images'
  // own values (SeriesVolume::fromImages, when a derived viewer opens).
  bool slicesMissing = false;
  if (!SeriesVolume::arrangeImages(list, &loaded.volumeError, &slicesMissing) &&
      loaded.volumeError.isEmpty())
    loaded.volumeError = QStringLiteral("This series cannot be reformatted.");
  if (!loaded.unreadable.isEmpty() && !loaded.volumeError.isEmpty()) {
    // The slices that are there may not be a volume only because some could not be read: that
    // is said first. A refusal the files left out cannot cause (images of different sizes)
    // is said as it is, and the files after it.
    const QString refusal = QStringLiteral("This series cannot be reformatted: ");
    QString without = loaded.volumeError;
    if (without.startsWith(refusal)) without.remove(0, refusal.size());
    const QString unreadable = QStringLiteral("%1 of its %2 files cannot be read (%3)")
                                   .arg(QString::number(loaded.unreadable.size()),
                                        QString::number(loaded.files), loaded.unreadable.first());
    if (slicesMissing) {
      loaded.volumeError =
          refusal +
          QStringLiteral("%1; without %2, %3")
              .arg(unreadable,
                   loaded.unreadable.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"),
                   without);
    } else {
      if (without.endsWith(QLatin1Char('.'))) without.chop(1);
      loaded.volumeError = refusal + QStringLiteral("%1; besides, %2.").arg(without, unreadable);
    }
  }
  QStringList files;
  files.reserve(qsizetype(loaded.images.size()));
  for (const auto& pix : loaded.images) files << pix->srcFile();
  loaded.pathOfImage = positionsOfFiles(files, paths);
  return loaded;
}

ViewerController* ViewerController::newViewerWithFiles(const QStringList& paths, QString* error) {
  std::shared_ptr<SharedSeries> series = SharedSeries::forFiles(paths);
  series->finish(paths);
  if (!series->canGive()) {  // its colour images went to another viewer
    series = SharedSeries::forFiles(paths);
    series->finish(paths);
  }
  LoadedSeries loaded = series->give(paths);
  if (loaded.images.empty()) {
    if (error) *error = loaded.error;
    return nullptr;
  }
  auto* viewer = new ViewerController(std::move(loaded));
  viewer->m_series = series;
  return viewer;
}

ViewerController* ViewerController::newViewerForSeries(DicomSeries* series, QString* error) {
  if (!series) {
    if (error) *error = QStringLiteral("no series");
    return nullptr;
  }
  const QList<DicomImage*> images = series->images();
  const SeriesFiles files = filesOfSeries(series, images);
  LoadedSeries loaded = readSeries(files.paths, {}, nullptr, &files.stored);
  if (loaded.images.empty()) {
    tellDatabase(series->study(), {loaded.refused, loaded.refusedWhy});
    if (error) *error = loaded.error;
    return nullptr;
  }
  const std::vector<qsizetype> records = std::move(loaded.pathOfImage);
  auto* viewer = new ViewerController(std::move(loaded));
  viewer->setCurrentStudy(series->study());
  viewer->giveRecords(images, records);
  tellDatabase(viewer->currentStudy(), {viewer->m_refused, viewer->m_refusedWhy});
  return viewer;
}

ViewerController::ViewerController(LoadedSeries loaded) : m_derived(std::make_unique<Derived>()) {
  setAttribute(Qt::WA_DeleteOnClose);
  registry().append(this);
  install(std::move(loaded));
}

ViewerController::ViewerController(const QStringList& paths, const QString& name,
                                   std::function<void(const QString&)> failed,
                                   std::vector<DicomImageIdentity> stored)
    : m_derived(std::make_unique<Derived>()), m_loading(std::make_unique<Loading>()) {
  setAttribute(Qt::WA_DeleteOnClose);
  registry().append(this);
  Loading& l = *m_loading;
  l.paths = paths;
  l.stored = std::move(stored);
  l.total = int(l.paths.size());
  l.failed = std::move(failed);
  setWindowTitle(n2::string::plainWindowTitle(tr("%1 — reading").arg(name)));

  auto* panel = new QWidget(this);
  auto* column = new QVBoxLayout(panel);
  column->addStretch(1);
  l.label = new QLabel(panel);
  l.label->setAlignment(Qt::AlignCenter);
  column->addWidget(l.label);
  l.bar = new QProgressBar(panel);
  l.bar->setRange(0, std::max(1, l.total));
  l.bar->setMinimumWidth(300);
  column->addWidget(l.bar, 0, Qt::AlignHCenter);
  auto* cancel = new QPushButton(tr("Cancel"), panel);
  connect(cancel, &QPushButton::clicked, this, &QWidget::close);
  column->addWidget(cancel, 0, Qt::AlignHCenter);
  column->addStretch(1);
  setCentralWidget(panel);
  resize(ScreenPlacement::sizeForScreen(this, QSize(760, 820)));
  const auto showProgress = [this] {
    const int n = m_loading->done();
    m_loading->bar->setValue(n);
    m_loading->label->setText(tr("Reading the images: %1 of %2").arg(n).arg(m_loading->total));
  };
  showProgress();
  l.timer.setInterval(kProgressIntervalMs);
  connect(&l.timer, &QTimer::timeout, this, showProgress);
  l.timer.start();

  // The timer also sees the end of the reading.
  connect(&l.timer, &QTimer::timeout, this, [this] {
    if (!m_loading || !m_loading->series || !m_loading->series->isRead()) return;
    m_loading->timer.stop();
    // Not in the timer's own signal: the timer goes with what the reading leaves.
    QMetaObject::invokeMethod(this, &ViewerController::finishLoading, Qt::QueuedConnection);
  });
  // Read by another viewer of the same files, or under way there: nothing is read again.
  l.series = SharedSeries::forFiles(l.paths, l.stored);
  l.series->startReading(l.paths, l.stored);
}

ViewerController* ViewerController::openSeriesInBackground(
    DicomSeries* series, std::function<void(const QString&)> failed) {
  if (!series) {
    if (failed) failed(QStringLiteral("no series"));
    return nullptr;
  }
  const QList<DicomImage*> images = series->images();
  SeriesFiles files = filesOfSeries(series, images);
  auto* viewer =
      new ViewerController(files.paths, series->name(), std::move(failed), std::move(files.stored));
  viewer->m_study = series->study();
  viewer->m_loading->records = images;
  viewer->show();
  viewer->raise();
  viewer->activateWindow();
  return viewer;
}

ViewerController* ViewerController::openFilesInBackground(
    const QStringList& paths, const QString& name, std::function<void(const QString&)> failed) {
  auto* viewer = new ViewerController(paths, name, std::move(failed), {});
  viewer->show();
  viewer->raise();
  viewer->activateWindow();
  return viewer;
}

void ViewerController::finishLoading() {
  if (!m_loading || !m_loading->series) return;  // closing
  m_loading->timer.stop();
  m_loading->series->finish(m_loading->paths, m_loading->stored);
  if (!m_loading->series->canGive()) {
    // Colour images another viewer took: this one reads its own.
    m_loading->series = SharedSeries::forFiles(m_loading->paths, m_loading->stored);
    m_loading->series->startReading(m_loading->paths, m_loading->stored);
    m_loading->timer.start();
    return;
  }
  m_series = m_loading->series;
  LoadedSeries loaded = m_series->give(m_loading->paths);
  if (loaded.images.empty()) {
    const auto failed = m_loading->failed;
    const QString error = loaded.error;
    tellDatabase(m_study, {loaded.refused, loaded.refusedWhy});
    close();
    if (failed) failed(error);
    return;
  }
  const QList<DicomImage*> records = m_loading->records;
  const std::vector<qsizetype> positions = std::move(loaded.pathOfImage);
  m_loading.reset();
  install(std::move(loaded));
  giveRecords(records, positions);
  tellDatabase(m_study, {m_refused, m_refusedWhy});
  emit imagesLoaded();
}

bool ViewerController::isEverythingLoaded() const {
  return !m_loading && !m_pix.empty();
}

void ViewerController::install(LoadedSeries loaded) {
  m_pix = std::move(loaded.images);
  m_derived->volumeError = std::move(loaded.volumeError);
  m_unreadable = std::move(loaded.unreadable);
  m_refused = std::move(loaded.refused);
  m_refusedWhy = std::move(loaded.refusedWhy);
  m_unreadableTold = std::move(loaded.unreadableTold);
  for (size_t i = 0; i < m_pix.size(); ++i) m_roiList.append(QList<ROI*>());
  buildInterface();
  tellUnreadableFiles(loaded.files);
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
  // A reading no other viewer waits for stops after the file it reads.
  if (m_loading) m_loading->series.reset();
  m_derived->closeAll();
  // The view goes first so it never paints a dead ROI; the ROIs go before the images they
  // measure, so observers of their destruction still find a valid image.
  delete m_view;
  m_view = nullptr;
  qDeleteAll(findChildren<ROI*>(Qt::FindDirectChildrenOnly));
  m_roiList.clear();
}

QList<ViewerController*> ViewerController::getDisplayed2DViewers() {
  QList<ViewerController*> shown;
  for (ViewerController* v : registry())
    if (!v->m_closing && !v->m_loading && v->isVisible()) shown.append(v);
  return shown;
}

QList<ViewerController*> ViewerController::allViewers() {
  return registry();
}

ViewerController* ViewerController::frontMostDisplayed2DViewer() {
  const QList<ViewerController*> shown = getDisplayed2DViewers();
  for (QWidget* w : HostApplication::orderedWindows()) {
    auto* viewer = qobject_cast<ViewerController*>(w);
    if (viewer && shown.contains(viewer) && HostApplication::isWindowVisible(viewer)) return viewer;
  }
  return nullptr;
}

int ViewerController::orientationVector() const {
  const DCMPix* pix = m_view && m_view->curDCM() ? m_view->curDCM()
                                                 : (m_pix.empty() ? nullptr : m_pix.front().get());
  if (!pix || !pix->hasOrientation()) return -1;
  float o[9];
  pix->orientation(o);
  const float a = std::fabs(o[6]), b = std::fabs(o[7]), c = std::fabs(o[8]);
  if (a > 0.2f && a >= b && a >= c) return o[6] > 0 ? 0 : 1;
  if (b > 0.2f && b >= a && b >= c) return o[7] > 0 ? 2 : 3;
  if (c > 0.2f && c >= a && c >= b) return o[8] > 0 ? 4 : 5;
  return -1;
}

void ViewerController::setROIToolTag(long tool) {
  m_roiTool = tool;
  if (m_view) m_view->setCurrentTool(tool);
}

void ViewerController::setToolTag(long tool) {
  if (tool != 0) m_roiTool = tool;
  if (m_view) m_view->setCurrentTool(tool);
}

ROI* ViewerController::newROI(long type) {
  DCMPix* pix = m_view ? m_view->curDCM() : nullptr;
  if (!pix) return nullptr;
  auto* roi = new ROI(type, pix, this);
  roi->setCurView(m_view);
  connect(roi, &QObject::destroyed, this, [this, roi] {
    for (QList<ROI*>& list : m_roiList) list.removeAll(roi);
    if (m_view) m_view->forgetROI(roi);
  });
  return roi;
}

void ViewerController::needsDisplayUpdate() {
  if (m_view) m_view->update();
}

DCMPix* ViewerController::imageAt(int index) {
  return index >= 0 && size_t(index) < m_pix.size() ? m_pix[size_t(index)].get() : nullptr;
}

void ViewerController::setWLWW(double wl, double ww) {
  for (auto& p : m_pix) p->changeWLWW(wl, ww);
}

QList<DCMPix*> ViewerController::pixList() const {
  QList<DCMPix*> list;
  list.reserve(static_cast<qsizetype>(m_pix.size()));
  for (const auto& p : m_pix) list.append(p.get());
  return list;
}

void ViewerController::setImageRecords(const QList<DicomImage*>& images, const QStringList& paths) {
  QStringList files;
  files.reserve(qsizetype(m_pix.size()));
  for (const auto& p : m_pix) files << p->srcFile();
  giveRecords(images, positionsOfFiles(files, paths.mid(0, images.size())));
}

void ViewerController::giveRecords(const QList<DicomImage*>& images,
                                   const std::vector<qsizetype>& positions) {
  for (size_t k = 0; k < m_pix.size() && k < positions.size(); ++k)
    if (positions[k] >= 0 && positions[k] < images.size())
      m_pix[k]->setImageObj(images[positions[k]]);
}

QString ViewerController::studyInstanceUID() const {
  return m_pix.empty() ? QString() : m_pix.front()->studyInstanceUID();
}

QString ViewerController::seriesInstanceUID() const {
  return m_pix.empty() ? QString() : m_pix.front()->seriesInstanceUID();
}

bool ViewerController::addROI(ROI* roi, int index) {
  return roilists::add(this, m_roiList, m_view, roi, index);
}

void ViewerController::deleteROI(ROI* roi) {
  roilists::remove(m_roiList, m_view, roi);
}

void ViewerController::closeEvent(QCloseEvent* event) {
  // A reading no other viewer waits for stops after the file it reads.
  if (m_loading) m_loading->series.reset();
  if (!m_closing) {
    m_closing = true;  // no longer a displayed viewer for the observers below
    NotificationCenter::defaultCenter().postNotification(CorviaCloseViewerNotification, this);
  }
  event->accept();
  m_derived->closeAll();
}

namespace {
// Tells the user why a window of the Viewers menu (`title`) does not open.
void tellCannotOpen(ViewerController* viewer, const QString& title, const QString& error) {
  n2::Alert alert;
  alert.messageText = title;
  alert.informativeText = error;
  alert.sheetParent = viewer;
  n2::userInteraction().runAlert(alert);
}

// Runs `open` for a Viewers menu action and tells the user why it failed.
template <typename Open>
void openFromMenu(ViewerController* viewer, const QString& title, Open open) {
  QString error;
  if (!open(&error)) tellCannotOpen(viewer, title, error);
}

// Shows `window` in front; false for none.
bool toFront(QWidget* window) {
  if (!window) return false;
  window->show();
  window->raise();
  window->activateWindow();
  return true;
}

// Brings a derived window to the front while it is open: false for none, and for one closed and
// waiting for its deletion (hidden), which the same turn of the event loop, a Cancel and the menu
// chosen again at once, would otherwise show again just before it goes.
bool raiseOpen(QWidget* window) {
  return window && window->isVisible() && toFront(window);
}

// The series' volume for the viewers opened from it: the one they share while one is open, else
// made anew; null with `error` set when there can be none.
std::shared_ptr<const SeriesVolume> sharedVolume(ViewerController* viewer,
                                                 std::weak_ptr<const SeriesVolume>& cache,
                                                 const QString& volumeError, QString* error) {
  if (!volumeError.isEmpty()) {
    if (error) *error = volumeError;
    return nullptr;
  }
  std::shared_ptr<const SeriesVolume> volume = cache.lock();
  if (!volume) {
    QString why;
    volume = SeriesVolume::fromImages(viewer->pixList(), &why);
    if (!volume) {
      if (error) *error = why;
      return nullptr;
    }
    cache = volume;
  }
  return volume;
}
}  // namespace

template <typename Controller>
static Controller* raiseOrOpen(QPointer<Controller>& slot, ViewerController* viewer,
                               std::weak_ptr<const SeriesVolume>& cache, const QString& volumeError,
                               QString* error) {
  if (raiseOpen(slot)) return slot;
  std::shared_ptr<const SeriesVolume> volume = sharedVolume(viewer, cache, volumeError, error);
  if (!volume) return nullptr;
  Controller* c = Controller::create(viewer, volume, error);
  if (!c) return nullptr;
  slot = c;
  toFront(c);
  return c;
}

MPRController* ViewerController::openMPRViewer(QString* error) {
  return raiseOrOpen(m_derived->mpr, this, m_derived->volume, m_derived->volumeError, error);
}

CPRController* ViewerController::openCPRViewer(QString* error) {
  return raiseOrOpen(m_derived->cpr, this, m_derived->volume, m_derived->volumeError, error);
}

VRController* ViewerController::openVRViewer(QString* error) {
  QString why;
  if (!m_derived->vr && !VRController::canRender(&why)) {
    if (error) *error = why;
    return nullptr;
  }
  return raiseOrOpen(m_derived->vr, this, m_derived->volume, m_derived->volumeError, error);
}

namespace {
const char* const kDerivedTitles[3] = {
    QT_TRANSLATE_NOOP("ViewerController", "MPR"),
    QT_TRANSLATE_NOOP("ViewerController", "Curved MPR"),
    QT_TRANSLATE_NOOP("ViewerController", "3D Volume Rendering")};
}  // namespace

void ViewerController::openFromViewersMenu(int which) {
  Derived& d = *m_derived;
  const QString title = tr(kDerivedTitles[which]);
  const std::array<QWidget*, 3> open = {d.mpr.data(), d.cpr.data(), d.vr.data()};
  if (raiseOpen(open[size_t(which)]) || d.openings[size_t(which)]) return;
  QString error;
  if (which == 2 && !VRController::canRender(&error)) {
    tellCannotOpen(this, title, error);
    return;
  }
  auto opening = std::make_shared<Derived::Opening>();
  opening->volume = sharedVolume(this, d.volume, d.volumeError, &error);
  if (!opening->volume) {
    tellCannotOpen(this, title, error);
    return;
  }
  // The first time, the VTK module is loaded (a few hundred milliseconds), at the program's
  // priority, which the work below waits for: loaded there, below the program, a quit meanwhile
  // on a busy processor ended only once busy programs let it finish. The MPR window's three
  // planes are computed too. The curved MPR and 3D windows compute nothing before they are shown
  // (the 3D window prepares its rendering with a progress bar of its own).
  hostmodules::loadVtkModuleAhead();
  opening->work = hostworkers::LongWork::start([opening = std::weak_ptr<Derived::Opening>(opening),
                                                volume = opening->volume,
                                                which](const hostworkers::LongWork& work) {
    QString why;
    std::shared_ptr<MPRController::Preparation> mpr;
    if (which == 0)
      mpr = MPRController::prepare(volume, true, &why, &work.cancelFlag());
    else
      VolumeReslicer::available();  // what went wrong is told as the window opens
    if (const std::shared_ptr<Derived::Opening> o = opening.lock()) {
      o->mpr = std::move(mpr);
      o->error = why;
    }
  });
  d.openings[size_t(which)] = std::move(opening);
  if (!d.openingCheckConnected) {
    d.openingCheckConnected = true;
    d.openingCheck.setInterval(kOpeningCheckMs);
    connect(&d.openingCheck, &QTimer::timeout, this, [this] {
      bool waiting = false;
      for (int k = 0; k < 3; ++k) {
        const std::shared_ptr<Derived::Opening>& o = m_derived->openings[size_t(k)];
        if (o && o->work->isFinished())
          finishOpening(k);
        else
          waiting = waiting || o;
      }
      if (!waiting) m_derived->openingCheck.stop();
    });
  }
  d.openingCheck.start();
}

void ViewerController::finishOpening(int which) {
  // Taken out first: an alert below turns the event loop.
  const std::shared_ptr<Derived::Opening> opening = std::move(m_derived->openings[size_t(which)]);
  const QString title = tr(kDerivedTitles[which]);
  if (which == 0) {
    if (raiseOpen(m_derived->mpr)) return;  // opened meanwhile
    if (!opening->mpr) {
      tellCannotOpen(this, title, opening->error);
      return;
    }
    MPRController* mpr = MPRController::create(this, opening->mpr);
    m_derived->mpr = mpr;
    toFront(mpr);
    return;
  }
  openFromMenu(this, title, [this, which](QString* e) {
    return (which == 1 ? static_cast<QWidget*>(openCPRViewer(e))
                       : static_cast<QWidget*>(openVRViewer(e))) != nullptr;
  });
}

void ViewerController::buildInterface() {
  m_view = new DCMView(this, this);
  setCentralWidget(m_view);
  connect(m_view, &DCMView::statusText, statusBar(),
          [this](const QString& t) { statusBar()->showMessage(t); });

  const DCMPix* first = m_pix.front().get();
  // The name set apart: a right-to-left name or a direction control in it leaves the series
  // description after it as it is.
  const QString name = DicomHeaderReader::displayPersonName(first->patientName());
  QString title = n2::string::isolatedForDisplay(name);
  if (!first->seriesDescription().isEmpty())
    title += (title.isEmpty() ? QString() : QStringLiteral(" — ")) + first->seriesDescription();
  // Window managers that lay titles out without isolates take the line's direction from its
  // first letter: a right-to-left name would put the description first.
  if (name.isRightToLeft()) title.prepend(QChar(0x200E));  // LEFT-TO-RIGHT MARK
  setWindowTitle(n2::string::plainWindowTitle(
      title.isEmpty() ? QFileInfo(first->srcFile()).fileName() : title));

  // Tools.
  m_tools =
      addViewerToolBar(this, standardViewerTools(), 0, [this](long tool) { setToolTag(tool); });
  // The tool bar follows the view's tool, whoever sets it.
  connect(m_view, &DCMView::toolChanged, this, [this](long tool) {
    for (QAction* a : m_tools->actions())
      if (a->data().toLongLong() == tool) a->setChecked(true);
  });

  // View menu.
  QMenu* view = menuBar()->addMenu(tr("&View"));
  view->addAction(tr("Fit to Window"), m_view, &DCMView::scaleToFit);
  view->addAction(tr("Default Window Level"), this, [this] {
    DCMPix* shown = m_view->curDCM();
    if (!shown) return;
    if (!shown->voiLUT()) {
      m_view->setWLWW(shown->savedWL(), shown->savedWW());
      return;
    }
    // The file's VOI LUT, as the series opened.
    for (const auto& p : m_pix) p->resetWindow();
    m_view->update();
  });
  view->addSeparator();
  QAction* mm = view->addAction(tr("Lengths in Millimetres"));
  mm->setCheckable(true);
  mm->setChecked(n2::UserDefaults::standard().boolForKey(kPreferMM));
  connect(mm, &QAction::toggled, this,
          [](bool on) { n2::UserDefaults::standard().setValue(kPreferMM, on); });
  connect(&n2::UserDefaults::standard(), &n2::UserDefaults::valueChanged, this,
          [this, mm](const QString& key) {
            if (key != kPreferMM) return;
            const QSignalBlocker block(mm);
            mm->setChecked(n2::UserDefaults::standard().boolForKey(kPreferMM));
            m_view->update();
          });
  QAction* dark = view->addAction(tr("Dark Appearance"));
  dark->setCheckable(true);
  dark->setChecked(gDarkAppearance);
  connect(dark, &QAction::toggled, this, [](bool on) { HostApplication::setDarkAppearance(on); });
  view->addSeparator();
  view->addAction(tr("Close Viewer"), QKeySequence::Close, this, &QWidget::close);

  // Viewers of the series: reformations and 3D.
  m_viewersMenu = menuBar()->addMenu(tr("Vie&wers"));
  m_viewersMenu->addAction(tr(kDerivedTitles[0]), this, [this] { openFromViewersMenu(0); });
  m_viewersMenu->addAction(tr(kDerivedTitles[1]), this, [this] { openFromViewersMenu(1); });
  QAction* vr =
      m_viewersMenu->addAction(tr(kDerivedTitles[2]), this, [this] { openFromViewersMenu(2); });
  QString noRendering;
  if (!VRController::canRender(&noRendering)) {
    vr->setEnabled(false);
    vr->setText(
        tr("3D Volume Rendering (unavailable: %1)").arg(n2::string::plainButtonText(noRendering)));
    vr->setToolTip(n2::string::plainAutoText(noRendering));
    vr->setStatusTip(noRendering);
  }

  m_pluginsMenu = menuBar()->addMenu(tr("&Plugins"));
  rebuildPluginsMenu();
  connect(&PluginManager::shared(), &PluginManager::pluginsChanged, this,
          &ViewerController::rebuildPluginsMenu);

  resize(ScreenPlacement::sizeForScreen(this, QSize(760, 820)));
  m_view->setFocus();
}

void ViewerController::tellUnreadableFiles(int files) {
  if (m_unreadable.isEmpty()) return;
  // Images when every file read gave one (a series of single images), else files.
  const int read = files - int(m_unreadable.size());
  const QString shown = size_t(read) == m_pix.size()
                            ? tr("%1 of %2 images shown").arg(read).arg(files)
                            : tr("%1 of %2 files shown").arg(read).arg(files);
  auto* label = new QLabel(statusBar());
  label->setObjectName(QStringLiteral("unreadableFiles"));
  label->setTextFormat(Qt::RichText);
  label->setText(QStringLiteral("<a href=\"why\">%1</a>").arg(shown.toHtmlEscaped()));
  label->setToolTip(n2::string::plainAutoText(
      n2::string::breakablePaths(m_unreadableTold.join(QLatin1Char('\n')))));
  connect(label, &QLabel::linkActivated, this, [this, shown] {
    n2::Alert alert;
    alert.messageText = shown;
    alert.informativeText = tr("These files cannot be read:") + QLatin1Char('\n') +
                            m_unreadableTold.join(QLatin1Char('\n'));
    alert.sheetParent = this;
    n2::userInteraction().runAlert(alert);
  });
  statusBar()->addPermanentWidget(label);
}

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
    // Named as their bundles write them, each item in the user's language when the plug-in's
    // tables have it; the plug-in is run with its own title.
    if (titles.size() > 1) target = m_pluginsMenu->addMenu(n2::string::plainButtonText(name));
    const n2::Bundle texts(p->bundlePath);
    for (const QString& title : titles) {
      const QString shown = n2::string::plainButtonText(texts.localizedString(title));
      target->addAction(shown, this, [this, name, title] {
        // Look the plug-in up again: the menu may outlive an unload.
        if (const LoadedPlugin* lp = PluginManager::shared().pluginNamed(name))
          PluginManager::shared().runPlugin(*lp, title, this);
      });
    }
  }
}

#include "host/moc_ViewerController.cpp"
