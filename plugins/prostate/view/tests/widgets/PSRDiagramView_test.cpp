// The map widget: mouse events through the fit, the colour sets on screen and in the PDF, the
// shared map reference, and a gesture whose release was lost.

#include <QApplication>
#include <QBackingStore>
#include <QClipboard>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include "PSRDiagramView.h"
#include "PSRLesionRepresentation.h"
#include "ViewTestSupport.h"
#include "host/HostApplication.h"
#include "kit/CurrentView.h"

namespace psr::test {
namespace {

class PSRViewDiagramViewTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    gDarkAppearance = false;
    lesions = std::make_unique<PSRLesionsArrayController>();
    view = std::make_unique<PSRDiagramView>();
    view->setLesionsArrayController(lesions.get());
    view->resize(508, 580);  // a scale of 2, no margins
  }
  void TearDown() override {
    view.reset();
    lesions.reset();
    gDarkAppearance = false;
    ModelTest::TearDown();
  }

  // Design point to the widget's (y-down) pixel position.
  QPointF widgetPoint(const QPointF& design) const {
    return QPointF(design.x() * 2, 580 - design.y() * 2);
  }

  void send(QEvent::Type type, const QPointF& design, Qt::MouseButton button,
            Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = {}) {
    const QPointF local = widgetPoint(design);
    QMouseEvent event(type, local, view->mapToGlobal(local), button, buttons, modifiers);
    QApplication::sendEvent(view.get(), &event);
  }
  void press(const QPointF& p) {
    send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
  }
  void drag(const QPointF& p, Qt::KeyboardModifiers m = {}) {
    send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, m);
  }
  void release(const QPointF& p) {
    send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
  }
  void hover(const QPointF& p) { send(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }

  PSRSegment* sector(const char* key, quint64 level, quint64 side) const {
    return sectorWith(view->segments(), QString::fromLatin1(key), level, side);
  }

  // What the window shows: a synchronous painting into its backing store.
  QImage screen() {
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get())) return QImage();
    view->repaint();
    QPaintDevice* device = view->backingStore() ? view->backingStore()->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return QImage();
    return static_cast<QImage*>(device)->copy(QRect(QPoint(0, 0), view->size()));
  }

  std::unique_ptr<PSRLesionsArrayController> lesions;
  std::unique_ptr<PSRDiagramView> view;
};

TEST_F(PSRViewDiagramViewTest, ADragThroughTheFitCreatesALesionInDesignUnits) {
  PSRSegment* s = sector("PZpl", PSRSegmentLevelMid, PSRSegmentSideLeft);
  const QPointF c = deepPoint(s);
  for (const bool shift : {false, true}) {
    lesions->removeAllObjects();
    QSignalSpy changes(view.get(), &PSRDiagramView::lesionDidChange);
    const Qt::KeyboardModifiers m = shift ? Qt::ShiftModifier : Qt::NoModifier;
    press(c);
    drag(c + QPointF(4, 2), m);
    drag(c + QPointF(10, 5), m);
    release(c + QPointF(10, 5));
    ASSERT_EQ(lesions->count(), 1);
    PSRLesion* lesion = lesions->arrangedObjects().first();
    EXPECT_EQ(lesion->segment(), s);
    EXPECT_NEAR(lesion->representation()->center().x(), c.x(), 1e-9);
    EXPECT_NEAR(lesion->representation()->center().y(), c.y(), 1e-9);
    EXPECT_NEAR(lesion->pixelWidth(), 20, 1e-9);
    EXPECT_NEAR(lesion->pixelHeight(), shift ? 20 : 10, 1e-9);
    EXPECT_GE(changes.count(), 2);
  }
  // A press and release without a move creates nothing.
  press(c + QPointF(30, 0));
  release(c + QPointF(30, 0));
  EXPECT_EQ(lesions->count(), 1);
}

TEST_F(PSRViewDiagramViewTest, HoverLightsTheLocationViews) {
  hover(deepPoint(sector("TZa", PSRSegmentLevelBase, PSRSegmentSideLeft)));
  QList<int> lit;
  for (qsizetype i = 0; i < view->segmentsLocation().size(); ++i)
    if (view->segmentsLocation()[i]->state() == PSRSegmentStateHighlighted) lit.append(int(i) + 1);
  EXPECT_EQ(lit, (QList<int>{4, 14}));
}

TEST_F(PSRViewDiagramViewTest, APressRefusedByTheCapAlertLeavesNothingBehind) {
  for (int i = 0; i < PSRMaxLesionCount; ++i) lesions->add();
  const QPointF c = deepPoint(sector("PZpl", PSRSegmentLevelMid, PSRSegmentSideLeft));
  press(c);
  EXPECT_EQ(ui.alerts.size(), 1u);
  // The gesture ended with the alert, which may have taken the release.
  EXPECT_FALSE(view->controller()->isGestureInProgress());
  EXPECT_EQ(view->controller()->createdLesionRepresentation(), nullptr);
  hover(c + QPointF(5, 5));
  EXPECT_EQ(view->controller()->createdLesionRepresentation(), nullptr);
  EXPECT_EQ(lesions->count(), 26);
  screen();  // draws without an unlisted ellipse
}

TEST_F(PSRViewDiagramViewTest, TheSharedMapIsForgottenWithItsView) {
  EXPECT_EQ(PSRDiagramView::view(), view.get());
  auto second = std::make_unique<PSRDiagramView>();
  EXPECT_EQ(PSRDiagramView::view(), second.get());
  view.reset();  // not the current one: the current one stays
  EXPECT_EQ(PSRDiagramView::view(), second.get());
  second.reset();
  EXPECT_EQ(PSRDiagramView::view(), nullptr);
  EXPECT_EQ(kit::CurrentView<PSRDiagramView>::get(), nullptr);
  lesions->add();  // the list redraws "the map": there is none, and nothing breaks
}

// PDF to a bitmap with poppler's pdftoppm at 72 dpi.
QImage rasterize(const QByteArray& pdf) {
  QTemporaryDir dir;
  const QString in = dir.filePath(QStringLiteral("map.pdf"));
  QFile file(in);
  if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) return QImage();
  file.close();
  const QString out = dir.filePath(QStringLiteral("map"));
  QProcess::execute(QStringLiteral("pdftoppm"),
                    {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                     QStringLiteral("-singlefile"), in, out});
  return QImage(out + QStringLiteral(".png"));
}

TEST_F(PSRViewDiagramViewTest, DarkOnScreenLightInEveryRenderingAndDarkAgainAfterwards) {
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty());
  EXPECT_EQ(screen().pixelColor(2, 2), QColor(Qt::white));
  gDarkAppearance = true;
  // The first drawing after the change is already dark.
  EXPECT_EQ(screen().pixelColor(2, 2), QColor(Qt::black));
  EXPECT_EQ(view->colors().segmentStrokeColor, n2::Color::white(1));

  const QByteArray pdf = view->dataWithPDFInsideRect(view->bounds());
  ASSERT_TRUE(pdf.startsWith("%PDF"));
  const QImage page = rasterize(pdf);
  ASSERT_FALSE(page.isNull());
  EXPECT_EQ(page.size(), QSize(508, 580));
  EXPECT_EQ(page.pixelColor(2, 2), QColor(Qt::white));
  int dark = 0;
  for (int y = 0; y < page.height(); y += 2)
    for (int x = 0; x < page.width(); x += 2) dark += page.pixelColor(x, y).lightness() < 60;
  EXPECT_GT(dark, 50);  // black outlines and labels

  EXPECT_TRUE(view->usesDarkColors());
  EXPECT_EQ(view->colors().background, n2::Color::white(0));
  EXPECT_EQ(screen().pixelColor(2, 2), QColor(Qt::black));

  // The base's bitmap (clipboard) and QWidget::render (database image) are light too, and
  // leave the screen dark.
  EXPECT_EQ(view->image().pixelColor(2, 2), QColor(Qt::white));
  QImage rendered(view->size(), QImage::Format_ARGB32_Premultiplied);
  view->render(&rendered);
  EXPECT_EQ(rendered.pixelColor(2, 2), QColor(Qt::white));
  EXPECT_EQ(view->grab().toImage().pixelColor(2, 2), QColor(Qt::white));
  EXPECT_EQ(screen().pixelColor(2, 2), QColor(Qt::black));
}

TEST_F(PSRViewDiagramViewTest, CopyPutsTheLightPdfOnTheClipboard) {
  gDarkAppearance = true;
  view->copy();
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  const QByteArray pdf = data->data(QStringLiteral("application/pdf"));
  ASSERT_TRUE(pdf.startsWith("%PDF"));
  EXPECT_EQ(rasterize(pdf).pixelColor(2, 2), QColor(Qt::white));
}

// A hover lights the location views on screen only. The PDF (report maps, clipboard), the
// bitmap (PNG, TIFF, JPEG, DICOM, the database's image) and QWidget::render show what they show
// without it; the pointer leaving the map puts it out on screen too.
TEST_F(PSRViewDiagramViewTest, HoverShowsOnScreenOnlyAndGoesWhenThePointerLeaves) {
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty());
  const QPointF c = deepPoint(sector("PZpl", PSRSegmentLevelMid, PSRSegmentSideLeft));
  press(c);
  drag(c + QPointF(8, 6));
  release(c + QPointF(8, 6));
  ASSERT_EQ(lesions->count(), 1);
  hover(QPointF(5, 5));  // off every sector: the location views, lit by the drag, go out
  auto clipboardPage = [this] {
    view->copy();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data ? rasterize(data->data(QStringLiteral("application/pdf"))) : QImage();
  };
  const QImage screenBefore = screen();
  const QImage imageBefore = view->image();
  const QImage grabBefore = view->grab().toImage();
  const QImage pdfBefore = rasterize(view->dataWithPDFInsideRect(view->bounds()));
  ASSERT_FALSE(pdfBefore.isNull());
  const QImage clipboardBefore = clipboardPage();

  hover(deepPoint(sector("TZa", PSRSegmentLevelBase, PSRSegmentSideLeft)));
  int lit = 0;
  for (const PSRSegment* s : view->segmentsLocation())
    lit += s->state() == PSRSegmentStateHighlighted;
  ASSERT_EQ(lit, 2);
  EXPECT_NE(screen(), screenBefore);
  EXPECT_EQ(view->image(), imageBefore);
  EXPECT_EQ(view->grab().toImage(), grabBefore);
  EXPECT_EQ(rasterize(view->dataWithPDFInsideRect(view->bounds())), pdfBefore);
  EXPECT_EQ(clipboardPage(), clipboardBefore);
  EXPECT_NE(screen(), screenBefore);  // the renderings did not put it out on screen

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(view.get(), &leave);
  for (const PSRSegment* s : view->segmentsLocation()) EXPECT_EQ(s->state(), PSRSegmentStateNormal);
  EXPECT_EQ(screen(), screenBefore);
}

TEST_F(PSRViewDiagramViewTest, MouseMappingSurvivesARenderingFittedElsewhere) {
  view->dataWithPDFInsideRect(QRectF(0, 0, 127, 145));  // fits to another rectangle
  const QPointF c = deepPoint(sector("PZpl", PSRSegmentLevelMid, PSRSegmentSideLeft));
  press(c);
  drag(c + QPointF(10, 5));
  release(c + QPointF(10, 5));
  ASSERT_EQ(lesions->count(), 1);
  EXPECT_NEAR(lesions->arrangedObjects().first()->pixelWidth(), 20, 1e-9);
}

}  // namespace
}  // namespace psr::test
