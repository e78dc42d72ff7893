// The coronary report's content: the lesion rows, the sections' classes, the information fields
// as escaped text, and the filled page.

#include "CASRReport.h"

#include "CASRIndicatorRepresentation.h"
#include "CASRLesion.h"
#include "CASRSegment.h"
#include "WindowTestSupport.h"

using namespace casr;

namespace {

// Each test gets a new fixture: an empty CASRReport and a fresh set of test segments. In the
// segments' list, index n holds the segment shown as n + 1, so list[4] prints as "5" and list[12]
// as "13".
class CASRReportTest : public casrtest::WindowTest {
 protected:
  // Returns any content value as a string. A value that is exactly ReportMarkup gives its raw
  // HTML; anything else goes through toString. This lets one comparison cover both the markup and
  // the plain-text entries.
  static QString text(const QVariant& v) {
    if (v.canConvert<ReportMarkup>() && v.userType() == qMetaTypeId<ReportMarkup>())
      return v.value<ReportMarkup>().html;
    return v.toString();
  }
  // Markup values go into the page as they are, while plain values are escaped when the page is
  // generated.
  static bool isMarkup(const QVariant& v) { return v.userType() == qMetaTypeId<ReportMarkup>(); }

  std::unique_ptr<casrtest::Segments> segments = casrtest::makeSegments();
  CASRReport report;
};

// Worked row: type 2 reads "Non-Calcified", grade 3 reads "70-99%" with the red rgba(191, 0, 0,
// 1), and a lesion with no length shows an em dash. The second lesion has no segment, so its
// segment is a dash, and its grade 0 takes the green colour.
TEST_F(CASRReportTest, LesionRowsInListOrder) {
  auto lesion = CASRLesion::lesionWithType(2);
  lesion->setStenosis(3);
  lesion->setIndex(1);
  lesion->setSegment(segments->list[4]);
  auto restored = CASRLesion::lesionWithType(3);  // saved on a segment that is gone
  restored->setStenosis(0);
  restored->setIndex(2);
  restored->setLength(3.14159f);
  report.setLesions({lesion.get(), restored.get()});

  const QVariantMap content = report.contentDictionnary();
  const QVariantList rows = content.value("lesions").toList();
  ASSERT_EQ(rows.size(), 2);
  const QVariantMap row = rows[0].toMap();
  // `keys` is the order the columns are read in. The expected key list is alphabetical because
  // QVariantMap keeps its keys sorted.
  const QStringList keys{"index", "segment", "type", "stenosis", "stenosis_color", "length"};
  EXPECT_EQ(row.keys(),
            (QStringList{"index", "length", "segment", "stenosis", "stenosis_color", "type"}));
  QStringList values;
  for (const QString& key : keys) values << text(row.value(key));
  EXPECT_EQ(values,
            (QStringList{"1", "5", "Non-Calcified", "70-99%", "rgba(191, 0, 0, 1)", "\u2014"}));
  EXPECT_TRUE(isMarkup(row.value("stenosis_color")));
  EXPECT_FALSE(isMarkup(row.value("type")));  // texts are escaped
  const QVariantMap second = rows[1].toMap();
  EXPECT_EQ(text(second.value("segment")), "\u2014");
  EXPECT_EQ(text(second.value("length")), "3.14159 mm");
  EXPECT_EQ(text(second.value("stenosis_color")), "rgba(146, 186, 35, 1)");
  // A non-empty lesion list leaves the table's class empty, so the table is shown.
  EXPECT_EQ(content.value("lesions_table_class"), QVariant(""));
}

// On an empty report every optional section is hidden except the diagram's, whose class stays
// empty even with no SVG set.
TEST_F(CASRReportTest, SectionsShowOnlyWhatThereIs) {
  QVariantMap content = report.contentDictionnary();
  EXPECT_EQ(content.value("lesions").toList().size(), 0);
  EXPECT_EQ(content.value("lesions_table_class"), QVariant("corvia_hidden"));
  EXPECT_EQ(content.value("diagram_class"), QVariant(""));
  EXPECT_EQ(text(content.value("diagram")), "");
  EXPECT_EQ(content.value("stent_class"), QVariant("corvia_hidden"));
  EXPECT_FALSE(content.contains("stent_icon"));
  for (const QString& key : CASRReport::infoKeys()) {
    EXPECT_EQ(content.value(key), QVariant("")) << key.toStdString();
    EXPECT_EQ(content.value(key + "_class"), QVariant("corvia_hidden")) << key.toStdString();
  }

  report.setSvgData("<svg/>");
  report.setStentIconSVGData("<svg id='stent'/>");
  // An empty info value counts as absent, so STUDY_ACCESSION_NUMBER stays hidden.
  report.setInfoDictionary({{"PATIENT_NAME", "Doe"},
                            {"CONCLUSION", "Line one\nLine two"},
                            {"STUDY_ACCESSION_NUMBER", ""}});
  content = report.contentDictionnary();
  EXPECT_TRUE(text(content.value("diagram")).startsWith("data:image/svg+xml;base64,"));
  EXPECT_EQ(content.value("stent_class"), QVariant(""));
  EXPECT_TRUE(isMarkup(content.value("stent_icon")));
  EXPECT_EQ(content.value("PATIENT_NAME_class"), QVariant(""));
  EXPECT_EQ(content.value("CONCLUSION"), QVariant("Line one\nLine two"));  // text, escaped later
  EXPECT_EQ(content.value("CONCLUSION_class"), QVariant(""));
  EXPECT_EQ(content.value("STUDY_ACCESSION_NUMBER_class"), QVariant("corvia_hidden"));
  // BIRADS is one of the report's info keys but is never set here, so it stays hidden.
  EXPECT_EQ(content.value("BIRADS_class"), QVariant("corvia_hidden"));
  EXPECT_EQ(report.reportTypeName(), "Coronary Angiography Report");
  EXPECT_EQ(report.templateDirectoryName(), "Coronary Angiography Report Plugin");
}

// Escaping happens when the page is generated, not in the content dictionary. Markup in study
// texts becomes entities, and each newline becomes a real <br/> after escaping.
TEST_F(CASRReportTest, ThePageShowsStudyTextsLiterally) {
  auto lesion = CASRLesion::lesionWithType(1);
  lesion->setIndex(1);
  lesion->setSegment(segments->list[12]);
  report.setLesions({lesion.get()});
  report.setInfoDictionary({{"PATIENT_NAME", "O'Brien <b>&"},
                            {"CONCLUSION", "Ectasia <script>x()</script>\nNo stenosis > 50%"}});
  report.copyFilesToLibrary();
  report.generateHTMLString();
  const QString html = report.htmlString();
  EXPECT_FALSE(html.contains("<b>&")) << html.toStdString();
  EXPECT_FALSE(html.contains("<script>x()"));
  EXPECT_TRUE(html.contains("&lt;b&gt;&amp;"));
  EXPECT_TRUE(html.contains("&lt;/script&gt;<br/>No stenosis &gt; 50%"));
  EXPECT_TRUE(html.contains("<td class=\"index\">1</td>"));
  EXPECT_TRUE(html.contains("<td>13</td>"));
  // Every marker is filled but the stent icon's, whose section is hidden without stents.
  EXPECT_EQ(html.count("<<"), 1) << html.toStdString();
  EXPECT_TRUE(html.contains("class=\"corvia_hidden\"><img src=\"<<STENT_ICON>>\""));
}

}  // namespace
