// The report services the host lends: study fields in report pages (escaped) and the PDF-to-SVG
// converter.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "HostTestSupport.h"
#include "host/AppController.h"
#include "host/DicomDatabase.h"
#include "host/Reports.h"

namespace {

// The patient name holds a quote, angle brackets and an ampersand, so the expected page shows each
// of them escaped; the caret between the name's parts comes out as a space.
TEST(ReportsTest, FillsStudyFieldsEscapedAndLeavesTheRestAlone) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString source = QDir(tmp.path()).filePath(QStringLiteral("source"));
  SyntheticStudyGenerator::Options o;
  o.slices = 1;
  o.size = 32;
  o.patientName = QStringLiteral("O'BRIEN^<script>alert(1)</script>&CO");
  // One slice of 32 pixels keeps the study small, and the size check makes sure exactly one file
  // was written before the database reads it.
  ASSERT_EQ(SyntheticStudyGenerator::write(source, o).size(), 1);
  DicomDatabase db(QDir(tmp.path()).filePath(QStringLiteral("db")));
  db.addFilesAtPaths({source});
  const DicomStudy* study = db.studies().first();

  // Only known fields in double braces are filled; the unknown field, the angle-bracket form and
  // the single-brace form are expected back exactly as written.
  QString html = QStringLiteral(
      "<p>{{name}} | {{patientID}} | {{dateOfBirth}} | {{studyName}} | {{date}} | "
      "{{referringPhysician}} | {{institutionName}} | {{modality}}</p>{{unknown}} <<NAME>> {name}");
  Reports::searchAndReplaceFieldsFromStudy(study, html);
  EXPECT_EQ(
      html,
      QStringLiteral(
          "<p>O&#39;BRIEN &lt;script&gt;alert(1)&lt;/script&gt;&amp;CO | CORVIA-DEMO-0001 | "
          "1958-03-12 | MR Prostate | 2026-01-05 | REFERRER ANNA | Corvia Demo Hospital | MR</p>"
          "{{unknown}} <<NAME>> {name}"));

  // Without a study, a known field is replaced by an empty string rather than left in place.
  QString noStudy = QStringLiteral("[{{name}}]");
  Reports::searchAndReplaceFieldsFromStudy(nullptr, noStudy);
  EXPECT_EQ(noStudy, QStringLiteral("[]"));
}

TEST(AppControllerTest, ConvertsThePdfPageToAnSvgOfThePageSize) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString pdf = QDir(tmp.path()).filePath(QStringLiteral("diagram.pdf"));
  {
    // At 72 dots per inch and with no margins, one device unit is one point, so the 254 by 290
    // point page should come back as an SVG width and height in points, within half a point.
    QPdfWriter writer(pdf);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(QSizeF(254, 290), QPageSize::Point));
    QPainter p(&writer);
    p.setBrush(Qt::red);
    p.drawEllipse(QRectF(20, 20, 100, 60));
  }
  const QString svg = QDir(tmp.path()).filePath(QStringLiteral("diagram.svg"));
  ASSERT_TRUE(AppController::respondsToBinpdf());
  ASSERT_TRUE(AppController::binpdf(pdf, svg));
  QFile f(svg);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  const QRegularExpressionMatch m =
      QRegularExpression(
          QStringLiteral("<svg[^>]*width=\"([0-9.]+)pt\"[^>]*height=\"([0-9.]+)pt\""))
          .match(text);
  // On a mismatch, the first 400 characters of the output are printed to show what the converter
  // wrote instead.
  ASSERT_TRUE(m.hasMatch()) << text.left(400).toStdString();
  EXPECT_NEAR(m.captured(1).toDouble(), 254.0, 0.5);
  EXPECT_NEAR(m.captured(2).toDouble(), 290.0, 0.5);
  EXPECT_TRUE(text.contains(QLatin1String("<path")));

  // Failures leave no file and never replace one.
  EXPECT_FALSE(AppController::binpdf(pdf, svg));
  // This file only begins like a PDF, so the converter must reject it, and it must also reject a
  // missing file; neither failure may leave out.svg behind.
  const QString notPdf = QDir(tmp.path()).filePath(QStringLiteral("not.pdf"));
  QFile n(notPdf);
  ASSERT_TRUE(n.open(QIODevice::WriteOnly));
  n.write("%PDF-1.4 garbage");
  n.close();
  const QString out = QDir(tmp.path()).filePath(QStringLiteral("out.svg"));
  EXPECT_FALSE(AppController::binpdf(notPdf, out));
  EXPECT_FALSE(
      AppController::binpdf(QDir(tmp.path()).filePath(QStringLiteral("missing.pdf")), out));
  EXPECT_FALSE(QFile::exists(out));
}

}  // namespace
