// The BI-RADS report content: lesion rows, hidden sections, colours, type pictures (held equal to
// the pictograms they are made from), the CSV fields, and the filled template: every marker
// filled and a hostile study's texts shown as text.
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "BSRBundle.h"
#include "BSRLesion.h"
#include "BSRLesionTypePictures.h"
#include "BSRLesionsCSV.h"
#include "BSRReport.h"
#include "WindowTestSupport.h"
#include "host/DicomStudy.h"

namespace bsr {
namespace {

// Each test gets its own report and a lesion counter, so the lesions it makes are numbered 1, 2, 3
// in the order they are built.
class ReportTest : public bsrtest::WindowTest {
 protected:
  // Builds a lesion of the given type with lengths in millimetres; each call takes the next number
  // from m_count, so a test's first lesion is 1 and its second 2 unless the test sets the index
  // itself.
  std::unique_ptr<BSRLesion> lesion(qint64 type, float size, float distance,
                                    qint64 characterization, const QString& comment = {}) {
    auto l = BSRLesion::lesionWithType(type);
    l->setIndex(quint64(++m_count));
    l->setSize(size);
    l->setNippleDistance(distance);
    l->setUnits("mm");
    l->setCharacterization(characterization);
    l->setComment(comment);
    return l;
  }
  // A report value is either ReportMarkup, whose html is compared, or a plain value read as a
  // string, so the assertions treat both alike.
  static QString text(const QVariant& v) {
    return v.canConvert<ReportMarkup>() ? v.value<ReportMarkup>().html : v.toString();
  }

  BSRReport report;

 private:
  int m_count = 0;
};

TEST_F(ReportTest, WithoutLesionsOrValuesEverySectionIsHidden) {
  // With no lesions and no information, each information key maps to an empty value and its
  // "_class" key to "corvia_hidden"; the lesion table is hidden the same way.
  const QVariantMap content = report.contentDictionnary();
  EXPECT_TRUE(content.value("lesions").toList().isEmpty());
  EXPECT_EQ(text(content.value("lesions_table_class")), "corvia_hidden");
  EXPECT_EQ(text(content.value("diagram")), "");
  EXPECT_EQ(text(content.value("diagram_class")), "");
  for (const QString& key : BSRReport::informationKeys()) {
    EXPECT_EQ(text(content.value(key)), "") << key.toStdString();
    EXPECT_EQ(text(content.value(key + "_class")), "corvia_hidden") << key.toStdString();
  }
  // An empty FOLLOWING_PROCEDURE counts as no value and stays hidden, while CONCLUSION, which has
  // text, gets an empty class and is shown.
  report.setInfoDictionary({{"CONCLUSION", "Two\nlines"}, {"FOLLOWING_PROCEDURE", ""}});
  const QVariantMap filled = report.contentDictionnary();
  EXPECT_EQ(text(filled.value("CONCLUSION")), "Two\nlines");  // the engine breaks the line
  EXPECT_EQ(text(filled.value("CONCLUSION_class")), "");
  EXPECT_EQ(text(filled.value("FOLLOWING_PROCEDURE_class")), "corvia_hidden");
}

TEST_F(ReportTest, LesionRowsInListOrderWithUnitsColoursAndPictures) {
  auto first = lesion(3, 7.5f, 0, -1, "irregular\nmargins");
  auto second = lesion(8, 0, 42, 4);
  // The row's "index" is the lesion's own number: this row sits second but shows 7.
  second->setIndex(7);  // the number, not the row's position
  report.setLesions({first.get(), second.get()});
  const QVariantMap content = report.contentDictionnary();
  EXPECT_EQ(text(content.value("lesions_table_class")), "");
  const QVariantList rows = content.value("lesions").toList();
  ASSERT_EQ(rows.size(), 2);
  const QVariantMap a = rows[0].toMap(), b = rows[1].toMap();
  // Each row carries eight fields.
  EXPECT_EQ(a.size(), 8);
  EXPECT_EQ(text(a["index"]), "1");
  EXPECT_EQ(text(a["type"]), "Irregular or Ill-Defined Mass");
  EXPECT_EQ(text(a["size"]), "7.5 mm");
  // A distance of 0 prints as empty rather than "0 mm"; characterization -1 gives an empty label
  // and a transparent colour.
  EXPECT_EQ(text(a["distance"]), "");
  EXPECT_EQ(text(a["characterization"]), "");
  EXPECT_EQ(text(a["characterization_color"]), "transparent");
  EXPECT_EQ(text(a["comment"]), "irregular\nmargins");
  EXPECT_EQ(text(b["index"]), "7");
  EXPECT_EQ(text(b["size"]), "");
  EXPECT_EQ(text(b["distance"]), "42 mm");
  EXPECT_EQ(text(b["characterization"]), "Post-Op");

  // The pictures are the bundle's, as data.
  const QString uri = text(a["type_icon"]);
  ASSERT_TRUE(uri.startsWith("data:image/svg+xml;base64,"));
  // "data:image/svg+xml;base64," is 26 characters long, so mid(26) is the base64 payload, decoded
  // and compared with the type's picture bytes.
  EXPECT_EQ(QByteArray::fromBase64(uri.mid(26).toLatin1()), lesionTypePicture(3));
  // Type -1 has no picture, so its URI is empty.
  EXPECT_EQ(report.typeIconDataURI(-1), "");
}

TEST_F(ReportTest, CharacterizationColoursAsCSS) {
  // Characterizations 0 to 4 in order, each with alpha 1.
  const char* expected[] = {"rgba(146, 186, 35, 1)", "rgba(153, 0, 255, 1)", "rgba(255, 170, 0, 1)",
                            "rgba(191, 0, 0, 1)", "rgba(41, 85, 228, 1)"};
  for (int c = 0; c < 5; ++c) {
    auto l = lesion(0, 1, 1, c);
    EXPECT_EQ(text(report.lesionRow(*l).value("characterization_color")), expected[c]) << c;
  }
}

TEST_F(ReportTest, TheCommittedTypePicturesAreThoseOfThePictograms) {
  for (qint64 type = 0; type < BSRLesion::kTypeCount; ++type) {
    // Each committed SVG must equal the generated picture byte for byte; the failure message names
    // the command that writes them again.
    QFile file(
        QDir(bsrtest::resourcesPath()).filePath(QStringLiteral("BSRLesionType%1.svg").arg(type)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << type;
    EXPECT_EQ(file.readAll(), lesionTypePicture(type))
        << "type " << type << ": run breast_type_pictures plugins/breast/resources";
  }
  // Dark on white paper: a filled shape, not the markers' white.
  EXPECT_TRUE(lesionTypePicture(4).contains("fill=\"#2b3440\""));
  EXPECT_TRUE(lesionTypePicture(-1).isEmpty());
}

TEST_F(ReportTest, CSVFieldsAsTheTableShowsThemNotInTheUserInterfacesLocale) {
  // A German locale would write 12,5; the CSV field still reads 12.5. ROIPreferMM set to true puts
  // both length headers in millimetres.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  setDefault("ROIPreferMM", true);
  EXPECT_EQ(BSRLesionsCSV::headers(), (QStringList{"Index", "Type", "Size [mm]", "Distance [mm]",
                                                   "Characterization", "Comment"}));
  auto l = lesion(-1, 12.5f, 0, -1, "a \"quoted\" word");
  const QList<QStringList> rows = BSRLesionsCSV::rows({l.get()});
  ASSERT_EQ(rows.size(), 1);
  // Type -1, a distance of 0 and characterization -1 each give an empty field; the comment keeps
  // its quotation marks as typed.
  EXPECT_EQ(rows[0], (QStringList{"1", "", "12.5", "", "", "a \"quoted\" word"}));
}

// The template filled as the framework fills it: nothing left unfilled, and the study's and the
// user's texts as text.
TEST_F(ReportTest, TheFilledTemplateLeavesNoMarkerAndEscapesUserText) {
  // A study in a private database whose patient name is a script tag, to check that the study's
  // text is escaped.
  std::unique_ptr<DicomDatabase> db(bsrtest::newDatabase());
  bsrtest::StudySpec spec;
  spec.patientName = QStringLiteral("<script>alert(1)</script>^Eve");
  DicomStudy* study = bsrtest::addStudy(db.get(), spec);
  ASSERT_NE(study, nullptr);
  report.setDicomStudy(study);
  // The comment's markup can only appear when a lesion row exists, so the escaped comment is
  // expected in the second pass alone.
  for (bool withLesions : {false, true}) {
    auto l = lesion(2, 5, 10, 1, "<b>bold</b>");
    report.setLesions(withLesions ? QList<BSRLesion*>{l.get()} : QList<BSRLesion*>{});
    report.setInfoDictionary(
        {{"PATIENT_NAME", study->name()}, {"CONCLUSION", "Benign & stable <script>x()</script>"}});
    report.generateHTMLString();
    const QString html = report.htmlString();
    // "<<" would mark a template placeholder that was left unfilled.
    EXPECT_FALSE(html.contains("<<")) << withLesions;
    EXPECT_FALSE(html.contains("<script>alert(1)")) << withLesions;
    EXPECT_TRUE(html.contains("&lt;script&gt;alert(1)&lt;/script&gt;")) << withLesions;
    EXPECT_TRUE(html.contains("Benign &amp; stable &lt;script&gt;x()&lt;/script&gt;"));
    EXPECT_EQ(html.contains("&lt;b&gt;bold&lt;/b&gt;"), withLesions);
  }
  // Unsets the active local database before db, declared in this scope, frees it at the end of the
  // test.
  DicomDatabase::setActiveLocalDatabase(nullptr);
}

}  // namespace
}  // namespace bsr
