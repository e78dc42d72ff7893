// The PI-RADS report content: its keys, the lesion rows, the classification tables, what is
// hidden, and what reaches the page escaped.
#include "PSRReport.h"

#include <QFile>

#include "PSRLesion.h"
#include "PSRSegment.h"
#include "ReportTemplate.h"
#include "WindowTestSupport.h"
#include "host/DicomDatabase.h"
#include "host/DicomStudy.h"

using namespace psr;

namespace {

// ReportMarkup values give their html field and any other value gives its string, so content can
// be compared as plain text whichever kind it holds.
QString text(const QVariant& value) {
  if (value.typeId() == qMetaTypeId<ReportMarkup>()) return value.value<ReportMarkup>().html;
  return value.toString();
}

// Collects one key from each row map in row order; a row without the key contributes an empty
// string.
QStringList column(const QVariantList& rows, const char* key) {
  QStringList out;
  for (const QVariant& row : rows) out << text(row.toMap().value(key));
  return out;
}

// The fixture owns the lesions in a vector, so a test can destroy one while the report still holds
// its pointer.
class PSRReportTest : public psrtest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    db.reset(psrtest::newDatabase());
    sectors = psrtest::makeSectors();
  }
  // TearDown clears the active local database. gtest runs TearDown before the fixture's members,
  // db among them, are destroyed.
  void TearDown() override {
    DicomDatabase::setActiveLocalDatabase(nullptr);
    WindowTest::TearDown();
  }
  // The index is the vector size after the push, so the first lesion gets 1 ("A") and the second 2
  // ("B").
  PSRLesion* addLesion(const char* key, quint64 level, quint64 side) {
    lesions.emplace_back(sectors->find(key, level, side)->createLesion());
    lesions.back()->setIndex(lesions.size());
    return lesions.back().get();
  }
  // Returns raw pointers in insertion order; ownership stays with lesions.
  QList<PSRLesion*> listed() const {
    QList<PSRLesion*> out;
    for (const auto& l : lesions) out << l.get();
    return out;
  }

  std::unique_ptr<DicomDatabase> db;
  std::unique_ptr<psrtest::Sectors> sectors;
  std::vector<std::unique_ptr<PSRLesion>> lesions;
  PSRReport report;
};

// Exactly two library files are expected, in this order, and both must exist on disk. The report
// type name follows the report language.
TEST_F(PSRReportTest, HooksNameTheTemplateAndItsFiles) {
  EXPECT_EQ(report.templateDirectoryName(), "PI-RADS Report Plugin");
  EXPECT_EQ(report.templateFilename(), "template-v3.html");
  EXPECT_EQ(report.reportTypeName(), "PI-RADS Report");
  const QStringList files = report.filesToCopyToLibrary();
  ASSERT_EQ(files.size(), 2);
  EXPECT_TRUE(files[0].endsWith("/template-v3.html"));
  EXPECT_TRUE(files[1].endsWith("/blue-ribbon.svg"));
  for (const QString& f : files) EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
  setReportLanguage("fr");
  EXPECT_EQ(report.reportTypeName(), "Compte rendu PI-RADS");
}

// Adding a study gives 32 content keys. Dropping the study date removes its key (31). A missing
// patient ID or birth date keeps its key, with an empty value and a "corvia_hidden" class.
TEST_F(PSRReportTest, ThirtyTwoKeysThirtyOneWithoutStudyDate) {
  report.setDicomStudy(psrtest::addStudy(db.get()));
  QVariantMap content = report.contentDictionnary();
  EXPECT_EQ(content.size(), 32);
  EXPECT_FALSE(content.value("study_date").toString().isEmpty());
  EXPECT_EQ(content.value("patient_name").toString(), "Doe Jane");
  EXPECT_EQ(content.value("patient_name_class").toString(), "");

  psrtest::StudySpec undated;
  undated.studyDate.reset();
  undated.patientID.reset();
  undated.birthDate.reset();
  report.setDicomStudy(psrtest::addStudy(db.get(), undated));
  content = report.contentDictionnary();
  EXPECT_EQ(content.size(), 31);
  EXPECT_FALSE(content.contains("study_date"));
  EXPECT_EQ(content.value("patient_id").toString(), "");
  EXPECT_EQ(content.value("patient_id_class").toString(), "corvia_hidden");
  EXPECT_EQ(content.value("patient_birthdate_class").toString(), "corvia_hidden");
  EXPECT_EQ(content.value("study_accession_number").toString(), "ACC-42");
}

// With no lesions, the lesions table and the four per-score maps get the "corvia_hidden" class.
// The summary map stays visible, and the "<svg/>" data becomes a base64 SVG data URI that
// diagram_pirads reuses.
TEST_F(PSRReportTest, NoLesionHidesTheTableAndScoreMapsButNotTheSummaryMap) {
  report.setSvgDataPIRADS("<svg/>");
  const QVariantMap content = report.contentDictionnary();
  EXPECT_TRUE(content.value("lesions").toList().isEmpty());
  for (const char* key : {"lesions_table_class", "diagram_t2_class", "diagram_dwi_class",
                          "diagram_dce_class", "diagram_pirads_class"})
    EXPECT_EQ(content.value(key).toString(), "corvia_hidden") << key;
  EXPECT_EQ(content.value("diagram_pirads_summary_class").toString(), "");
  EXPECT_TRUE(
      text(content.value("diagram_pirads_summary")).startsWith("data:image/svg+xml;base64,"));
  EXPECT_EQ(text(content.value("diagram_pirads")), text(content.value("diagram_pirads_summary")));
  EXPECT_EQ(text(content.value("diagram_t2")), "");  // a failed conversion: no picture
}

// DCE lists three scores and DWI six, each ending with "×". The PI-RADS and overall score tables
// list the same scores. The T2 tables have five rows, and the transition zone and peripheral zone
// texts differ.
TEST_F(PSRReportTest, ClassificationTables) {
  const QVariantMap content = report.contentDictionnary();
  EXPECT_EQ(column(content.value("dce_classification").toList(), "classification_score"),
            (QStringList{"-", "+", "×"}));
  EXPECT_EQ(column(content.value("dwi_classification").toList(), "classification_score"),
            (QStringList{"1", "2", "3", "4", "5", "×"}));
  EXPECT_EQ(column(content.value("pirads_classification").toList(), "classification_score"),
            column(content.value("score_classification").toList(), "classification_score"));
  const QStringList transition =
      column(content.value("t2_transition_classification").toList(), "classification_description");
  const QStringList peripheral =
      column(content.value("t2_peripheral_classification").toList(), "classification_description");
  ASSERT_EQ(transition.size(), 5);
  EXPECT_NE(transition, peripheral);
  // Size limits are written as entities, nothing else is escaped.
  EXPECT_TRUE(transition[3].contains("&lt;1.5 cm")) << transition[3].toStdString();
  // No raw '<' may appear anywhere in the transition descriptions, so every size limit must be
  // written as an entity.
  EXPECT_FALSE(transition.join("").contains('<'));
  // Row index 4 of the PI-RADS table carries five keys, its colour as an rgba() string among them.
  const QVariantMap row = content.value("pirads_classification").toList().at(4).toMap();
  EXPECT_EQ(row.size(), 5);
  EXPECT_TRUE(text(row.value("classification_score_color")).startsWith("rgba("));
}

// Lesion A scores T2 3, DWI 4 and DCE "+", and computePIRADS gives PI-RADS 4 for it. Only its AP
// and LR lengths are measured.
TEST_F(PSRReportTest, LesionRows) {
  PSRLesion* a = addLesion("PZpm", PSRSegmentLevelMid, PSRSegmentSideRight);
  a->setScoreT2(3);
  a->setScoreDWI(4);
  a->setScoreDCE(1);
  a->computePIRADS();
  a->setAutocompletedLengthAP(12.6f);
  a->setAutocompletedLengthLR(7.4f);
  a->setComment("first\nsecond");
  PSRLesion* b = addLesion("SV", PSRSegmentLevelSeminalVesicles, PSRSegmentSideLeft);
  report.setLesions(listed());
  const QVariantList rows = report.contentDictionnary().value("lesions").toList();
  ASSERT_EQ(rows.size(), 2);
  const QVariantMap ra = rows[0].toMap();
  // Each lesion row has 28 keys.
  EXPECT_EQ(ra.size(), 28);
  EXPECT_EQ(ra.value("name").toString(), "A");
  EXPECT_EQ(ra.value("segment_name").toString(), "PZpm");
  EXPECT_EQ(ra.value("segment_level").toString(), "mid");
  EXPECT_EQ(ra.value("segment_side").toString(), "R");
  EXPECT_EQ(ra.value("dce").toString(), "+");
  EXPECT_EQ(ra.value("pirads").toString(), "4");
  EXPECT_EQ(ra.value("pirads_class").toString(), "");
  // Measured lengths print as measured; one never measured is marked as an estimate, and so is
  // the volume computed from it.
  EXPECT_EQ(ra.value("length_AP").toString(), "12.6 mm");
  EXPECT_EQ(ra.value("length_LR").toString(), "7.4 mm");
  EXPECT_TRUE(ra.value("length_CC").toString().startsWith(QString::fromUtf8("\u2248\u00A0")))
      << ra.value("length_CC").toString().toStdString();
  EXPECT_TRUE(ra.value("volume").toString().startsWith(QString::fromUtf8("\u2248")));
  // Text: the template engine escapes it and prints its line break.
  EXPECT_EQ(ra.value("comment").toString(), "first\nsecond");
  EXPECT_EQ(ra.value("comment_class").toString(), "");
  const QVariantMap rb = rows[1].toMap();
  // Unlike the CSV, the report leaves segment_name empty for the seminal vesicles and puts "SV" in
  // segment_level.
  EXPECT_EQ(rb.value("segment_name").toString(), "");
  EXPECT_EQ(rb.value("segment_level").toString(), "SV");
  EXPECT_EQ(rb.value("comment").toString(), "");
  // An empty comment hides its cell through comment_class.
  EXPECT_EQ(rb.value("comment_class").toString(), "corvia_hidden");
  // The seminal vesicles have no PI-RADS category: none is printed, whatever the scores.
  b->setScoreT2(5);
  b->setScoreDWI(5);
  b->setScoreDCE(1);
  b->computePIRADS();
  // Even with T2 5, DWI 5 and DCE "+", computePIRADS leaves the seminal-vesicle lesion at 0, so
  // the report prints no category and hides the cell.
  EXPECT_EQ(b->scorePIRADS(), 0);
  const QVariantMap sv = report.contentDictionnary().value("lesions").toList()[1].toMap();
  EXPECT_EQ(sv.value("pirads").toString(), "");
  EXPECT_EQ(sv.value("pirads_class").toString(), "corvia_hidden");
  // The estimate legend shows while any lesion has an unmeasured length. It hides once all three
  // lengths of both lesions are set.
  EXPECT_EQ(report.contentDictionnary().value("estimated_legend_class").toString(), "");
  a->setAutocompletedLengthCC(5);
  b->setAutocompletedLengthAP(5);
  b->setAutocompletedLengthLR(5);
  b->setAutocompletedLengthCC(5);
  EXPECT_EQ(report.contentDictionnary().value("estimated_legend_class").toString(),
            "corvia_hidden");
  // ra is the row map read earlier, so this checks the colour built when the first content was
  // read.
  EXPECT_TRUE(text(ra.value("dwi_color")).startsWith("rgba("))
      << text(ra.value("dwi_color")).toStdString();

  // A lesion deleted after it was handed over is left out, not read.
  lesions.pop_back();
  EXPECT_EQ(report.contentDictionnary().value("lesions").toList().size(), 1);
}

// Comments, the conclusion and study fields are the user's and the files' text: the page shows
// them, it never runs them.
TEST_F(PSRReportTest, UserAndStudyTextIsEscapedInThePage) {
  // Markup goes into the patient name, a comment and the conclusion. The filled page must show it
  // as entities, and each line break must become <br/>.
  psrtest::StudySpec hostile;
  hostile.patientName = QStringLiteral("<script>x</script>");
  report.setDicomStudy(psrtest::addStudy(db.get(), hostile));
  addLesion("TZa", PSRSegmentLevelBase, PSRSegmentSideLeft)->setComment("<b>bold</b>\nnext");
  report.setLesions(listed());
  report.setConclusion("<img src=x onerror=alert(1)>\nSecond line");
  // This small template uses <<KEY>> markers, and a paired <<LESIONS_ITEM>> marker encloses the
  // part repeated for each lesion row.
  const QString page = ReportTemplate::fill(
      "<<PATIENT_NAME>>|<<CONCLUSION>>|<<LESIONS_ITEM>><<COMMENT>><<LESIONS_ITEM>>",
      report.contentDictionnary());
  EXPECT_FALSE(page.contains("<b>"));
  EXPECT_FALSE(page.contains("<img"));
  EXPECT_FALSE(page.contains("<script"));
  EXPECT_TRUE(page.contains("&lt;b&gt;bold&lt;/b&gt;<br/>next"));
  EXPECT_TRUE(page.contains("&lt;img src=x onerror=alert(1)&gt;<br/>Second line"));
  EXPECT_TRUE(page.contains("&lt;script&gt;"));
}

}  // namespace

namespace {

// The shipped template uses every key of the content, and filling it leaves no marker behind.
TEST_F(PSRReportTest, TemplateUsesEveryKeyAndFillingLeavesNoMarker) {
  // Reads the template shipped in the plug-in's resources.
  QFile file(psrtest::resourcesPath() + "/template-v3.html");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString html = QString::fromUtf8(file.readAll());

  PSRLesion* a = addLesion("TZa", PSRSegmentLevelBase, PSRSegmentSideLeft);
  a->setComment("c");
  report.setLesions(listed());
  report.setDicomStudy(psrtest::addStudy(db.get()));
  const QVariantMap content = report.contentDictionnary();
  // Each list-valued key needs exactly two item markers, opening and closing, plus a marker for
  // every key of its first row. The list must be non-empty, which is why a lesion with a comment
  // is added first. Every other key needs its own marker.
  for (auto it = content.cbegin(); it != content.cend(); ++it) {
    if (it.value().typeId() == QMetaType::QVariantList) {
      const QString item = ReportTemplate::keyMarker(it.key() + "_item");
      EXPECT_EQ(html.count(item), 2) << item.toStdString();
      const QVariantList rows = it.value().toList();
      ASSERT_FALSE(rows.isEmpty()) << it.key().toStdString();
      for (const QString& key : rows.first().toMap().keys())
        EXPECT_TRUE(html.contains(ReportTemplate::keyMarker(key))) << key.toStdString();
    } else {
      EXPECT_TRUE(html.contains(ReportTemplate::keyMarker(it.key()))) << it.key().toStdString();
    }
  }
  EXPECT_TRUE(html.contains("corvia_hidden"));

  // After generation, no "<<" or "{{" marker may remain in the page.
  report.generateHTMLString();
  const QString page = report.htmlString();
  EXPECT_FALSE(page.contains("<<")) << page.mid(page.indexOf("<<"), 40).toStdString();
  EXPECT_FALSE(page.contains("{{")) << page.mid(page.indexOf("{{"), 40).toStdString();
  EXPECT_TRUE(page.contains("Doe Jane"));
  EXPECT_TRUE(page.contains(">PI-RADS Report<"));

  // Both the window's report language and the report's own language are switched before the page
  // is regenerated. The French type name and sector names must then appear.
  setReportLanguage("fr");
  report.setLanguage("fr");
  report.generateHTMLString();
  EXPECT_TRUE(report.htmlString().contains(">Compte rendu PI-RADS<"));
  EXPECT_TRUE(report.htmlString().contains("ZTa"));
}

}  // namespace
