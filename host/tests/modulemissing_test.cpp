// The host's late-loaded modules when they cannot be loaded (this program points the module
// folder at a private folder that holds only the DICOM module, which reading the test files
// needs): the reformation viewers, the 3D view, the PDF converter, the decoding of JPEG pixel data
// and the saved states' structured reports each say they cannot work and why, in one log line,
// and nothing crashes. A missing DICOM module: dicommodulemissing_test.cpp.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include "DicomModules.h"
#include "HostModules.h"
#include "SeriesVolume.h"
#include "ViewerTestSupport.h"
#include "VolumeReslicer.h"
#include "foundation/Log.h"
#include "host/AppController.h"
#include "host/DCMPix.h"
#include "host/DicomDatabase.h"
#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/SRAnnotation.h"
#include "host/VRController.h"
#include "host/ViewerController.h"
#include "host/testing/StudyFixture.h"

namespace {

QString moduleFolder() {
  static const QTemporaryDir folder;
  return folder.path();
}
// Before anything asks for a module: the folder is read once.
const bool kFolderSet =
    QFile::link(QStringLiteral(CORVIA_BINARY_DIR "/host/libcorviahost_dicom.so"),
                QDir(moduleFolder()).filePath(QStringLiteral("libcorviahost_dicom.so"))) &&
    qputenv("CORVIA_MODULE_DIR", QFile::encodeName(moduleFolder()));

class ModuleMissingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kFolderSet);
    qunsetenv("DISPLAY");
    ASSERT_TRUE(dir.isValid());
    previous = n2::setLogSink([this](const QString& line) { log << line; });
  }
  void TearDown() override {
    n2::setLogSink(previous);
    for (ViewerController* v : ViewerController::allViewers()) v->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  ViewerController* openSeries() {
    viewertest::SeriesSpec spec;
    spec.rows = 16;
    spec.columns = 16;
    spec.slices = 6;
    const QStringList paths = viewertest::writeSeries(dir.filePath(QStringLiteral("s")), spec);
    QString error;
    ViewerController* v = ViewerController::newViewerWithFiles(paths, &error);
    EXPECT_NE(v, nullptr) << error.toStdString();
    return v;
  }

  QTemporaryDir dir;
  QStringList log;
  n2::LogSink previous;
};

TEST_F(ModuleMissingTest, ModulesAreLookedForInTheOverriddenFolderAndTheErrorNamesTheFile) {
  EXPECT_EQ(hostmodules::moduleDirectory(), moduleFolder());
  EXPECT_NE(hostmodules::dicomModule(), nullptr);
  QString vtkError, pdfError, codecsError, srError;
  EXPECT_EQ(hostmodules::vtkModule(&vtkError), nullptr);
  EXPECT_EQ(hostmodules::pdfModule(&pdfError), nullptr);
  EXPECT_EQ(hostmodules::codecsModule(&codecsError), nullptr);
  EXPECT_EQ(hostmodules::srModule(&srError), nullptr);
  const QDir folder(moduleFolder());
  for (const auto& [error, file] : {std::pair{vtkError, "libcorviahost_vtk.so: "},
                                    std::pair{pdfError, "libcorviahost_pdf.so: "},
                                    std::pair{codecsError, "libcorviahost_codecs.so: "},
                                    std::pair{srError, "libcorviahost_sr.so: "}})
    EXPECT_TRUE(error.startsWith(folder.filePath(QString::fromLatin1(file))))
        << error.toStdString();
}

TEST_F(ModuleMissingTest, ReformationViewersRefuseToOpenAndSayWhy) {
  ViewerController* v = openSeries();
  ASSERT_TRUE(v);
  struct Case {
    const char* name;
    std::function<bool(QString*)> open;
  } cases[] = {
      {"MPR", [v](QString* e) { return v->openMPRViewer(e) != nullptr; }},
      {"curved MPR", [v](QString* e) { return v->openCPRViewer(e) != nullptr; }},
  };
  for (const Case& c : cases) {
    log.clear();
    QString error;
    EXPECT_FALSE(c.open(&error)) << c.name;
    EXPECT_TRUE(error.contains(QLatin1String("libcorviahost_vtk.so"))) << error.toStdString();
    ASSERT_EQ(log.size(), 1) << c.name << ": " << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.first().contains(QLatin1String("cannot open"))) << log.first().toStdString();
    EXPECT_TRUE(log.first().contains(QLatin1String("libcorviahost_vtk.so")));
  }

  // Used directly, a reslicer samples the volume's lowest value and curved paths are refused.
  EXPECT_FALSE(VolumeReslicer::available());
  auto volume = SeriesVolume::fromImages(v->pixList());
  ASSERT_TRUE(volume);
  VolumeReslicer reslicer(volume);
  hostgeom::PlaneGrid grid;
  grid.origin = volume->center();
  grid.width = 5;
  grid.height = 4;
  EXPECT_EQ(reslicer.reslice(grid), DCMPixValues(20, volume->minValue));
  EXPECT_FALSE(VolumeReslicer::samplePath({{0, 0, 0}, {10, 0, 0}, {20, 5, 0}}, 1, {0, 1, 0}));
}

TEST_F(ModuleMissingTest, ThreeDimensionalViewShowsWhyItCannotRender) {
  ViewerController* v = openSeries();
  ASSERT_TRUE(v);
  auto volume = SeriesVolume::fromImages(v->pixList());
  ASSERT_TRUE(volume);
  VRView view(volume);
  view.resize(300, 300);
  view.azimuth(30);
  view.elevation(20);
  view.roll(10);
  view.resetCamera();
  EXPECT_TRUE(view.nsimage(true).isNull());
  EXPECT_FALSE(view.grab().isNull());  // paints its message
}

TEST_F(ModuleMissingTest, PdfConversionFailsInOneLogLineAndWritesNothing) {
  const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
  {
    QPdfWriter writer(pdf);
    QPainter p(&writer);
    p.drawRect(QRectF(10, 10, 100, 50));
  }
  const QString svg = dir.filePath(QStringLiteral("page.svg"));
  EXPECT_FALSE(AppController::binpdf(pdf, svg));
  EXPECT_FALSE(QFile::exists(svg));
  ASSERT_EQ(log.size(), 1) << log.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(log.first().contains(QLatin1String("libcorviahost_pdf.so")))
      << log.first().toStdString();
}

// The DCMTK modules are told once in the log, when first needed; their features fail with the
// module's error and the rest of the file handling works on (an uncompressed or RLE image, the
// study's files).
TEST_F(ModuleMissingTest, CompressedImagesAndSavedStatesFailWithTheModulesError) {
  const QStringList study = hosttesting::writeStudy(dir.filePath(QStringLiteral("study")));
  ASSERT_EQ(study.size(), 1);
  const QString jpeg = dir.filePath(QStringLiteral("jpeg.dcm"));
  QImage picture(8, 8, QImage::Format_Grayscale8);
  picture.fill(100);
  ASSERT_TRUE(hosttesting::writeJpegBaselineImage(jpeg, picture, study.first()));
  for (int attempt = 0; attempt < 2; ++attempt) {
    QString error;
    EXPECT_TRUE(DCMPix::loadFile(jpeg, &error).empty());
    EXPECT_TRUE(error.contains(QLatin1String("cannot decode"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("libcorviahost_codecs.so"))) << error.toStdString();
  }
  ASSERT_EQ(log.size(), 1) << log.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(log.first().contains(QLatin1String("libcorviahost_codecs.so")));
  QString error;
  EXPECT_EQ(DCMPix::loadFile(study.first(), &error).size(), 1u) << error.toStdString();

  log.clear();
  const QString srPath = dir.filePath(QStringLiteral("state.dcm"));
  SRAnnotation written(QByteArray("state"), study.first(), 5152, QStringLiteral("Report SR"));
  EXPECT_FALSE(written.writeToFileAtPath(srPath));
  EXPECT_TRUE(written.errorString().contains(QLatin1String("libcorviahost_sr.so")))
      << written.errorString().toStdString();
  EXPECT_FALSE(QFile::exists(srPath));
  const SRAnnotation read(study.first());
  EXPECT_FALSE(read.isValid());
  EXPECT_TRUE(read.errorString().startsWith(study.first() + QStringLiteral(": ")))
      << read.errorString().toStdString();
  EXPECT_TRUE(read.errorString().contains(QLatin1String("libcorviahost_sr.so")));
  // The module's failure once, the failed write once.
  ASSERT_EQ(log.size(), 2) << log.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(log[0].contains(QLatin1String("structured reports cannot be read or written")));
  EXPECT_TRUE(log[1].contains(QLatin1String("SR not written")));
}

// A file whose reading cannot be done (its JPEG pixel data while the codecs module cannot be
// loaded) is left out of the viewer of its database series with why, but says nothing of the
// file: the database keeps its image and never notes it unreadable (a study given up for its
// unreadable files would move it aside). A file of the series cut short is noted.
TEST_F(ModuleMissingTest, AFileTheReadingCannotBeDoneForIsNeverNotedUnreadable) {
  const QString incoming = dir.filePath(QStringLiteral("incoming"));
  hosttesting::StudySpec spec;
  spec.images = 3;
  spec.sopInstanceUIDs = {QStringLiteral("1.2.826.0.1.3680043.9.7.1"),
                          QStringLiteral("1.2.826.0.1.3680043.9.7.2"),
                          QStringLiteral("1.2.826.0.1.3680043.9.7.3")};
  const QStringList files = hosttesting::writeStudy(incoming, spec);
  ASSERT_EQ(files.size(), 3);
  QImage picture(8, 8, QImage::Format_Grayscale8);
  picture.fill(100);
  const QString jpeg = dir.filePath(QStringLiteral("jpeg.dcm"));
  ASSERT_TRUE(hosttesting::writeJpegBaselineImage(jpeg, picture, files[1]));
  ASSERT_TRUE(QFile::remove(files[1]) && QFile::rename(jpeg, files[1]));
  DicomDatabase database(dir.filePath(QStringLiteral("db")));
  ASSERT_EQ(database.addFilesAtPaths({incoming}).size(), 3);
  DicomSeries* series = database.studies().value(0)->series().value(0);
  ASSERT_TRUE(series);
  // The file stored for image `i` of the series, while the series holds its record.
  const auto storedFile = [&](int i) {
    for (DicomImage* image : series->images())
      if (image->sopInstanceUID() == spec.sopInstanceUIDs[i]) return image->completePath();
    return QString();
  };
  const QString compressed = storedFile(1);
  const QString cut = storedFile(2);
  ASSERT_FALSE(compressed.isEmpty());
  QFile cutFile(cut);
  ASSERT_TRUE(cutFile.resize(cutFile.size() - 40));

  QString error;
  ViewerController* v = ViewerController::newViewerForSeries(series, &error);
  ASSERT_TRUE(v) << error.toStdString();
  EXPECT_EQ(v->pixList().size(), 1);
  const QStringList notShown = v->unreadableFiles();
  ASSERT_EQ(notShown.size(), 2) << notShown.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(notShown.filter(compressed).value(0).contains(QLatin1String("libcorviahost_codecs")))
      << notShown.join(QLatin1Char('\n')).toStdString();
  QCoreApplication::processEvents();
  const QStringList noted = series->study()->unreadableFiles();
  ASSERT_EQ(noted.size(), 1) << noted.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(noted[0].startsWith(cut + QStringLiteral(": "))) << noted[0].toStdString();
  EXPECT_EQ(storedFile(1), compressed);
  EXPECT_TRUE(storedFile(2).isEmpty());
  delete v;
}

}  // namespace
