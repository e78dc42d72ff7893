/*
 * Builds the curved MPR window from three columns: a plane view, where the Path tool's clicks
 * become 3D path points; a curved reformation sampled along the path, straightened or stretched
 * with one of the two shown; and three transverse views across the path, at a middle sample and
 * one gap before and after it. Points come in through addPathPoint or setPathPoints and go to
 * rebuildPath, which resamples them and hands the same shared path to every source.
 * placeTransverse then moves the three transverse views, and updateLines writes the matching
 * sample rows to the reformation views as a dynamic property, which their overlays draw and let
 * the user drag. While placeTransverse sets the views, the syncing flag keeps their own index
 * signals from feeding back. The destructor deletes the views before the sources they show.
 */
#include "host/CPRController.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSplitter>
#include <QStackedLayout>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <array>
#include <cmath>

#include "ReformationSources.h"
#include "ViewerTools.h"
#include "foundation/Log.h"
#include "host/ViewerController.h"

using hostgeom::toQVector3D;
using hostgeom::toVec3;
using hostgeom::Vec3;

namespace {

// Only the plane view is given this tool. The toolbar callback gives every other view tool 0 in
// its place, and tool 0 is also the one under which a reformation view lets its middle line be
// dragged.
constexpr long kPathTool = 1001;  // not an ROI type: clicks add path points
const QColor kPathColor(255, 170, 40);
const QColor kLineColor(80, 200, 255);

}  // namespace

// ---- CPRReformationView ----

void CPRReformationView::setDisplayTransverseLines(bool display) {
  if (display == m_displayTransverseLines) return;
  m_displayTransverseLines = display;
  update();
}

namespace {

// The rows of the three transverse planes on a reformation view, kept as a dynamic property
// so the public view class needs no field for them.
std::array<double, 3> transverseRows(const DCMView* view) {
  // The property is written by Impl::updateLines. A view that was never given it reads an empty
  // list, so all three rows stay -1, which drawOverlays skips and overlayMousePress refuses.
  const QVariantList list = view->property("corviaTransverseRows").toList();
  std::array<double, 3> rows{-1, -1, -1};
  for (int i = 0; i < 3 && i < list.size(); ++i) rows[size_t(i)] = list[i].toDouble();
  return rows;
}

}  // namespace

class CPRViewImpl;

struct CPRController::Impl {
  QPointer<ViewerController> viewer;
  std::shared_ptr<VolumeReslicer> reslicer;
  PlaneStackSource* planeSource = nullptr;
  DCMView* planeView = nullptr;
  CurvedSource* stretchedSource = nullptr;
  CurvedSource* straightenedSource = nullptr;
  std::array<PathPlaneSource*, 3> transverseSources{};
  std::array<DCMView*, 3> transverseViews{};
  CPRViewImpl* cprView = nullptr;
  QList<QVector3D> points;
  std::shared_ptr<const CurvedPath> path;
  int middle = 0;              // sample index of the middle transverse plane
  std::array<int, 3> shown{};  // the indices the transverse views were given
  int orientation = 1;
  bool syncing = false;

  // The transverse gap in samples is kTransverseGap divided by the path's step, rounded, and at
  // least 1. For example, a gap ten times the step gives 10 samples, and a gap under half a step
  // still gives 1.
  int gap() const {
    return path ? std::max(1, int(std::lround(kTransverseGap / path->samples.step))) : 1;
  }
  void placeTransverse(int middleSample);
  void updateLines();
  void rebuildPath();
};

// The reformation area: both reformation views, one shown.
class CPRViewImpl : public CPRView {
 public:
  // Each source is told its view so that it can push images to it. The straightened view is added
  // first, so it is the stack's current widget at the start, which matches the Straightened action
  // checked in create.
  CPRViewImpl(CPRController::Impl& cpr, QWidget* parent) : CPRView(parent) {
    m_stack = new QStackedLayout(this);
    m_stretched = new CPRStretchedView(static_cast<DCMViewSource*>(cpr.stretchedSource), this);
    m_straightened =
        new CPRStraightenedView(static_cast<DCMViewSource*>(cpr.straightenedSource), this);
    cpr.stretchedSource->setView(m_stretched);
    cpr.straightenedSource->setView(m_straightened);
    m_stack->addWidget(m_straightened);
    m_stack->addWidget(m_stretched);
  }
  DCMView* reformationView() const override {
    return m_stack->currentWidget() == m_stretched ? static_cast<DCMView*>(m_stretched)
                                                   : m_straightened;
  }
  CPRStretchedView* stretchedView() const override { return m_stretched; }
  CPRStraightenedView* straightenedView() const override { return m_straightened; }
  void showStretched(bool stretched) {
    m_stack->setCurrentWidget(stretched ? static_cast<QWidget*>(m_stretched) : m_straightened);
  }

 private:
  QStackedLayout* m_stack;
  CPRStretchedView* m_stretched;
  CPRStraightenedView* m_straightened;
};

// Lines of the reformation views, drawn and dragged through these hooks of the public class.
void CPRReformationView::drawOverlays(QPainter& p) {
  // Rows are sample rows of the reformation image. The +0.5 puts each line through the row's pixel
  // centre, the same offset overlayMousePress adds and overlayMouseMove takes off. The middle line
  // (index 1) is solid and thicker, and the outer two are dashed.
  if (!displayTransverseLines()) return;
  const std::array<double, 3> rows = transverseRows(this);
  DCMPix* pix = curDCM();
  if (!pix) return;
  for (int i = 0; i < 3; ++i) {
    if (rows[size_t(i)] < 0) continue;
    const double y = rows[size_t(i)] + 0.5;
    QPen pen(kLineColor, i == 1 ? 1.5 : 1.0);
    if (i != 1) pen.setStyle(Qt::DashLine);
    p.setPen(pen);
    p.drawLine(imageToView(QPointF(0, y)), imageToView(QPointF(pix->width(), y)));
  }
}

bool CPRReformationView::overlayMousePress(QMouseEvent* event) {
  // Only the middle line can be grabbed, only under tool 0, and only within 6 view pixels of where
  // it is drawn. Returning true claims the press for the overlay.
  if (currentTool() != 0 || !displayTransverseLines()) return false;
  const double row = transverseRows(this)[1];
  if (row < 0) return false;
  const double y = imageToView(QPointF(0, row + 0.5)).y();
  return std::abs(event->position().y() - y) <= 6;
}

void CPRReformationView::overlayMouseMove(QMouseEvent* event) {
  // Emits the image row under the cursor with the drawn 0.5 taken off. The controller's connection
  // turns the row into a sample with sampleAtRow and moves all three transverse planes.
  emit transverseLineDragged(viewToImage(event->position()).y() - 0.5);
}

void CPRReformationView::overlayMouseRelease(QMouseEvent*) {}

// The plane the path is drawn on: shows the path and takes clicks of the Path tool.
class CPRPlaneView : public DCMView {
 public:
  CPRPlaneView(CPRController* controller, PlaneStackSource* source, QWidget* parent)
      : DCMView(static_cast<DCMViewSource*>(source), parent),
        m_controller(controller),
        m_source(source) {}

 protected:
  // Projects a 3D point onto the shown plane: its offset from the grid origin along the row and
  // column axes, divided by the spacing, plus 0.5 for the pixel centre. The offset along the
  // normal is dropped, and overlayMousePress undoes the 0.5 before pointAt.
  QPointF toImage(const Vec3& p) const {
    const hostgeom::PlaneGrid g = m_source->gridAt(curImage());
    const Vec3 d = p - g.origin;
    return QPointF(dot(d, g.row) / g.spacingX + 0.5, dot(d, g.column) / g.spacingY + 0.5);
  }

  void drawOverlays(QPainter& p) override {
    const CPRController::Impl& cpr = *m_controller->d;
    const hostgeom::PlaneGrid g = m_source->gridAt(curImage());
    const Vec3 n = g.normal();
    if (cpr.path) {
      QPainterPath line;
      const auto& pts = cpr.path->samples.points;
      for (size_t i = 0; i < pts.size(); ++i) {
        const QPointF v = imageToView(toImage(pts[i]));
        if (i == 0)
          line.moveTo(v);
        else
          line.lineTo(v);
      }
      p.setPen(QPen(kPathColor, 1.5, Qt::DashLine));
      p.setBrush(Qt::NoBrush);
      p.drawPath(line);
      // The middle transverse plane's place on the path.
      if (cpr.middle >= 0 && size_t(cpr.middle) < pts.size()) {
        p.setPen(QPen(kLineColor, 2));
        p.drawEllipse(imageToView(toImage(pts[size_t(cpr.middle)])), 5, 5);
      }
    }
    // Clicked points: filled on (or next to) the shown plane, hollow elsewhere.
    for (const QVector3D& q : cpr.points) {
      const Vec3 pt = toVec3(q);
      // "Next to" means within one step of the plane stack along the plane's normal. Any point
      // farther away is drawn hollow.
      const bool onPlane = std::abs(dot(pt - g.origin, n)) <= m_source->step();
      p.setPen(QPen(kPathColor, 1.5));
      p.setBrush(onPlane ? QBrush(kPathColor) : QBrush(Qt::NoBrush));
      p.drawEllipse(imageToView(toImage(pt)), 4, 4);
    }
  }

  bool overlayMousePress(QMouseEvent* event) override {
    // With any other tool the press is left to DCMView.
    if (currentTool() != kPathTool) return false;
    const hostgeom::PlaneGrid g = m_source->gridAt(curImage());
    const QPointF img = viewToImage(event->position());
    // The click becomes a 3D point on the current plane. addPathPoint drops it when it lies within
    // 0.01 of the last point.
    m_controller->addPathPoint(toQVector3D(g.pointAt(img.x() - 0.5, img.y() - 0.5)));
    return true;
  }

 private:
  CPRController* m_controller;
  PlaneStackSource* m_source;
};

// ---- CPRController ----

void CPRController::Impl::placeTransverse(int middleSample) {
  if (!path) return;
  const int n = path->samples.count();
  // With n = 100 and a gap of 4, a request for sample 1 gives a middle of 1 and indices -3, 1 and
  // 5, so the views are shown 0, 1 and 5. The top view sits on sample 0, while updateLines gives
  // -3 a row of -1, so no top line is drawn.
  middle = std::clamp(middleSample, 0, n - 1);
  const int g = gap();
  // Each setIndex may emit indexChanged, whose handler would call placeTransverse again with a
  // shifted index. The flag makes the handler ignore those signals.
  syncing = true;
  const int indices[3] = {middle - g, middle, middle + g};
  for (int i = 0; i < 3; ++i) {
    // `shown` keeps the clamped index each view really got. The scroll handler measures the user's
    // scroll against it.
    shown[size_t(i)] = std::clamp(indices[i], 0, n - 1);
    transverseViews[size_t(i)]->setIndex(shown[size_t(i)]);
  }
  syncing = false;
  updateLines();
}

void CPRController::Impl::updateLines() {
  const int g = gap();
  // Both sources are updated, the hidden one as well. Unlike `shown`, samples here are not
  // clamped: a sample off the path gets row -1, so an outer line disappears near the path's ends.
  for (CurvedSource* s : {stretchedSource, straightenedSource}) {
    QVariantList rows;
    for (int k : {middle - g, middle, middle + g})
      rows << (path && k >= 0 && k < path->samples.count() ? s->rowOfSample(k) : -1.0);
    if (s->view()) {
      s->view()->setProperty("corviaTransverseRows", rows);
      s->view()->update();
    }
  }
  // The plane view draws the middle marker from `middle`, so it is repainted too.
  if (planeView) planeView->update();
}

void CPRController::Impl::rebuildPath() {
  std::vector<Vec3> pts;
  for (const QVector3D& q : points) pts.push_back(toVec3(q));
  // The plane's row axis is passed to samplePath as the lateral direction and kept with the path.
  const Vec3 lateral = planeSource->row();
  std::optional<hostgeom::PathSamples> samples =
      VolumeReslicer::samplePath(pts, reslicer->volume().minSpacing(), lateral);
  // Keeps the middle at the same fraction of the path's length. For example, middle 30 of 61
  // samples gives 0.5, and a new path of 81 samples then gets lround(0.5 × 80) = 40. With no path,
  // or a path of one sample, the fraction is 0.5.
  const double oldFraction =
      path && path->samples.count() > 1 ? double(middle) / (path->samples.count() - 1) : 0.5;
  // When samplePath gives nothing, the path is reset, every source gets null, and updateLines
  // clears the lines.
  if (samples) {
    auto p = std::make_shared<CurvedPath>();
    p->samples = std::move(*samples);
    p->lateral = lateral;
    path = p;
  } else {
    path.reset();
  }
  // Every source shares one path object, so they all sample the same curve.
  stretchedSource->setPath(path);
  straightenedSource->setPath(path);
  for (PathPlaneSource* s : transverseSources) s->setPath(path);
  if (path)
    placeTransverse(int(std::lround(oldFraction * (path->samples.count() - 1))));
  else
    updateLines();
}

CPRController::CPRController() : d(std::make_unique<Impl>()) {
  // Closing the window deletes the controller, which runs the destructor below.
  setAttribute(Qt::WA_DeleteOnClose);
}

CPRController* CPRController::create(ViewerController* viewer,
                                     std::shared_ptr<const SeriesVolume> volume, QString* error) {
  if (!viewer || !volume) {
    if (error) *error = QStringLiteral("no series");
    return nullptr;
  }
  QString why;
  // Checked before anything is made, so a failure leaves nothing half-built and returns null with
  // `error` set.
  if (!VolumeReslicer::available(&why)) {
    N2LogError(QStringLiteral("The curved MPR viewer cannot open: %1").arg(why));
    if (error) *error = tr("Reformation is not available: %1.").arg(why);
    return nullptr;
  }
  auto* c = new CPRController;
  Impl& d = *c->d;
  d.viewer = viewer;
  d.reslicer = std::make_shared<VolumeReslicer>(std::move(volume));
  DicomStudy* study = viewer->currentStudy();

  // The sources come before the views, which take them in their constructors. Their QObject parent
  // is the controller.
  d.planeSource = new PlaneStackSource(study, d.reslicer, c);
  d.stretchedSource = new CurvedSource(true, study, d.reslicer, c);
  d.straightenedSource = new CurvedSource(false, study, d.reslicer, c);
  for (PathPlaneSource*& s : d.transverseSources) s = new PathPlaneSource(study, d.reslicer, c);

  auto* splitter = new QSplitter(c);
  auto* planeColumn = new QWidget(splitter);
  auto* planeLayout = new QVBoxLayout(planeColumn);
  planeLayout->setContentsMargins(2, 2, 2, 2);
  planeLayout->addWidget(
      new QLabel(tr("<b>Plane</b> — click the path with the Path tool"), planeColumn));
  d.planeView = new CPRPlaneView(c, d.planeSource, planeColumn);
  d.planeSource->setView(d.planeView);
  planeLayout->addWidget(d.planeView, 1);

  auto* curvedColumn = new QWidget(splitter);
  auto* curvedLayout = new QVBoxLayout(curvedColumn);
  curvedLayout->setContentsMargins(2, 2, 2, 2);
  curvedLayout->addWidget(new QLabel(tr("<b>Curved reformation</b>"), curvedColumn));
  d.cprView = new CPRViewImpl(d, curvedColumn);
  curvedLayout->addWidget(d.cprView, 1);

  auto* transverseColumn = new QWidget(splitter);
  auto* transverseLayout = new QVBoxLayout(transverseColumn);
  transverseLayout->setContentsMargins(2, 2, 2, 2);
  const QString names[3] = {tr("Top"), tr("Middle"), tr("Bottom")};
  for (int i = 0; i < 3; ++i) {
    transverseLayout->addWidget(
        new QLabel(tr("<b>%1 transverse</b>").arg(names[i]), transverseColumn));
    auto* view =
        new DCMView(static_cast<DCMViewSource*>(d.transverseSources[size_t(i)]), transverseColumn);
    view->setMinimumSize(200, 200);
    d.transverseSources[size_t(i)]->setView(view);
    d.transverseViews[size_t(i)] = view;
    transverseLayout->addWidget(view, 1);
    // Scrolling any of the three moves all three by as much.
    connect(view, &DCMView::indexChanged, c, [c, i](int index) {
      if (c->d->syncing) return;
      c->d->placeTransverse(c->d->middle + index - c->d->shown[size_t(i)]);
    });
  }
  splitter->addWidget(planeColumn);
  splitter->addWidget(curvedColumn);
  splitter->addWidget(transverseColumn);
  splitter->setSizes({520, 360, 260});
  c->setCentralWidget(splitter);

  QList<DCMView*> all = {d.planeView, d.cprView->stretchedView(), d.cprView->straightenedView()};
  for (DCMView* v : d.transverseViews) all << v;
  for (DCMView* v : all)
    connect(v, &DCMView::statusText, c, [c](const QString& t) { c->statusBar()->showMessage(t); });
  for (CPRReformationView* v : {static_cast<CPRReformationView*>(d.cprView->stretchedView()),
                                static_cast<CPRReformationView*>(d.cprView->straightenedView())}) {
    // Dragging either reformation's middle line makes the sample under it the new middle.
    connect(v, &CPRReformationView::transverseLineDragged, c, [c, v](double row) {
      auto* source = static_cast<CurvedSource*>(v->source());
      c->d->placeTransverse(source->sampleAtRow(row));
    });
  }

  // The plane view gets the chosen tool as it is. All other views get 0 in place of the Path tool,
  // so a click on them never adds a path point.
  addViewerToolBar(c, standardViewerTools({{kPathTool, tr("Path"), QStringLiteral("A")}}),
                   kPathTool, [c](long tool) {
                     c->d->planeView->setCurrentTool(tool);
                     const long roiTool = tool == kPathTool ? 0 : tool;
                     c->d->cprView->stretchedView()->setCurrentTool(roiTool);
                     c->d->cprView->straightenedView()->setCurrentTool(roiTool);
                     for (DCMView* v : c->d->transverseViews) v->setCurrentTool(roiTool);
                   });
  d.planeView->setCurrentTool(kPathTool);

  QToolBar* bar = c->addToolBar(tr("Curved MPR"));
  bar->setObjectName(QStringLiteral("CPR"));
  auto* planes = new QActionGroup(c);
  const QString planeNames[3] = {tr("Axial"), tr("Coronal"), tr("Sagittal")};
  for (int i = 0; i < 3; ++i) {
    QAction* a = bar->addAction(planeNames[i], c, [c, i] { c->setPlaneOrientation(i); });
    a->setCheckable(true);
    // Coronal is checked to match `orientation`'s starting value of 1 and the
    // setPlaneOrientation(1) call below.
    a->setChecked(i == 1);
    planes->addAction(a);
  }
  bar->addSeparator();
  auto* modes = new QActionGroup(c);
  QAction* straightened = bar->addAction(tr("Straightened"), c, [c] { c->setStretched(false); });
  QAction* stretched = bar->addAction(tr("Stretched"), c, [c] { c->setStretched(true); });
  for (QAction* a : {straightened, stretched}) {
    a->setCheckable(true);
    modes->addAction(a);
  }
  straightened->setChecked(true);
  bar->addSeparator();
  bar->addAction(tr("Remove Last Point"), c, &CPRController::removeLastPathPoint);
  // An empty list still goes through rebuildPath, which resets the path and clears the lines.
  bar->addAction(tr("Clear Path"), c, [c] { c->setPathPoints({}); });

  // Gives the plane source its first planes. Until this call the plane view has nothing to show.
  c->setPlaneOrientation(1);
  c->statusBar()->showMessage(
      tr("Click points along the vessel with the Path tool; scroll to follow it between clicks."));
  c->setWindowTitle(tr("Curved MPR — %1").arg(viewer->windowTitle()));
  c->resize(1240, 760);
  return c;
}

CPRController::~CPRController() {
  // The views go before the sources they show; the sources take their ROIs with them.
  delete d->planeView;
  delete d->cprView;
  for (DCMView* v : d->transverseViews) delete v;
  d->planeView = nullptr;
  d->cprView = nullptr;
  d->transverseViews = {};
  delete d->planeSource;
  delete d->stretchedSource;
  delete d->straightenedSource;
  for (PathPlaneSource* s : d->transverseSources) delete s;
}

DCMView* CPRController::selectedView() const {
  // The plane view is always the one reported as selected.
  return d->planeView;
}
CPRView* CPRController::cprView() const {
  return d->cprView;
}
DCMView* CPRController::topTransverseView() const {
  return d->transverseViews[0];
}
DCMView* CPRController::middleTransverseView() const {
  return d->transverseViews[1];
}
DCMView* CPRController::bottomTransverseView() const {
  return d->transverseViews[2];
}
ViewerController* CPRController::viewer() const {
  return d->viewer;
}

QList<QVector3D> CPRController::pathPoints() const {
  return d->points;
}

void CPRController::setPathPoints(const QList<QVector3D>& points) {
  d->points.clear();
  for (const QVector3D& p : points)
    if (d->points.isEmpty() || (p - d->points.last()).length() >= 0.01f) d->points.append(p);
  d->rebuildPath();
}

void CPRController::addPathPoint(const QVector3D& point) {
  // A near-duplicate point returns before rebuildPath, so the path and the transverse planes stay
  // as they are.
  if (!d->points.isEmpty() && (point - d->points.last()).length() < 0.01f) return;
  d->points.append(point);
  d->rebuildPath();
}

void CPRController::removeLastPathPoint() {
  if (d->points.isEmpty()) return;
  d->points.removeLast();
  d->rebuildPath();
}

double CPRController::pathLength() const {
  return d->path ? d->path->samples.length : 0;
}

bool CPRController::isStretched() const {
  return d->cprView->reformationView() == d->cprView->stretchedView();
}

void CPRController::setStretched(bool stretched) {
  // Repaints the lines on the view that is now shown.
  d->cprView->showStretched(stretched);
  d->updateLines();
}

double CPRController::transversePosition() const {
  // The distance along the path from its first sample, in the path's units. For example, middle 40
  // with a step of 0.5 gives 20.
  return d->path ? d->middle * d->path->samples.step : 0;
}

void CPRController::setTransversePosition(double mm) {
  if (!d->path) return;
  // The inverse of transversePosition, rounded to a sample: 20.2 with a step of 0.5 gives 40.4, so
  // sample 40. placeTransverse clamps it to the path.
  d->placeTransverse(int(std::lround(mm / d->path->samples.step)));
}

int CPRController::planeOrientation() const {
  return d->orientation;
}

void CPRController::setPlaneOrientation(int orientation) {
  orientation = std::clamp(orientation, 0, 2);
  const SeriesVolume& v = d->reslicer->volume();
  const Vec3 row = v.axes[0], column = v.axes[1], normal = v.axes[2];
  // Axial, coronal and sagittal, in the toolbar's order: the volume's row and column axes, then
  // row and the negated normal, then column and the negated normal.
  const std::array<std::pair<Vec3, Vec3>, 3> frames = {
      {{row, column}, {row, -normal}, {column, -normal}}};
  // Keep the plane through the middle transverse point, or the volume centre.
  Vec3 through = v.center();
  // `middle` is never negative, because placeTransverse clamps it from 0.
  if (d->path && d->middle < d->path->samples.count())
    through = d->path->samples.points[size_t(d->middle)];
  d->orientation = orientation;
  // setPlanes returns an index, and the plane view is moved to it.
  const int index = d->planeSource->setPlanes(frames[size_t(orientation)].first,
                                              frames[size_t(orientation)].second, through);
  d->planeView->setIndex(index);
  d->planeView->update();
}

#include "host/moc_CPRController.cpp"
