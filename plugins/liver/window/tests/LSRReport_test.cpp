// The liver report content (rows, hidden sections, colours, units, line breaks), the CSV fields,
// and the filled template: every marker filled, a hostile study's texts shown as text, and the
// translations without escaping backslashes.
#include "LSRReport.h"
#include "LSRBundle.h"
#include "LSRLesion.h"
#include "LSRLesionsCSV.h"
#include "WindowTestSupport.h"
#include "host/DicomStudy.h"

namespace lsr {
namespace {

// The `lesion()` helper numbers lesions 1, 2, 3 in the order each test makes them.
class ReportTest : public lsrtest::WindowTest {
 protected:
  // `setLesions` takes plain pointers, so the caller keeps the returned lesion alive while the
  // report reads it.
  std::unique_ptr<LSRLesion> lesion(float sizeInCentimeters, qint64 diagnostic,
                                    const QString& comment = {}) {
    auto l = std::make_unique<LSRLesion>();
    l->setNumber(++m_count);
    l->setSizeInCentimeters(sizeInCentimeters);
    l->setDiagnostic(diagnostic);
    l->setDiagnosticComment(comment);
    return l;
  }
  // A content value is either markup, whose HTML is compared as it stands, or plain text, so both
  // can be compared as strings.
  static QString text(const QVariant& v) {
    return v.canConvert<ReportMarkup>() ? v.value<ReportMarkup>().html : v.toString();
  }

  LSRReport report;

 private:
  int m_count = 0;
};

TEST_F(ReportTest, WithoutLesionsTheTableIsHiddenAndTheDiagramShown) {
  report.setSvgData("<svg/>");
  report.setInfoDictionary({{"PATIENT_NAME", "Doe Jane"},
                            {"CONCLUSION", "Two nodules.\nFollow-up in 3 months."},
                            {"STUDY_ACCESSION_NUMBER", ""}});
  const QVariantMap content = report.contentDictionnary();
  EXPECT_TRUE(content.value("lesions").toList().isEmpty());
  // With no lesions, the table's class hides it and the diagram's class is empty, which leaves the
  // diagram shown.
  EXPECT_EQ(text(content.value("lesions_table_class")), "corvia_hidden");
  EXPECT_EQ(text(content.value("diagram_class")), "");
  EXPECT_TRUE(text(content.value("diagram")).startsWith("data:image/svg+xml;base64,"));
  // Text: the template engine prints its line break.
  EXPECT_EQ(content.value("CONCLUSION").toString(), "Two nodules.\nFollow-up in 3 months.");
  EXPECT_EQ(text(content.value("CONCLUSION_class")), "");
  EXPECT_EQ(text(content.value("PATIENT_NAME_class")), "");
  // Given empty, or not given at all: hidden.
  EXPECT_EQ(text(content.value("STUDY_ACCESSION_NUMBER_class")), "corvia_hidden");
  EXPECT_EQ(content.value("STUDY_ACCESSION_NUMBER").toString(), "");
  EXPECT_EQ(text(content.value("REFERRING_PHYSICIAN_class")), "corvia_hidden");
  // There are four keys of the report's own (lesions, lesions_table_class, diagram,
  // diagram_class), plus each of the nine info keys and its `_class`. The nine appear even when
  // not given, as REFERRING_PHYSICIAN does here.
  EXPECT_EQ(content.size(), 4 + 2 * 9);

  // Without SVG data the diagram's source is empty, not an empty data URL.
  report.setSvgData({});
  EXPECT_EQ(text(report.contentDictionnary().value("diagram")), "");
}

TEST_F(ReportTest, LesionRowsWithSizesInTheUnitInForceAndDiagnosticColours) {
  // A size of zero shows as a dash, and diagnostic 3 is the red class.
  auto none = lesion(0, 3);
  auto small = lesion(1.5f, 1, "stable");
  small->setCharacteristic(LSRCyst, true);
  small->setCharacteristic(LSRWellDelimited, true);
  auto unknown = lesion(2, 0);
  // Diagnostic 7 has no name and a transparent colour.
  unknown->setDiagnostic(7);  // outside the four
  report.setLesions({none.get(), small.get(), unknown.get()});

  struct Case {
    bool millimetres;
    const char* smallSize;
  };
  // The size is converted each time the content is built: the stored 1.5 cm reads "1.5 cm", then
  // "15 mm" after the switch.
  for (const Case& c : {Case{false, "1.5 cm"}, Case{true, "15 mm"}}) {
    setDefault("ROIPreferMM", c.millimetres);
    const QVariantList rows = report.contentDictionnary().value("lesions").toList();
    ASSERT_EQ(rows.size(), 3);
    const QVariantMap first = rows[0].toMap(), second = rows[1].toMap(), third = rows[2].toMap();
    EXPECT_EQ(first.value("index").toString(), "1");
    EXPECT_EQ(first.value("size").toString(), QString::fromUtf8("—"));
    EXPECT_EQ(text(first.value("diagnostic_color")), "rgba(191, 0, 0, 1)");
    EXPECT_EQ(first.value("diagnostic").toString(), "Certainly Malignant");
    EXPECT_EQ(first.value("characteristics").toString(), "");
    EXPECT_EQ(first.value("diagnostic_comment").toString(), "");
    EXPECT_EQ(second.value("size").toString(), c.smallSize);
    EXPECT_EQ(text(second.value("diagnostic_color")), "rgba(146, 186, 35, 1)");
    EXPECT_EQ(second.value("characteristics").toString(), "Cyst, Well Delimited");
    EXPECT_EQ(second.value("diagnostic_comment").toString(), "stable");
    EXPECT_EQ(third.value("diagnostic").toString(), "");
    EXPECT_EQ(text(third.value("diagnostic_color")), "transparent");
    // Each row has six keys: index, size, colour, diagnostic, characteristics and comment.
    EXPECT_EQ(first.size(), 6);
  }
}

TEST_F(ReportTest, CSVFieldsAsTheReportWritesThemAndInCentimetres) {
  // A German locale and millimetres in force, yet the fields below use a decimal point and
  // centimetres.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  setDefault("ROIPreferMM", true);
  const QStringList headers = LSRLesionsCSV::headers();
  EXPECT_EQ(headers,
            (QStringList{"Index", "Contrast Enhancement", "Spontaneously Dense", "Hypervascular",
                         "Heterogenous", "Wash-Out", "Calcification", "Cyst", "Well Delimited",
                         "Fat", "High T2", "High T1", "DWI Restriction", "Size [cm]", "Icon Size",
                         "Diagnostic", "Diagnostic Comment"}));
  auto a = lesion(2.5f, 2, "a \"quoted\", word");
  a->setCharacteristic(LSRWashOut, true);
  a->setIconSize(37.5f);
  auto b = lesion(0, 9);
  const QList<QStringList> rows = LSRLesionsCSV::rows({a.get(), b.get()});
  ASSERT_EQ(rows.size(), 2);
  // The twelve characteristics appear as 0 or 1 between the index and the size, and the icon size
  // has six decimals.
  EXPECT_EQ(rows[0], (QStringList{"1", "0", "0", "0", "0", "1", "0", "0", "0", "0", "0", "0", "0",
                                  "2.5", "37.500000", "Probably Malignant", "a \"quoted\", word"}));
  // For `b`, a size of zero gives an empty field, the icon size of 25 is the one it started with,
  // and diagnostic 9 gives an empty name and an empty comment.
  EXPECT_EQ(rows[1].mid(13), (QStringList{"", "25.000000", "", ""}));

  // Joined as the framework joins them: quotes doubled inside, empty last field.
  const QString csv = LSRStructuredReportWindowController::CSVStringWithHeaders(headers, rows);
  const QStringList lines = csv.split('\n');
  // There is a header line, two rows and the empty string after the final line break.
  ASSERT_EQ(lines.size(), 4);
  EXPECT_TRUE(lines[1].endsWith("\"a \"\"quoted\"\", word\"")) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].endsWith(",\"\",\"\"")) << lines[2].toStdString();
  EXPECT_EQ(lines[3], "");
}

// The size column names its unit, centimetres, and holds the stored size in it whatever the
// unit in force; a size never given is an empty field, not a size of zero.
TEST_F(ReportTest, CSVSizeIsInCentimetresAndEmptyWhenNeverGiven) {
  const struct {
    bool millimetres;
    float typed;  // in the unit in force; 0: never given
    const char* field;
  } cases[] = {
      // As the table and the report write it.
      {false, 1.5f, "1.5"},
      {true, 15, "1.5"},
      {false, 0, ""},
      {true, 0, ""},
  };
  // 15 typed in millimetres and 1.5 typed in centimetres are the same stored size, so both give
  // "1.5".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.millimetres ? "mm" : "cm");
    setDefault("ROIPreferMM", c.millimetres);
    EXPECT_EQ(LSRLesionsCSV::headers().value(13), "Size [cm]");
    auto l = lesion(0, 1);
    // `setSize` reads its value in the unit in force, unlike `setSizeInCentimeters`.
    l->setSize(c.typed);
    EXPECT_EQ(LSRLesionsCSV::rows({l.get()}).value(0).value(13), c.field) << c.typed;
  }
}

// The template filled as the framework fills it: nothing left unfilled, the study's and the
// user's texts as text, and the French texts with their apostrophes as written.
TEST_F(ReportTest, TheFilledTemplateLeavesNoMarkerAndEscapesUserText) {
  std::unique_ptr<DicomDatabase> db(lsrtest::newDatabase());
  lsrtest::StudySpec spec;
  // The patient name carries a script tag that must reach the page only as escaped text.
  spec.patientName = QStringLiteral("<script>alert(1)</script>^Eve");
  DicomStudy* study = lsrtest::addStudy(db.get(), spec);
  ASSERT_NE(study, nullptr);
  report.setDicomStudy(study);
  // Each language is filled twice, with and without a lesion, so both branches of the template are
  // checked.
  for (const char* language : {"en", "fr"}) {
    report.setLanguage(QString::fromLatin1(language));
    for (bool withLesions : {false, true}) {
      auto l = lesion(1, 1, "<b>bold</b>");
      report.setLesions(withLesions ? QList<LSRLesion*>{l.get()} : QList<LSRLesion*>{});
      report.setInfoDictionary({{"PATIENT_NAME", study->name()},
                                {"CONCLUSION", "Benign & stable\n<script>x()</script>"}});
      report.generateHTMLString();
      const QString html = report.htmlString();
      SCOPED_TRACE(std::string(language) + (withLesions ? " with lesions" : " without"));
      // Neither template syntax may leave a marker unfilled.
      EXPECT_FALSE(html.contains("<<"));
      EXPECT_FALSE(html.contains("{{"));
      EXPECT_FALSE(html.contains("<script>alert(1)"));
      EXPECT_TRUE(html.contains("&lt;script&gt;alert(1)&lt;/script&gt;"));
      // In the conclusion, "&" and the tags are escaped and the line break becomes `<br/>`. The
      // content dictionary, by contrast, keeps "\n" as text.
      EXPECT_TRUE(html.contains("Benign &amp; stable<br/>&lt;script&gt;x()&lt;/script&gt;"));
      EXPECT_EQ(html.contains("&lt;b&gt;bold&lt;/b&gt;"), withLesions);
      // Apostrophes, straight or typographic, must not come out preceded by a backslash.
      EXPECT_FALSE(html.contains("\\'"));
      EXPECT_FALSE(html.contains("\\\u2019"));
    }
    // This is read after the inner loop, so it checks the last filling, the one with a lesion.
    if (QLatin1String(language) == QLatin1String("fr")) {
      EXPECT_TRUE(
          report.htmlString().contains(QString::fromUtf8("Aucune lésion n’a été signalée.")));
    }
  }
  // No active local database is left for the tests that follow.
  DicomDatabase::setActiveLocalDatabase(nullptr);
}

}  // namespace
}  // namespace lsr
