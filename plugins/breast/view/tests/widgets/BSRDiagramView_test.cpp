// The breast diagram widget: the current-view guard, mouse events from the widget's y-down
// points, the snapshot to the clipboard without buttons, and the fit after a snapshot.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "BSRDiagramView.h"
#include "ViewTestSupport.h"

namespace bsr {
namespace {

class DiagramViewTest : public testing::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    view = std::make_unique<BSRDiagramView>();
    view->setLesionsArrayController(&lesions);
    view->resize(1476, 726);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }
  // The widget's (y-down) point of a design point.
  QPoint widgetPoint(const QPointF& design) const {
    const QPointF v = view->transform().map(design);
    return QPoint(qRound(v.x()), qRound(view->height() - v.y()));
  }
  BSRSegment* segment(const char* name) const {
    for (BSRSegment* s : view->controller()->segments())
      if (s->name() == QLatin1String(name)) return s;
    return nullptr;
  }

  BSRLesionsArrayController lesions;
  std::unique_ptr<BSRDiagramView> view;
};

TEST_F(DiagramViewTest, TheCurrentViewIsTheLastOneMadeAndNoneOnceItIsGone) {
  EXPECT_EQ(BSRDiagramView::view(), view.get());
  auto second = std::make_unique<BSRDiagramView>();
  EXPECT_EQ(BSRDiagramView::view(), second.get());
  second.reset();
  EXPECT_EQ(BSRDiagramView::view(), nullptr);
}

// On screen, a painting with nothing kept is one pass; kKeepDelayMs later idle time keeps the
// layers, and the next painting is composed from them.
TEST_F(DiagramViewTest, AFirstPaintingOnScreenIsOnePassAndIdleTimeKeepsTheLayers) {
  QCoreApplication::processEvents();
  view->renderer()->invalidate();
  view->repaint();
  EXPECT_TRUE(view->renderer()->layers().lastPaint().deferred);
  EXPECT_TRUE(view->renderer()->owesLayers());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !view->renderer()->owesLayers(); },
                              BSRDiagramView::kKeepDelayMs + 5000));
  view->repaint();
  EXPECT_TRUE(view->renderer()->lastDrawingUsedLayers());
  EXPECT_TRUE(view->renderer()->layers().lastPaint().drawnLayers.isEmpty());
}

TEST_F(DiagramViewTest, ADragFromATypeButtonThroughTheWidgetPlacesANewLesion) {
  QCoreApplication::processEvents();
  view->repaint();  // the buttons are hit where they were drawn
  const QRectF button = view->controller()->lesionButtons()[2]->frame();  // y-up view units
  const QPoint from(qRound(button.center().x()), qRound(view->height() - button.center().y()));
  const QPoint to = widgetPoint(testing::interiorPoint(*segment("23")));
  QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, from);
  QMouseEvent move(QEvent::MouseMove, QPointF(to), view->mapToGlobal(QPointF(to)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view.get(), &move);
  view->repaint();
  QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, to);
  ASSERT_EQ(lesions.count(), 1);
  const BSRLesion* lesion = lesions.arrangedObjects().first();
  EXPECT_EQ(lesion->type(), 2);
  EXPECT_EQ(lesion->craniocaudalSegment(), segment("23"));
  EXPECT_TRUE(view->hasFocus());
}

TEST_F(DiagramViewTest, NoNameLabelStaysUpOnceThePointerHasLeft) {
  QCoreApplication::processEvents();
  view->repaint();
  const QRectF button = view->controller()->lesionButtons()[4]->frame();  // y-up view units
  const QPoint over(qRound(button.center().x()), qRound(view->height() - button.center().y()));
  QTest::mouseMove(view.get(), over);
  QMouseEvent move(QEvent::MouseMove, QPointF(over), view->mapToGlobal(QPointF(over)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view.get(), &move);
  ASSERT_TRUE(view->controller()->lesionButtons()[4]->mouseOver());
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(view.get(), &leave);
  for (const auto& b : view->controller()->lesionButtons()) EXPECT_FALSE(b->mouseOver());
}

TEST_F(DiagramViewTest, CopyPutsAPDFWithoutButtonsAndShowsOnlyTheTypeButtonsAgain) {
  std::unique_ptr<BSRLesion> refused;
  BSRLesion* lesion = lesions.addLesion(refused);
  lesion->setObliqueSegment(segment("9"));
  view->controller()->showAllCharacterizationButtons();
  view->copy();
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  const QByteArray pdf = data->data(QStringLiteral("application/pdf"));
  ASSERT_TRUE(pdf.startsWith("%PDF"));
  for (const auto& b : view->controller()->lesionButtons()) EXPECT_FALSE(b->hidden());
  for (const auto& b : view->controller()->characterizationButtons()) EXPECT_TRUE(b->hidden());

  // The bottom strip where the type buttons stand is blank on the page.
  if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
    GTEST_SKIP() << "no pdftoppm";
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("diagram.pdf")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(pdf);
  file.close();
  QProcess raster;
  raster.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"),
                                            QStringLiteral("144"), QStringLiteral("-singlefile"),
                                            file.fileName(), dir.filePath(QStringLiteral("page"))});
  ASSERT_TRUE(raster.waitForFinished(30000));
  const QImage page(dir.filePath(QStringLiteral("page.png")));
  ASSERT_FALSE(page.isNull());
  // The page is the design area at 2x (738 x 363 points at 144 dpi); the buttons stood from 5 to
  // 35 view units above the bottom, 350 wide in the middle.
  int marked = 0;
  for (int y = page.height() - 36; y < page.height() - 4; ++y)
    for (int x = page.width() / 2 - 175; x < page.width() / 2 + 175; ++x)
      if (qGray(page.pixel(x, y)) < 200) ++marked;
  EXPECT_EQ(marked, 0);
}

TEST_F(DiagramViewTest, ASnapshotOfAnotherSizeLeavesTheFitToTheBounds) {
  const QTransform fitted = view->transform();
  view->dataWithPDFInsideRect(QRectF(0, 0, 300, 200));
  EXPECT_EQ(view->transform(), fitted);
  EXPECT_EQ(view->controller()->transform(), fitted);
}

}  // namespace
}  // namespace bsr

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
