// The TAVI report: its hooks, the content's keys and values, its pictures' files, and the
// shipped template filled and printed.
#include "TAVISRReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

#include "ReportPrinter.h"
#include "ReportTemplate.h"
#include "TAVITestSupport.h"
#include "foundation/UserDefaults.h"
#include "host/DicomDatabase.h"
#include "host/DicomStudy.h"
#include "host/testing/StudyFixture.h"
#include "host/testing/TestProcess.h"

using namespace tavi;

namespace {

// Orientation letters in the order left, right, top, bottom, as the report maps them onto its
// `_img_orientation_left/right/top/bottom` keys. A list of any other length gets no letter keys at
// all.
const QStringList kLetters{"R", "L", "H", "F"};

// Pumps the event loop in 20 ms slices until `done` holds or `timeoutMs` passes. The signal or
// callback being waited on is delivered during these slices.
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < timeoutMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Asks `done` once more, so a condition met during the last slice still counts as success.
  return done();
}

// Gives the program's standard output decoded as UTF-8. If the program does not finish within 30
// s, or cannot start (`waitForFinished` is then false), it gives an empty string.
QString runProgram(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(30000)) return {};
  return QString::fromUtf8(process.readAllStandardOutput());
}

QString pdfText(const QString& path) {
  // `-layout` keeps the page's columns on their lines, and `-` sends the text to standard output
  // instead of a file.
  return runProgram("pdftotext", {"-layout", path, "-"});
}

// The raster pictures placed on the pages (the diagram is vector art).
int pdfPictureCount(const QString& path) {
  // `pdfimages -list` prints two header lines (column titles and a rule) and then one line per
  // picture: 14 lines give 12. An empty output (the tool failed) gives -1, so it matches no
  // expected count.
  return runProgram("pdfimages", {"-list", path}).trimmed().split('\n').size() - 2;
}

// Each test gets a fresh database and a fresh report; the fixture owns both through unique
// pointers.
class TAVISRReportTest : public tavitest::TAVITest {
 protected:
  void SetUp() override {
    TAVITest::SetUp();
    // The fixture owns this database; `addStudy` puts every study the tests use into it.
    db.reset(hosttesting::newDatabase());
    report = std::make_unique<TAVISRReport>();
  }
  void TearDown() override {
    // The report goes first: destroying it removes its private picture folder, as the
    // picture-folder test checks.
    report.reset();
    // Clears the process-wide active database, so the next test does not see this one after `db`
    // is destroyed with the fixture.
    DicomDatabase::setActiveLocalDatabase(nullptr);
    TAVITest::TearDown();
  }

  // A study with the six study fields of the report.
  DicomStudy* addStudy() {
    // The other spec fields keep their defaults; the tests expect the patient name "Doe Jane" from
    // them.
    hosttesting::StudySpec spec;
    spec.accessionNumber = "ACC-7";
    spec.referringPhysician = "House^Gregory";
    return hosttesting::addStudy(db.get(), spec);
  }

  // Returns the report's own section by reference, so tests change display flags, numbers and
  // texts in place before asking for the content.
  TAVIReportSection& section(TAVIButton b) { return report->section(b); }

  // Every section shown, with a picture, four letters (the tortuosity has none) and every value.
  void fill() {
    // One picture is shared by every section that takes one; `fill` produces twelve raster
    // pictures in the printed report.
    const QImage picture = tavitest::testPicture(320, 240);
    // Keyed by each field's `reportKey`. Numbers are in centimetres: 2.5 prints as "2.500 cm", or
    // "25.00 mm" when millimetres are preferred. Angles are in degrees.
    const QMap<QString, QVariant> values{
        {"ascending_aorta_diameter", 2.5f},
        {"sino_tubular_junction_diameter", 2.6f},
        {"sinus_of_valsalva_diameter1", 3.1f},
        {"sinus_of_valsalva_diameter2", 3.2f},
        {"sinus_of_valsalva_diameter3", 3.3f},
        {"aortic_valve_annulus_width", 2.62f},
        {"aortic_valve_annulus_height", 2.14f},
        {"aortic_valve_annulus_area", 3.14159f},
        {"aortic_valve_score", "Moderate"},
        {"aortic_valve_number_of_cups", "Tricuspid"},
        {"left_main_ostium_distance", 1.4f},
        {"right_coronary_ostium_distance", 1.6f},
        {"thoracic_aorta_min_diameter", 2.2f},
        {"thoracic_aorta_comment", "porcelain arch"},
        {"abdominal_aorta_min_diameter", 1.9f},
        {"abdominal_aorta_comment", "mural thrombus"},
        {"left_iliac_artery_min_diameter", 0.81f},
        {"left_iliac_artery_tortuosity_score", "Low"},
        {"left_iliac_artery_max_angle", "45"},
        {"right_iliac_artery_min_diameter", 0.79f},
        {"right_iliac_artery_tortuosity_score", "Moderate"},
        {"right_iliac_artery_max_angle", "60"},
        {"tortuosity_comment", "kinking at the bifurcation"},
        {"optimal_projection_angle_si", 12.34f},
        {"optimal_projection_angle_lr", -15.46f},
        {"optimal_projection_angle_roll", 0.0f},
    };
    // Walks the finding table, so a section added there is filled here too, as long as `values`
    // has its keys.
    for (const TAVISection& row : TAVIFindingTable::sections()) {
      TAVIReportSection& s = section(row.button);
      s.display = true;
      // Only sections with a picture get one, so the picture count of a full report follows the
      // table.
      if (row.picture) report->setSectionImage(row.button, picture);
      // Letters go only where a picture takes them. The tortuosity row has a picture but no
      // letters.
      if (row.picture && row.letters) s.orientation = kLetters;
      for (const TAVIValueField& field : row.measurements)
        s.numbers.insert(field.reportKey, values.value(field.reportKey).toFloat());
      for (const TAVIEntry& entry : row.entries)
        s.texts.insert(entry.reportKey, values.value(entry.reportKey).toString());
    }
    // The line break checks that the template turns it into `<br/>`.
    report->setConclusion(QString("Annulus 26 mm.\nTransfemoral access."));
  }

  QString shippedTemplate() const {
    QFile file(tavitest::resourcesPath() + "/template.html");
    // An unreadable file gives an empty template, which then fails every marker check.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  // Renders the filled template and prints it to a PDF; its path (empty on failure).
  QString printed() {
    // The spy is attached before `createReport`, so a `pageLoaded` sent during that call is still
    // counted.
    QSignalSpy loaded(report.get(), &TAVISRReport::pageLoaded);
    report->createReport();

    if (!spinUntil([&] { return loaded.count() > 0; })) {
      ADD_FAILURE() << "the page did not load";
      return {};
    }
    // A new folder for each call, so the two prints of one test do not overwrite each other.
    const QString path = tavitest::uniqueFolder("pdf") + "/report.pdf";
    bool done = false, ok = false;
    // The callback runs later from the event loop. `done` tells a timeout apart from a failed
    // write, and `ok` holds the result.
    report->saveAsPDFAtPath(path, false, [&](bool written) {
      done = true;
      ok = written;
    });
    // The failure message prints `done`: false means the callback never came within 30 s, true
    // means it reported a failed write.
    if (!spinUntil([&] { return done; }) || !ok) {
      ADD_FAILURE() << "the page was not printed: " << done;
      return {};
    }
    return path;
  }

  // Declared before `report`, so on destruction the report always goes before the database.
  std::unique_ptr<DicomDatabase> db;
  std::unique_ptr<TAVISRReport> report;
};

TEST_F(TAVISRReportTest, HooksNameTheTemplateAndTheReport) {
  EXPECT_EQ(report->templateDirectoryName(), "TAVI Report Plugin");
  EXPECT_EQ(report->templateFilename(), "template.html");
  const QStringList files = report->filesToCopyToLibrary();
  // The template is the only file copied to the library.
  ASSERT_EQ(files.size(), 1);
  EXPECT_TRUE(files[0].endsWith("/template.html"));
  EXPECT_TRUE(QFile::exists(files[0]));
  EXPECT_EQ(report->reportTypeName(), "TAVI Report");
  // The report type name is read again on each call, so setting the preferred report language
  // switches it to French at once.
  n2::UserDefaults::standard().setValue("TandryPreferedLanguageForReports", "fr");
  EXPECT_EQ(report->reportTypeName(), "Compte rendu TAVI");
}

// An empty report still gives the study fields, the diagram, the conclusion, and a hidden class
// for each section and heading. A full one gives every value, picture path and letter key besides.
TEST_F(TAVISRReportTest, EmptyReportHasThirtyFiveKeysAFullOneAHundredAndSeventeen) {
  report->setDicomStudy(addStudy());
  const QVariantMap empty = report->contentDictionnary();
  EXPECT_EQ(empty.size(), 35) << empty.keys().join(" ").toStdString();
  // Section, row and heading classes alike take the hidden class while nothing is displayed.
  for (const char* key : {"ascending_aorta_class", "left_iliac_artery_class",
                          "left_iliac_artery_min_diameter_class", "optimal_projection_angle_class",
                          "tortuosity_comment_class", "aortic_root_class", "access_route_class"})
    EXPECT_EQ(empty.value(key).toString(), "corvia_hidden") << key;
  EXPECT_EQ(empty.value("patient_name").toString(), "Doe Jane");
  EXPECT_EQ(empty.value("study_accession_number").toString(), "ACC-7");
  // A study field that has a value gets an empty class, which shows its row.
  EXPECT_EQ(empty.value("referring_physician_class").toString(), "");
  // The diagram goes in as a base64 SVG data URL, so the page needs no file for it.
  EXPECT_TRUE(empty.value("diagram_src_data").toString().startsWith("data:image/svg+xml;base64,"));
  EXPECT_EQ(empty.value("conclusion").toString(), "");

  fill();
  const QVariantMap full = report->contentDictionnary();
  EXPECT_EQ(full.size(), 117);
  // A shown iliac side has no class key at all, not an empty one; the template has no marker for
  // it.
  EXPECT_FALSE(full.contains("left_iliac_artery_class"));
  EXPECT_FALSE(full.contains("right_iliac_artery_class"));
  // Every value goes in as text, for the engine to escape.
  for (auto it = full.cbegin(); it != full.cend(); ++it)
    EXPECT_EQ(it.value().typeId(), QMetaType::QString) << it.key().toStdString();
}

TEST_F(TAVISRReportTest, ValuesAreFormattedAndAMissingOneIsEmpty) {
  // With millimetres preferred, 2.5 cm gives "25.00 mm" and 0.81 cm gives "8.10 mm": the value is
  // multiplied by ten and printed with two decimals.
  tavitest::setPrefersMillimetres(true);
  report->setDicomStudy(addStudy());
  fill();
  // Removed numbers keep their keys with empty values, so the key count stays 117.
  section(TAVIButton::SinusOfValsalva).numbers.remove("sinus_of_valsalva_diameter2");
  section(TAVIButton::AorticValveAnnulus).numbers.remove("aortic_valve_annulus_area");
  section(TAVIButton::OptimalProjectionAngle).numbers.remove("optimal_projection_angle_roll");
  const QVariantMap c = report->contentDictionnary();
  const struct {
    const char* key;
    const char* value;
  } cases[] = {
      {"ascending_aorta_diameter", "25.00 mm"},
      {"sinus_of_valsalva_diameter1", "31.00 mm"},
      {"sinus_of_valsalva_diameter2", ""},
      {"aortic_valve_annulus_area", ""},
      {"left_iliac_artery_min_diameter", "8.10 mm"},
      {"optimal_projection_angle_si", "12.3\u00b0"},
      {"optimal_projection_angle_lr", "-15.5\u00b0"},
      {"optimal_projection_angle_roll", ""},
      {"aortic_valve_score", "Moderate"},
      {"aortic_valve_number_of_cups_class", ""},
      {"thoracic_aorta_comment", "porcelain arch"},
      // Text: the template engine escapes it and prints its line breaks.
      {"conclusion", "Annulus 26 mm.\nTransfemoral access."},
  };
  for (const auto& e : cases)
    EXPECT_EQ(c.value(e.key).toString(), QString::fromUtf8(e.value)) << e.key;
  EXPECT_EQ(c.size(), 117);

  tavitest::setPrefersMillimetres(false);
  // In centimetres an area takes three decimals and cm²: 3.14159 gives "3.142 cm²".
  section(TAVIButton::AorticValveAnnulus).numbers.insert("aortic_valve_annulus_area", 3.14159f);
  EXPECT_EQ(report->contentDictionnary().value("aortic_valve_annulus_area").toString(),
            QString::fromUtf8("3.142 cm\u00b2"));
  report->setConclusion(QString("one\r\ntwo"));  // as typed; the engine breaks the line
  EXPECT_EQ(report->contentDictionnary().value("conclusion").toString(), "one\r\ntwo");
}

TEST_F(TAVISRReportTest, EmptyScoreRowIsShownEmptyAngleRowIsHidden) {
  fill();
  // An empty score still shows its row with an empty value, while an empty angle hides its row and
  // drops its key.
  section(TAVIButton::LeftIliacArtery).texts.insert("left_iliac_artery_tortuosity_score", "");
  section(TAVIButton::LeftIliacArtery).texts.insert("left_iliac_artery_max_angle", "");
  // A score missing altogether hides its row.
  section(TAVIButton::RightIliacArtery).texts.remove("right_iliac_artery_tortuosity_score");
  // A removed comment has no key, but a comment set to empty text keeps its key with an empty
  // value.
  section(TAVIButton::ThoracicAorta).texts.remove("thoracic_aorta_comment");
  section(TAVIButton::AbdominalAorta).texts.insert("abdominal_aorta_comment", "");
  const QVariantMap c = report->contentDictionnary();
  EXPECT_EQ(c.value("left_iliac_artery_tortuosity_score_class").toString(), "");
  EXPECT_EQ(c.value("left_iliac_artery_tortuosity_score").toString(), "");
  EXPECT_TRUE(c.contains("left_iliac_artery_tortuosity_score"));
  EXPECT_EQ(c.value("left_iliac_artery_max_angle_class").toString(), "corvia_hidden");
  EXPECT_FALSE(c.contains("left_iliac_artery_max_angle"));
  EXPECT_EQ(c.value("right_iliac_artery_tortuosity_score_class").toString(), "corvia_hidden");
  EXPECT_FALSE(c.contains("thoracic_aorta_comment"));
  EXPECT_EQ(c.value("abdominal_aorta_comment").toString(), "");
}

TEST_F(TAVISRReportTest, HiddenSectionKeepsItsPictureAndOnlyFourLettersCount) {
  // Ascending Aorta is not displayed, yet its picture path and letters still reach the content.
  report->setSectionImage(TAVIButton::AscendingAorta, tavitest::testPicture(40, 30));
  section(TAVIButton::AscendingAorta).orientation = kLetters;
  section(TAVIButton::AscendingAorta).numbers.insert("ascending_aorta_diameter", 2.0f);
  // Three letters, or five, give no letter keys at all; only exactly four count.
  section(TAVIButton::SinusOfValsalva).orientation = {"R", "L", "H"};
  section(TAVIButton::SinusOfValsalva).display = true;
  section(TAVIButton::AorticValve).orientation = {"R", "L", "H", "F", "X"};
  section(TAVIButton::AorticValve).display = true;
  const QVariantMap c = report->contentDictionnary();
  EXPECT_EQ(c.value("ascending_aorta_class").toString(), "corvia_hidden");
  EXPECT_FALSE(c.contains("ascending_aorta_diameter"));
  EXPECT_EQ(c.value("ascending_aorta_img_path").toString(),
            section(TAVIButton::AscendingAorta).imagePath);
  EXPECT_EQ(c.value("ascending_aorta_img_orientation_left").toString(), "R");
  EXPECT_EQ(c.value("ascending_aorta_img_orientation_right").toString(), "L");
  EXPECT_EQ(c.value("ascending_aorta_img_orientation_top").toString(), "H");
  EXPECT_EQ(c.value("ascending_aorta_img_orientation_bottom").toString(), "F");
  for (const char* word : {"sinus_of_valsalva", "aortic_valve"})
    EXPECT_FALSE(c.contains(QString(word) + "_img_orientation_left")) << word;
  // A null picture gives no file and no path.
  report->setSectionImage(TAVIButton::Tortuosity, QImage());
  EXPECT_TRUE(section(TAVIButton::Tortuosity).imagePath.isEmpty());
  EXPECT_FALSE(report->contentDictionnary().contains("tortuosity_img_path"));
}

// A group's heading shows with any of its findings, and is left out when none is shown (a report
// without an access route prints no "Access route" heading with nothing under it).
TEST_F(TAVISRReportTest, AHeadingShowsOnlyWithAFindingUnderIt) {
  using B = TAVIButton;
  // `root` and `access` tell whether the "Aortic root" and "Access route" headings should show for
  // the sections in `shown`.
  const struct {
    const char* what;
    QList<B> shown;
    bool root, access;
  } cases[] = {
      {"nothing", {}, false, false},
      {"the tortuosity alone (under no heading)", {B::Tortuosity}, false, false},
      {"the annulus", {B::AorticValveAnnulus}, true, false},
      {"the projection angle", {B::OptimalProjectionAngle}, true, false},
      {"one iliac side", {B::RightIliacArtery}, false, true},
      {"the abdominal aorta and the ascending aorta",
       {B::AbdominalAorta, B::AscendingAorta},
       true,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh report for each case, so display flags set in an earlier case do not carry over.
    report = std::make_unique<TAVISRReport>();
    for (const B b : c.shown) section(b).display = true;
    const QVariantMap content = report->contentDictionnary();
    EXPECT_EQ(content.value("aortic_root_class").toString(),
              c.root ? QString() : TAVISRReport::hiddenClass());
    EXPECT_EQ(content.value("access_route_class").toString(),
              c.access ? QString() : TAVISRReport::hiddenClass());
  }
}

// Each report object has a private folder; producing twice keeps both sets of pictures until
// the object goes, and then only its own files and folder go.
TEST_F(TAVISRReportTest, PicturesLiveInThePrivateFolderUntilTheReportGoes) {
  // The same picture is written twice for each of two sections, to check that a second round keeps
  // the first files.
  const QImage picture = tavitest::testPicture(64, 48);
  report->setSectionImage(TAVIButton::AscendingAorta, picture);
  report->setSectionImage(TAVIButton::LeftIliacArtery, picture);
  const QString first = section(TAVIButton::AscendingAorta).imagePath;
  const QString folderPath = report->temporaryFolder();
  ASSERT_FALSE(folderPath.isEmpty());
  const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                    QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
  // No group or other permission bits are set: only the owner may enter the folder.
  EXPECT_EQ(QFileInfo(folderPath).permissions() & others, QFile::Permissions());  // 0700
  // File names start with the section word and a dash, then a part that is unique to each write.
  EXPECT_TRUE(QFileInfo(first).fileName().startsWith("ascending_aorta-"));
  EXPECT_TRUE(first.endsWith(".jpg"));
  EXPECT_EQ(QImage(first).size(), QSize(64, 48));

  // A second write for the same section makes a new file and points the section at it. The earlier
  // file stays until the report goes.
  report->setSectionImage(TAVIButton::AscendingAorta, picture);  // the next report
  report->setSectionImage(TAVIButton::LeftIliacArtery, picture);
  const QString second = section(TAVIButton::AscendingAorta).imagePath;
  EXPECT_NE(second, first);
  EXPECT_TRUE(QFile::exists(first));
  EXPECT_EQ(report->contentDictionnary().value("ascending_aorta_img_path").toString(), second);
  EXPECT_EQ(QDir(folderPath).entryList(QDir::Files).filter("ascending_aorta-").size(), 2);
  EXPECT_EQ(QDir(folderPath).entryList(QDir::Files).filter("left_iliac_artery-").size(), 2);
  // The report tracks all four files it wrote, across both rounds.
  EXPECT_EQ(report->temporaryFiles().size(), 4);

  // Another report object neither sees nor removes these files.
  auto other = std::make_unique<TAVISRReport>();
  other->setSectionImage(TAVIButton::AscendingAorta, picture);
  // Each report object makes its own folder, and destroying one leaves the other's files in place.
  EXPECT_NE(other->temporaryFolder(), folderPath);
  other.reset();
  EXPECT_TRUE(QFile::exists(second));

  report.reset();
  // Destroying the report removes its folder together with the files in it.
  EXPECT_FALSE(QFileInfo::exists(folderPath));
}

TEST_F(TAVISRReportTest, PictureThatCannotBeWrittenGivesNoPathAndALogLine) {
  const QByteArray previous = qgetenv("TMPDIR");
  // TMPDIR is pointed at a regular file, so no folder can be made under it and the picture cannot
  // be written.
  const QString notAFolder = tavitest::uniqueFolder("tmp") + "/file";
  QFile(notAFolder).open(QIODevice::WriteOnly);
  qputenv("TMPDIR", QFile::encodeName(notAFolder));
  report->setSectionImage(TAVIButton::AscendingAorta, tavitest::testPicture(10, 10));
  // TMPDIR is restored before the checks, so a failed expectation cannot leave the rest of the run
  // with a broken temporary path.
  qputenv("TMPDIR", previous);
  EXPECT_TRUE(section(TAVIButton::AscendingAorta).imagePath.isEmpty());
  EXPECT_TRUE(report->temporaryFiles().isEmpty());
  EXPECT_TRUE(logged("no private folder")) << logLines.join("\n").toStdString();
  EXPECT_FALSE(report->contentDictionnary().contains("ascending_aorta_img_path"));
}

// The shipped template: every key has its marker (the two iliac side classes excepted: a side's
// minimum-diameter class hides the whole side), values reach the page escaped, and a full report
// leaves no marker behind.
TEST_F(TAVISRReportTest, TemplateTakesEveryValueEscaped) {
  const QString html = shippedTemplate();
  report->setDicomStudy(addStudy());
  fill();
  const QVariantMap content = report->contentDictionnary();
  // Every key the content gives must have its marker in the shipped template; a missing marker
  // would leave the value off the page.
  for (const QString& key : content.keys())
    EXPECT_TRUE(html.contains(ReportTemplate::keyMarker(key))) << key.toStdString();

  // Markup typed into a comment must arrive escaped, with its line break turned into `<br/>`.
  section(TAVIButton::ThoracicAorta)
      .texts.insert("thoracic_aorta_comment", "<img src=x onerror=alert(1)>\nnext");
  report->generateHTMLString();
  const QString page = report->htmlString();
  // Neither kind of marker, `<<` or `{{`, may be left unfilled in the page.
  EXPECT_FALSE(page.contains("<<")) << page.mid(page.indexOf("<<"), 60).toStdString();
  EXPECT_FALSE(page.contains("{{")) << page.mid(page.indexOf("{{"), 60).toStdString();
  EXPECT_FALSE(page.contains("<img src=x"));
  EXPECT_TRUE(page.contains("&lt;img src=x onerror=alert(1)&gt;<br/>next"));
  EXPECT_TRUE(page.contains("Annulus 26 mm.<br/>Transfemoral access."));
}

// The printed report: the values and letters of a full report; nothing of an empty one's
// unfilled markers; no picture box for a tortuosity comment without picture.
TEST_F(TAVISRReportTest, PrintedReportShowsValuesAndNoMarker) {
  for (const char* tool : {"pdftotext", "pdfimages"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << "no " << tool;
  report->setDicomStudy(addStudy());
  fill();
  // Letters found nowhere else in the report, so the count of each on the page shows that each one
  // is drawn once.
  section(TAVIButton::LeftIliacArtery).orientation = {"Lx", "Ly", "Lz", "Lw"};
  const QString fullPdf = printed();
  ASSERT_FALSE(fullPdf.isEmpty());
  const QString full = pdfText(fullPdf);
  // "2.500 cm" and "3.142 cm" show the centimetre formats; "LAO" and "cranial" come from the
  // projection angles.
  for (const char* expected : {"TAVI Report", "Doe Jane", "2.500 cm", "3.142 cm", "12.3",
                               "Moderate", "porcelain arch", "kinking at the bifurcation", "LAO",
                               "cranial", "Transfemoral access.", "Aortic root", "Access route"})
    EXPECT_TRUE(full.contains(QString::fromUtf8(expected))) << expected;
  // The text of the page holds each orientation letter once, however it is drawn.
  for (const char* letter : {"Lx", "Ly", "Lz", "Lw"})
    EXPECT_EQ(full.count(QString::fromLatin1(letter)), 1) << letter;
  EXPECT_FALSE(full.contains("<<"));
  // The twelve pictures `fill` gave; the diagram is vector art and is not counted.
  EXPECT_EQ(pdfPictureCount(fullPdf), 12);

  // A new report, so nothing from the full one carries over into the empty print.
  report = std::make_unique<TAVISRReport>();
  report->setDicomStudy(addStudy());
  section(TAVIButton::Tortuosity).texts.insert("tortuosity_comment", "comment only");
  // The null picture leaves the tortuosity section without an image path, so it prints its comment
  // with no picture box.
  report->setSectionImage(TAVIButton::Tortuosity, QImage());
  const QString emptyPdf = printed();
  ASSERT_FALSE(emptyPdf.isEmpty());
  const QString empty = pdfText(emptyPdf);
  // No `<` or `>` in the text means no unfilled marker or raw tag reached the page.
  EXPECT_FALSE(empty.contains("<")) << empty.toStdString();
  EXPECT_FALSE(empty.contains(">")) << empty.toStdString();
  EXPECT_TRUE(empty.contains("Tortuosity"));
  EXPECT_TRUE(empty.contains("comment only"));
  EXPECT_FALSE(empty.contains("Ascending Aorta"));
  for (const char* heading : {"Aortic root", "Access route"})
    EXPECT_FALSE(empty.contains(heading)) << heading;
  // No raster picture at all: the hidden sections' boxes and the empty tortuosity picture are all
  // left out.
  EXPECT_EQ(pdfPictureCount(emptyPdf), 0);
}

// A word longer than its box breaks inside it wherever the report prints a text (the
// conclusion, a comment, a typed angle, a study field), so every letter of it is on the page.
TEST_F(TAVISRReportTest, LongWordsBreakInsideThePage) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "no pdftotext";
  // Each word of a letter the report prints nowhere else.
  const struct {
    QChar letter;
    int length;
  } words[] = {{u'Ж', 5000}, {u'Щ', 600}, {u'Ю', 600}, {u'Ф', 600}, {u'Ц', 600}, {u'Э', 600}};
  // Builds the run of one letter for entry `i`; `word(4)` and `word(5)` are the two study fields.
  auto word = [&](int i) { return QString(words[i].length, words[i].letter); };
  hosttesting::StudySpec spec;
  spec.accessionNumber = word(4);
  spec.performingPhysician = word(5);
  report->setDicomStudy(hosttesting::addStudy(db.get(), spec));
  report->setConclusion(word(0));
  TAVIReportSection& thoracic = section(TAVIButton::ThoracicAorta);
  // The section must be displayed for its comment to print; the tortuosity comment shows on its
  // own.
  thoracic.display = true;
  thoracic.texts.insert("thoracic_aorta_comment", word(1));
  section(TAVIButton::Tortuosity).texts.insert("tortuosity_comment", word(2));
  TAVIReportSection& left = section(TAVIButton::LeftIliacArtery);
  left.display = true;
  left.texts.insert("left_iliac_artery_max_angle", word(3));

  const QString pdf = printed();
  ASSERT_FALSE(pdf.isEmpty());
  const QString text = pdfText(pdf);
  for (const auto& w : words)
    EXPECT_EQ(text.count(w.letter), w.length) << QString(w.letter).toStdString();
}

}  // namespace
