// The TAVI window's user-facing costs: a capture of a 1000 x 1000 picture (budget 50 ms),
// preparing a report of twelve framed pictures with their JPEG files (300 ms) and a page
// switch (16 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QMainWindow>

#include "TAVICapture.h"
#include "TAVISRFindingImageView.h"
#include "TAVISRWindowController.h"
#include "TAVITestSupport.h"
#include "foundation/testing/BenchmarkCommandLine.h"
#include "host/DCMView.h"
#include "host/DCMViewSource.h"

using namespace tavi;

namespace {

// A source of one blank slice and a view that pictures 1000 x 1000 pixels, as a viewer would.
class OneSlice : public DCMViewSource {
 public:
  // The source answers every query with nothing, so any picture a capture takes comes only from
  // the view's nsimage override below.
  int imageCount() const override { return 0; }
  DCMPix* imageAt(int) override { return nullptr; }
  QList<DCMPix*> pixList() const override { return {}; }
  // Returned by reference, so the lists must live in a member rather than a temporary.
  QList<QList<ROI*>>& roiList() override { return m_rois; }
  QList<ROI*> roisOfSlice(int) const override { return {}; }
  bool addROI(ROI*, int) override { return false; }
  void deleteROI(ROI*) override {}
  DicomStudy* currentStudy() const override { return nullptr; }
  void setWLWW(double, double) override {}

 private:
  QList<QList<ROI*>> m_rois;
};

class PictureView : public DCMView {
 public:
  using DCMView::DCMView;
  // A fresh gray 1000 x 1000 picture is built on every call, so each timed capture also pays for
  // allocating and filling it.
  QImage nsimage() override {
    QImage picture(1000, 1000, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    return picture;
  }
};

void BM_CaptureAThousandSquare(benchmark::State& run) {
  OneSlice source;
  PictureView view(&source);
  // The picture is square, so horizontalImageWithImage keeps its size; DoNotOptimize keeps the
  // result from being discarded.
  for (auto _ : run)
    benchmark::DoNotOptimize(
        TAVICapture::horizontalImageWithImage(TAVICapture::imageFromDCMView(&view)));
}
BENCHMARK(BM_CaptureAThousandSquare)->Unit(benchmark::kMillisecond);

// Returns a heap controller the caller owns; window() runs first so the image views exist before
// imageView is called, and every finding gets a 1000 x 1000 picture for each entry of its pictures
// table, with four letters in its view.
TAVISRWindowController* filledWindow() {
  auto* controller = new TAVISRWindowController();
  controller->window();
  for (int i = 0; i < kTAVIFindingCount; ++i) {
    const auto kind = TAVIFinding(i);
    auto& f = controller->finding(kind);
    f.emplace();
    for (const TAVIFindingPicture& p : TAVIFindingTable::pictures(kind)) {
      f->setImage(tavitest::testPicture(1000, 1000), p.imageName);
      controller->imageView(p.view)->setImage(f->imageWithName(p.imageName));
      controller->imageView(p.view)->setOrientationStrings(QStringList{"R", "L", "H", "F"});
    }
  }
  return controller;
}

void BM_PrepareReportOfTwelvePictures(benchmark::State& run) {
  std::unique_ptr<TAVISRWindowController> controller(filledWindow());
  // The findings never change between iterations, so each run rebuilds the same report.
  for (auto _ : run) controller->fillReport();
}
BENCHMARK(BM_PrepareReportOfTwelvePictures)->Unit(benchmark::kMillisecond);

void BM_PageSwitch(benchmark::State& run) {
  std::unique_ptr<TAVISRWindowController> controller(filledWindow());
  controller->showWindow();
  const QList<TAVIFinding> pages = TAVIFindingTable::pages();
  // The counter cycles through the pages because showing the page already shown does nothing; with
  // two pages, steps 0, 1, 2 show pages 0, 1, 0, each a real switch.
  qsizetype step = 0;
  for (auto _ : run) {
    controller->showPage(pages[step++ % pages.size()]);
    // Lets the layout and window resize caused by the switch run inside the timed iteration.
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_PageSwitch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  n2::CommandLine commandLine(QStringLiteral("The TAVI window's benchmarks."));
  // A value means the command line already ended the run, and it becomes the exit code.
  if (const std::optional<int> ended =
          n2::testing::readBenchmarkCommandLine<QApplication>(commandLine, &argc, argv))
    return *ended;
  tavitest::setUpProcess();
  QApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
