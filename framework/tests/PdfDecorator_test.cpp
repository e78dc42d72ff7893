// The page decoration painted ahead of the print: used only when it was painted for the printed
// pages and texts, so the decorated report is the same whatever was guessed.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThreadPool>
#include <optional>

#include "PdfDecorator.h"
#include "ReportTestSupport.h"

using fwtest::PdfDecorator;

namespace {

// The web engine's A4 page, in points.
const QSizeF kPrintedA4(594.96, 841.92);

// A body document of `count` pages of `size` points, each with one line of text.
QByteArray bodyDocument(int count, const QSizeF& size = kPrintedA4) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(72);
  writer.setPageLayout(
      QPageLayout(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch),
                  QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
  QPainter painter(&writer);
  for (int page = 1; page <= count; ++page) {
    if (page > 1) writer.newPage();
    painter.drawText(QPointF(40, 100), QStringLiteral("Body page %1").arg(page));
  }
  painter.end();
  return bytes;
}

PdfDecorator::Options decoration(const QString& header = QStringLiteral("Doe Jane - Report")) {
  PdfDecorator::Options options;
  options.headerText = header;
  options.footerText = QStringLiteral("Made with Corvia");
  options.footerLink = QStringLiteral("https://www.corvia.example/");
  options.pageText = [](int page, int count) {
    return QStringLiteral("Page %1/%2").arg(page).arg(count);
  };
  return options;
}

std::vector<PdfDecorator::PageBox> boxes(int count) {
  return std::vector<PdfDecorator::PageBox>(size_t(count),
                                            {0, 0, kPrintedA4.width(), kPrintedA4.height()});
}

// The document's bytes without its identifier, which is new at every write.
QByteArray withoutID(QByteArray pdf) {
  static const QRegularExpression id(QStringLiteral("/ID \\[<[0-9a-f]*><[0-9a-f]*>\\]"));
  return QString::fromLatin1(pdf).replace(id, QStringLiteral("/ID")).toLatin1();
}

QString pageText(const QByteArray& pdf, int page) {
  QTemporaryDir folder;
  const QString path = folder.filePath("d.pdf");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) return {};
  file.close();
  return reporttest::pdfPageText(path, page);
}

}  // namespace

TEST(PdfDecoratorTest, OverlayPaintedAheadIsStampedOnlyWhereItFits) {
  struct Case {
    const char* name;
    int printedPages;
    int preparedPages;
    bool preparedOnOtherPaper;
    QString preparedHeader;
  };
  const QString header = QStringLiteral("Doe Jane - Report");
  const std::vector<Case> cases = {
      {"same pages and texts", 3, 3, false, header},
      {"fewer pages printed", 2, 3, false, header},
      {"more pages printed", 3, 1, false, header},
      {"another paper", 3, 3, true, header},
      {"another header", 3, 3, false, QStringLiteral("Roe Richard - Report")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray body = bodyDocument(c.printedPages);
    std::vector<PdfDecorator::PageBox> printed;
    const QByteArray fresh =
        PdfDecorator::decorate(body, decoration(header), nullptr, nullptr, &printed);
    ASSERT_EQ(printed.size(), size_t(c.printedPages));
    PdfDecorator::PageBox paper = printed.front();
    if (c.preparedOnOtherPaper) paper.width += 17;
    PdfDecorator::PreparedOverlay prepared(std::vector(size_t(c.preparedPages), paper),
                                           decoration(c.preparedHeader));
    // Painted on its pool thread, as while a report prints.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    QString error;
    const QByteArray ahead = PdfDecorator::decorate(body, decoration(header), &error, &prepared);
    ASSERT_FALSE(ahead.isEmpty()) << error.toStdString();
    // The same document as one decorated with nothing painted ahead.
    EXPECT_EQ(withoutID(ahead), withoutID(fresh));
    for (int page = 1; page <= c.printedPages; ++page) {
      const QString text = pageText(ahead, page);
      EXPECT_TRUE(text.contains(QStringLiteral("Page %1/%2").arg(page).arg(c.printedPages)))
          << page << text.toStdString();
      EXPECT_EQ(text.contains(header), page > 1) << page << text.toStdString();
    }
  }
}

TEST(PdfDecoratorTest, OverlayDroppedBeforeUseLeavesNoPaintingBehind) {
  // Whether its pool thread has begun, is painting or is done when it goes.
  for (int i = 0; i < 20; ++i) {
    std::optional<PdfDecorator::PreparedOverlay> prepared;
    prepared.emplace(boxes(3), decoration());
    if (i % 2) QThread::usleep(200 * i);
    prepared.reset();
  }
  EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
}
