// Exports of the report window: file types and extensions, CSV text, the diagram as a DICOM
// secondary capture (composited on white), the PDF, TIFF, JPEG and PNG files, the clipboard and
// the SVG conversion in a private folder.

#include <gtest/gtest.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextEdit>
#include <functional>
#include <memory>

#include "WindowTestSupport.h"
#include "foundation/Alerts.h"
#include "foundation/testing/SmallDisk.h"
#include "host/DicomDatabase.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/ViewerController.h"

namespace {

// Full disks of the tests' own: entered before any thread exists.
const bool kPrivateMounts = n2::testing::SmallDisk::enterPrivateMountNamespace();

using Controller = fwtest::TDYStructuredReportWindowController;
using windowtest::TestWindowController;

// The valid types are exactly 0 to 5, each mapped to one extension in that order; anything outside
// that range, negative or large, yields an empty string.
TEST(WindowExports, ExtensionsOfTheExportTypes) {
  const QStringList expected = {"pdf", "tiff", "jpeg", "png", "dcm", "csv"};
  for (int type = 0; type < 6; ++type)
    EXPECT_EQ(Controller::extensionForFileType(type), expected[type]) << type;
  for (int type : {-1, 6, 1000}) EXPECT_EQ(Controller::extensionForFileType(type), QString());
}

// Every field is wrapped in double quotes and every line, including the last, ends in a newline.
TEST(WindowExports, CSVQuotesEveryFieldAndDoublesEmbeddedQuotes) {
  EXPECT_EQ(Controller::CSVStringWithHeaders({"A", "B"}, {{"1", "2"}}),
            QStringLiteral("\"A\",\"B\"\n\"1\",\"2\"\n"));
  // No headers and no rows produce no text at all, not even a newline.
  EXPECT_EQ(Controller::CSVStringWithHeaders({}, {}), QString());
  // An empty row still writes its line, so `{{}, {"x"}}` gives a bare newline followed by `"x"`.
  EXPECT_EQ(Controller::CSVStringWithHeaders({}, {{}, {"x"}}), QStringLiteral("\n\"x\"\n"));
  // Embedded quotes are doubled inside the quoted field, while a comma or newline inside a field
  // is kept as it is, because the quotes already enclose it.
  EXPECT_EQ(Controller::CSVStringWithHeaders({}, {{"5\" \"lesion\"", "a,b\nc"}}),
            QStringLiteral("\"5\"\" \"\"lesion\"\"\",\"a,b\nc\"\n"));
}

// A field starting with `=`, `+`, `-` or `@` gets a leading apostrophe before being quoted. A lone
// `-` or `+`, a plain number such as `-3.5`, a sign in mid-field or an empty field is written
// unchanged.
TEST(WindowExports, CSVFieldsASpreadsheetWouldRunAreDefused) {
  const struct {
    const char* field;
    const char* written;
  } cases[] = {
      {"=HYPERLINK(\"http://x\",\"c\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"c\"\")\""},
      {"+cmd|' /C calc'!A0", "\"'+cmd|' /C calc'!A0\""},
      {"-2+3", "\"'-2+3\""},
      {"@SUM(A1)", "\"'@SUM(A1)\""},
      {"=", "\"'=\""},
      {"-", "\"-\""},  // a negative DCE score
      {"+", "\"+\""},
      {"-3.5", "\"-3.5\""},
      {"a=b", "\"a=b\""},
      {"", "\"\""},
  };
  // Each case is a single field in a single row with no headers, so the expected text is that
  // quoted field plus one newline.
  for (const auto& c : cases)
    EXPECT_EQ(Controller::CSVStringWithHeaders({}, {{QString::fromUtf8(c.field)}}),
              QString::fromUtf8(c.written) + QLatin1Char('\n'))
        << c.field;
  // Headers go through the same rule.
  EXPECT_EQ(Controller::CSVStringWithHeaders({"=1"}, {}), QStringLiteral("\"'=1\"\n"));
}

// One pixel of grey `colour` with the given alpha is composited over a white of the given level.
// For `{128, 200, 1.0}`: t = 128/255 ≈ 0.502, and 127 + 0.502 × 200 ≈ 227.4 truncates to 227. For
// `{64, 255, 0.0}`: the black background adds nothing, and t × 255 = 64.
TEST(WindowExports, TransparencyIsCompositedOnTheBackgroundAndTruncated) {
  struct Case {
    int alpha, colour;
    double background;
    int sample;
  } cases[] = {
      {0, 200, 1.0, 255},    // transparent: the background exactly
      {255, 200, 1.0, 200},  // opaque: the colour
      {128, 0, 1.0, 126},    // (1 - t) * 255 + t * c in single precision, truncated
      {128, 200, 1.0, 227}, {0, 10, 0.5, 127},  // 127.5 truncated
      {64, 255, 0.0, 64},
  };
  for (const Case& c : cases) {
    // ARGB32 is non-premultiplied, so `qRgba` stores the colour and alpha exactly as given.
    QImage img(1, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(c.colour, c.colour, c.colour, c.alpha));
    // The result is packed RGB with no alpha, so one pixel must give exactly three bytes.
    const QByteArray rgb = Controller::compositedRGBSamples(img, n2::Color::white(c.background));
    ASSERT_EQ(rgb.size(), 3);
    // The pixel is grey, so R, G and B must all equal the same expected sample.
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(uchar(rgb[k]), c.sample) << c.alpha << " " << c.colour << " " << c.background;
  }
}

// The fixture builds a database with one study, opens a viewer on it and shows a report window
// bound to that viewer. Save panels and alerts are answered by the scripted interaction instead of
// a user.
class WindowExportsTest : public ::testing::Test {
 protected:
  // Each ASSERT returns early from SetUp, and gtest then skips the test body, so no test runs
  // without a study and a viewer.
  void SetUp() override {
    db.reset(windowtest::newDatabase());
    study = windowtest::addStudy(db.get());
    ASSERT_TRUE(study);
    viewer = windowtest::openViewer(study);
    ASSERT_TRUE(viewer);
    controller = new TestWindowController();
    controller->setViewerController(viewer);
    controller->showWindow();
  }
  // The window and every viewer are closed, then deferred deletions are flushed. This destroys
  // objects queued with deleteLater before the next test, and it leaves the QPointer members null.
  void TearDown() override {
    if (controller) controller->close();
    for (ViewerController* v : ViewerController::allViewers()) v->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The tag values one test reads back from a written DICOM file. Any tag that is absent keeps its
  // default.
  struct Dicom {
    // `ok` is true only when the file loaded and pixel data was found.
    bool ok = false;
    OFString sopClass, photometric, seriesDescription, patientName;
    Sint32 seriesNumber = 0;
    // `planar` starts at 9 rather than 0, so a file lacking PlanarConfiguration fails the check
    // that it is 0.
    Uint16 samples = 0, rows = 0, columns = 0, planar = 9;
    const Uint8* pixels = nullptr;
    DcmFileFormat file;
    // Samples are interleaved RGB, three bytes per pixel in row order. With 254 columns, pixel(5,
    // 285) starts at byte (285 × 254 + 5) × 3 = 217185. The size_t cast keeps the multiplication
    // out of int range.
    QColor pixel(int x, int y) const {
      const Uint8* p = pixels + (size_t(y) * columns + x) * 3;
      return QColor(p[0], p[1], p[2]);
    }
  };
  static std::unique_ptr<Dicom> readDicom(const QString& path) {
    auto d = std::make_unique<Dicom>();
    // On a load failure the empty Dicom is returned with `ok` false, so callers check `ok` before
    // reading fields.
    if (d->file.loadFile(QFile::encodeName(path).constData()).bad()) return d;
    DcmDataset* ds = d->file.getDataset();
    ds->findAndGetOFString(DCM_SOPClassUID, d->sopClass);
    ds->findAndGetOFString(DCM_PhotometricInterpretation, d->photometric);
    ds->findAndGetOFString(DCM_SeriesDescription, d->seriesDescription);
    ds->findAndGetOFString(DCM_PatientName, d->patientName);
    ds->findAndGetSint32(DCM_SeriesNumber, d->seriesNumber);
    ds->findAndGetUint16(DCM_SamplesPerPixel, d->samples);
    ds->findAndGetUint16(DCM_PlanarConfiguration, d->planar);
    ds->findAndGetUint16(DCM_Rows, d->rows);
    ds->findAndGetUint16(DCM_Columns, d->columns);
    // The pointer refers into the dataset held by `file`, so it stays valid only as long as the
    // returned Dicom lives.
    ds->findAndGetUint8Array(DCM_PixelData, d->pixels);
    d->ok = d->pixels != nullptr;
    return d;
  }

  // `ui` is declared before `scopedUi` because scopedUi takes its address. Members are destroyed
  // in reverse order, so the scope ends before `ui` is destroyed.
  n2::ScriptedUserInteraction ui;
  n2::ScopedUserInteraction scopedUi{&ui};
  windowtest::LogCapture log;
  // Each test writes into its own temporary folder, which is removed along with the fixture.
  QTemporaryDir dir;
  std::unique_ptr<DicomDatabase> db;
  DicomStudy* study = nullptr;
  QPointer<ViewerController> viewer;
  QPointer<TestWindowController> controller;
};

TEST_F(WindowExportsTest, DiagramAsDicomIsAnRGBSecondaryCaptureOnWhite) {
  // The diagram view knows its controller once the window is built.
  EXPECT_EQ(controller->diagram->windowController(), controller.data());
  const QString path = dir.filePath(QStringLiteral("diagram.dcm"));
  const int seriesBefore = study->series().size();
  // On success the method returns the path it wrote, and on failure an empty string, as the end of
  // this test shows.
  EXPECT_EQ(controller->createDICOMImageFromView(controller->diagram, n2::Color::white(1), path),
            path);
  auto d = readDicom(path);
  ASSERT_TRUE(d->ok);
  EXPECT_EQ(d->sopClass, OFString(UID_SecondaryCaptureImageStorage));
  EXPECT_EQ(d->photometric, OFString("RGB"));
  EXPECT_EQ(d->samples, 3);
  EXPECT_EQ(d->planar, 0);
  EXPECT_EQ(d->seriesNumber, 85469);
  EXPECT_EQ(d->seriesDescription, OFString("Corvia Structured Report Diagram"));
  EXPECT_EQ(d->patientName, OFString("Doe^Jane"));
  // These are ASSERTs because `pixel()` does no bounds check; the coordinates read below are valid
  // only for this size.
  ASSERT_EQ(d->columns, 254);
  ASSERT_EQ(d->rows, 290);
  EXPECT_EQ(d->pixel(5, 285), QColor(255, 0, 0));       // the square at the design origin
  EXPECT_EQ(d->pixel(200, 10), QColor(255, 255, 255));  // transparent became white
  EXPECT_EQ(study->series().size(), seriesBefore) << "a file at a chosen path is not imported";
  // The written file is checked by the external `dciodvfy` tool. Channels are merged so that its
  // diagnostics are read whichever stream they go to, and the wait is capped at 60 seconds.
  QProcess verifier;
  verifier.setProcessChannelMode(QProcess::MergedChannels);
  verifier.start(QStringLiteral("dciodvfy"), {path});
  ASSERT_TRUE(verifier.waitForFinished(60000));
  const QStringList errors =
      QString::fromLocal8Bit(verifier.readAll()).split('\n').filter(QRegularExpression("^Error"));
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

  // Added to the study: the plug-in's diagram series, imported.
  controller->diagramID = 7001;
  controller->diagramDescription = QStringLiteral("Test Diagram");
  controller->addDiagramToDatabase();
  const QList<DicomSeries*> added =
      windowtest::seriesOf(study, 7001, QStringLiteral("Test Diagram"));
  ASSERT_EQ(added.size(), 1);
  ASSERT_EQ(added[0]->images().size(), 1);

  // Without a viewer nothing is written.
  controller->setViewerController(nullptr);
  const QString none = dir.filePath(QStringLiteral("none.dcm"));
  EXPECT_EQ(controller->createDICOMImageFromView(controller->diagram, n2::Color::white(1), none),
            QString());
  EXPECT_FALSE(QFile::exists(none));
}

// Member-function pointers let one loop drive all six exports. `readerFormat` is empty for the
// formats QImageReader cannot open, and those go to their own branches below.
TEST_F(WindowExportsTest, ExportsOpenInStandardReaders) {
  struct Case {
    void (Controller::*action)();
    QString extension;
    QByteArray readerFormat;
  } cases[] = {
      {&Controller::exportAsPDF, "pdf", {}},       {&Controller::exportAsTIFF, "tiff", "tiff"},
      {&Controller::exportAsJPEG, "jpeg", "jpeg"}, {&Controller::exportAsPNG, "png", "png"},
      {&Controller::exportAsDICOM, "dcm", {}},     {&Controller::exportAsCSV, "csv", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension.toStdString());
    // The recorded panels are cleared on each pass so that index 0 is always this export's panel.
    ui.savePanels.clear();
    // The answer lacks the extension: the export adds it.
    ui.savePanelAnswers = {dir.filePath(QStringLiteral("export"))};
    (controller.data()->*c.action)();
    ASSERT_EQ(ui.savePanels.size(), 1u);
    EXPECT_EQ(ui.savePanels[0].suggestedName,
              QStringLiteral("Corvia Structured Report Diagram.") + c.extension);
    EXPECT_EQ(ui.savePanels[0].allowedExtensions, QStringList{c.extension});
    const QString path = dir.filePath(QStringLiteral("export.") + c.extension);
    ASSERT_TRUE(QFile::exists(path));
    if (!c.readerFormat.isEmpty()) {
      QImageReader reader(path);
      EXPECT_EQ(reader.format(), c.readerFormat);
      const QImage img = reader.read();
      ASSERT_FALSE(img.isNull()) << reader.errorString().toStdString();
      EXPECT_EQ(img.size(), QSize(254, 290));
      // Thresholds rather than exact values, because JPEG is lossy and moves the red square's
      // samples a little.
      EXPECT_GT(qRed(img.pixel(5, 285)), 200);
      EXPECT_LT(qGreen(img.pixel(5, 285)), 60);
      if (c.extension == QLatin1String("jpeg")) {
        // No alpha in JPEG: the empty part is white, not black.
        EXPECT_GT(qGray(img.pixel(200, 10)), 240);
      }
    } else if (c.extension == QLatin1String("pdf")) {
      EXPECT_EQ(reporttest::pdfPageCount(path), 1);
      // One point per pixel: the page has the diagram's 254 by 290 size.
      EXPECT_TRUE(reporttest::run("pdfinfo", {path}).contains("254 x 290 pts"));
    } else if (c.extension == QLatin1String("dcm")) {
      auto d = readDicom(path);
      EXPECT_TRUE(d->ok);
      EXPECT_EQ(d->seriesNumber, 85469);
    } else {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      // Cells with quotes are doubled, and the accented name must come out as UTF-8 bytes.
      EXPECT_EQ(f.readAll(), QStringLiteral("\"Name\",\"Size\"\n\"Lesion \"\"A\"\"\",\"12\"\n"
                                            "\"Lésion B\",\"7\"\n")
                                 .toUtf8());  // UTF-8, no byte-order mark
    }
  }
  EXPECT_TRUE(ui.alerts.empty());
}

// PNG is lossless: the file is compressed (a plain diagram is mostly even areas) and decodes to
// the very pixels of the diagram, alpha included.
TEST_F(WindowExportsTest, PngExportIsCompressedAndKeepsEveryPixel) {
  const QString path = dir.filePath(QStringLiteral("diagram.png"));
  ui.savePanelAnswers = {path};
  controller->exportAsPNG();
  ASSERT_TRUE(ui.alerts.empty());
  const QImage drawn = controller->diagram->image().convertToFormat(QImage::Format_ARGB32);
  // Four bytes per pixel uncompressed. For the 254 by 290 diagram the other tests check, that is
  // 294,640 bytes, so the file must stay under about 29,464 bytes.
  const qint64 rawBytes = qint64(drawn.width()) * drawn.height() * 4;
  EXPECT_LT(QFileInfo(path).size() * 10, rawBytes) << QFileInfo(path).size();
  QImage read(path);
  ASSERT_FALSE(read.isNull());
  // Both images are converted to the same format first, so the equality compares pixels and alpha
  // rather than storage formats.
  EXPECT_EQ(read.convertToFormat(QImage::Format_ARGB32), drawn);
}

// An extension that matches the format, in any letter case or spelling such as jpg or tif, is
// kept. Otherwise the format's own extension is appended after it.
TEST_F(WindowExportsTest, AnExtensionTypedByTheUserThatFitsTheFormatStays) {
  const struct {
    void (Controller::*action)();
    const char* typed;
    const char* written;
  } cases[] = {
      {&Controller::exportAsJPEG, "x.jpg", "x.jpg"},
      {&Controller::exportAsJPEG, "y.JPEG", "y.JPEG"},
      {&Controller::exportAsTIFF, "z.tif", "z.tif"},
      {&Controller::exportAsPNG, "w.jpg", "w.jpg.png"},  // another format's: the right one added
      {&Controller::exportAsCSV, "v.txt", "v.txt.csv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ui.savePanelAnswers = {dir.filePath(QString::fromLatin1(c.typed))};
    (controller.data()->*c.action)();
    EXPECT_TRUE(QFile::exists(dir.filePath(QString::fromLatin1(c.written))));
  }
  EXPECT_TRUE(ui.alerts.empty());
}

TEST_F(WindowExportsTest, CancelWritesNothingAndFailuresAreShown) {
  // An empty answer stands for Cancel: nothing may be written and no alert shown.
  ui.savePanelAnswers = {QString()};
  controller->exportAsPNG();
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
  EXPECT_TRUE(ui.alerts.empty());

  // The folder does not exist, so the write fails. Exactly one alert must appear, attached as a
  // sheet to the report window.
  ui.savePanelAnswers = {dir.filePath(QStringLiteral("missing/folder/export.png"))};
  controller->exportAsPNG();
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].sheetParent, controller->window());
}

// Every write the window starts tells the user when the disk is full, with that reason: the
// diagram added to the database, the exports (a CSV of a few dozen bytes, which a full disk
// used to take as an empty file reported written, as well) and the saved state; an export names
// the file the user chose; no export leaves a file behind.
TEST_F(WindowExportsTest, WritesOnAFullDiskAreToldWithTheReason) {
  // Mounting the small disks needs support that not every machine has, so the test is skipped
  // rather than failed there.
  if (!n2::testing::SmallDisk::available())
    GTEST_SKIP() << n2::testing::SmallDisk::unavailableReason().toStdString();
  // The database's own files go to its data folder's ADDED folder; exports where the user says.
  const QString added = db->dataDirPath() + QStringLiteral("/ADDED");
  // Two 64 KiB disks: one where the database adds its files, one for the exports. Each is filled
  // up before the writes start.
  n2::testing::SmallDisk databaseDisk(added, 64 * 1024);
  n2::testing::SmallDisk exportDisk(dir.filePath(QStringLiteral("disk")), 64 * 1024);
  ASSERT_TRUE(databaseDisk.isMounted()) << databaseDisk.error().toStdString();
  ASSERT_TRUE(exportDisk.isMounted()) << exportDisk.error().toStdString();
  databaseDisk.fill();
  exportDisk.fill();
  // Taken before any write, so the end can check that no failed write left a series behind.
  const int seriesBefore = int(study->series().size());

  const QString csv = exportDisk.folder() + QStringLiteral("/findings.csv");
  const QString png = exportDisk.folder() + QStringLiteral("/diagram.png");
  // Each case runs one write and names the alert text and the start of the reason expected for it.
  // The lambdas capture by reference because they use the fixture, the disks and the paths built
  // above.
  const struct {
    const char* what;
    const char* message;
    QString reasonStart;
    std::function<void()> write;
  } cases[] = {
      {"Add Diagram to Database", "The diagram could not be added to the database.",
       QStringLiteral("the disk is full"), [&] { controller->addDiagramToDatabase(); }},
      {"Export as DICOM", "The export could not be written.", QStringLiteral("the disk is full"),
       [&] {
         ui.savePanelAnswers = {exportDisk.folder() + QStringLiteral("/diagram.dcm")};
         controller->exportAsDICOM();
       }},
      {"Export as CSV", "The export could not be written.",
       '"' + csv + QStringLiteral("\": the disk is full ("),
       [&] {
         ui.savePanelAnswers = {csv};
         controller->exportAsCSV();
       }},
      {"Export as PNG", "The export could not be written.",
       '"' + png + QStringLiteral("\": the disk is full ("),
       [&] {
         ui.savePanelAnswers = {png};
         controller->exportAsPNG();
       }},
      {"saved state", "The report could not be saved in the study.",
       QStringLiteral("the disk is full"),
       [&] {
         // Changing the conclusion makes closing try to save. The scripted answer 0 then keeps the
         // window open after the failed save.
         controller->conclusionTextView()->setPlainText(QStringLiteral("changed"));
         ui.alertAnswers = {0};  // keep the window open
         controller->close();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui.alerts.clear();
    c.write();
    // One alert per write and no more, so the next case starts from a cleared list.
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, QString::fromLatin1(c.message));
    EXPECT_TRUE(ui.alerts[0].informativeText.startsWith(c.reasonStart))
        << ui.alerts[0].informativeText.toStdString();
    EXPECT_EQ(ui.alerts[0].sheetParent, controller->window());
  }
  EXPECT_EQ(int(study->series().size()), seriesBefore);
  // Only the filler file the disk was filled with may remain; each export removes its partial
  // file.
  EXPECT_EQ(
      QDir(exportDisk.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
      QStringList{QStringLiteral("filler")});
  // The window survived every case, including the failed save on close.
  ASSERT_TRUE(controller);
  EXPECT_TRUE(controller->window()->isVisible());
  // Room again: the state is saved as the window closes.
  ui.alerts.clear();
  // Removing the database disk's filler frees space, so the save on this close succeeds without an
  // alert, and the deferred deletion then nulls the QPointer.
  QFile::remove(databaseDisk.folder() + QStringLiteral("/filler"));
  controller->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(ui.alerts.empty());
  EXPECT_FALSE(controller);
}

// The database's data folder is gone (its disk was taken away): what the window writes into the
// database is told with the folder it could not make, never a bare reason that names nothing.
TEST_F(WindowExportsTest, WritesIntoADatabaseWhoseFolderIsGoneNameTheFolder) {
  // Renaming the data folder away makes every write into the database fail when it tries to create
  // the ADDED folder. The reason must be exactly the message for that folder.
  const QString data = db->dataDirPath();
  const QString moved = data + QStringLiteral(".away");
  ASSERT_TRUE(QDir().rename(data, moved));
  const struct {
    const char* what;
    const char* message;
    std::function<void()> write;
  } cases[] = {
      {"Add Diagram to Database", "The diagram could not be added to the database.",
       [&] { controller->addDiagramToDatabase(); }},
      {"saved state", "The report could not be saved in the study.",
       [&] {
         controller->conclusionTextView()->setPlainText(QStringLiteral("changed"));
         ui.alertAnswers = {0};  // keep the window open
         controller->close();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui.alerts.clear();
    c.write();
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, QString::fromLatin1(c.message));
    EXPECT_EQ(ui.alerts[0].informativeText.toStdString(),
              ("cannot create \"" + data + "/ADDED\": No such file or directory").toStdString());
  }
  // The folder is put back before the last close, so the pending save can succeed and the window
  // really closes.
  ASSERT_TRUE(QDir().rename(moved, data));
  ASSERT_TRUE(controller);
  ui.alerts.clear();
  controller->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(ui.alerts.empty());
  EXPECT_FALSE(controller);
}

// An empty answer cancels, so only the suggested name is checked. The given name holds a path
// separator, a leading `..` and a control character, and none of these may survive.
TEST_F(WindowExportsTest, ProposedNamesFromPatientNamesAreSanitized) {
  ui.savePanelAnswers = {QString()};
  controller->exportAs(fwtest::ExportFileTypePDF, QStringLiteral("../Doe/Jane\x01 Report"),
                       nullptr);
  ASSERT_EQ(ui.savePanels.size(), 1u);
  const QString name = ui.savePanels[0].suggestedName;
  EXPECT_FALSE(name.contains('/')) << name.toStdString();
  EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
  EXPECT_FALSE(name.contains(QChar(1)));
  EXPECT_TRUE(name.endsWith(QStringLiteral(".pdf")));
}

TEST_F(WindowExportsTest, ClipboardHoldsARealImageAndThePdf) {
  // The clipboard must carry both a decodable image of the diagram's size and the PDF bytes under
  // the application/pdf type.
  controller->copyToClipboard();
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(mime);
  ASSERT_TRUE(mime->hasImage());
  const QImage image = qvariant_cast<QImage>(mime->imageData());
  EXPECT_EQ(image.size(), QSize(254, 290));
  EXPECT_EQ(image.pixelColor(5, 285), QColor(255, 0, 0));
  EXPECT_TRUE(mime->data(QStringLiteral("application/pdf")).startsWith("%PDF"));
}

TEST_F(WindowExportsTest, SvgConversionUsesAPrivateFolder) {
  // TMPDIR is pointed at a folder the test controls, so anything the conversion leaves there can
  // be seen.
  QTemporaryDir tmp;
  const QByteArray previousTmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(tmp.path()));
  // Files another user could have planted under the old fixed names are neither read nor used.
  for (const char* ext : {"pdf", "svg"}) {
    // Files placed beforehand under the two fixed names must stay exactly as they are.
    QFile planted(tmp.filePath(QStringLiteral("TDYStructuredReportPluginData.") + ext));
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write("planted");
  }
  const QByteArray pdf = controller->diagram->dataWithPDFInsideRect(QRectF(0, 0, 254, 290));
  const QByteArray svg = controller->SVGDataFromPDFData(pdf);
  // Restored right after the conversion, so the assertions below and later tests see the previous
  // value.
  qputenv("TMPDIR", previousTmp);
  EXPECT_TRUE(svg.contains("<svg")) << svg.left(200).toStdString();
  EXPECT_TRUE(svg.contains("254pt")) << svg.left(400).toStdString();
  // Only the two files placed earlier remain: the conversion worked elsewhere and removed its own
  // files.
  const QStringList left = QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  EXPECT_EQ(left, (QStringList{"TDYStructuredReportPluginData.pdf",
                               "TDYStructuredReportPluginData.svg"}));
  QFile planted(tmp.filePath(QStringLiteral("TDYStructuredReportPluginData.svg")));
  ASSERT_TRUE(planted.open(QIODevice::ReadOnly));
  EXPECT_EQ(planted.readAll(), QByteArray("planted"));

  // Input that is not a PDF yields an empty result rather than an error.
  EXPECT_TRUE(controller->SVGDataFromPDFData(QByteArray("not a pdf")).isEmpty());
}

}  // namespace
