// Titles, sector labels and sector names: placement, type, report-language lookup, clipping.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainterPath>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "MapRendering.h"
#include "PSRBundle.h"
#include "foundation/UserDefaults.h"

using namespace psr;
using namespace psr::testing;

namespace {

// The fixture shares one application, one temporary defaults file and one plug-in bundle across
// all its tests. Each test sets the report language itself, and TearDown removes it again.
class PSRGeometryTexts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // These are static because QGuiApplication keeps argc and argv, which must outlive the
    // application object.
    static int argc = 1;
    static char name[] = "prostate_texts_test";
    static char* argv[] = {name, nullptr};
    // The application is created only if none exists and is never deleted, so it lasts for the
    // rest of the process.
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
    dir = std::make_unique<QTemporaryDir>();
    n2::UserDefaults::setStandardStorageForTesting(dir->filePath("defaults.ini"));
    // A plug-in bundle with a French table that translates some keys and lacks "PZpm".
    QDir(dir->path()).mkpath("bundle/fr.lproj");
    QFile table(dir->filePath("bundle/fr.lproj/Localizable.strings"));
    table.open(QIODevice::WriteOnly);
    // The table translates TZa, PZpl, base, R, L and mid, and has no PZpm entry. The long "mid"
    // text is what the clipping test relies on to wrap past its rectangle.
    table.write(
        "\"TZa\" = \"ZTa\";\n\"PZpl\" = \"ZPpl\";\n\"base\" = \"base FR\";\n"
        "\"R\" = \"D\";\n\"L\" = \"G\";\n\"mid\" = \"zone intermediaire du milieu de la "
        "glande prostatique\";\n");
    table.close();
    setPluginBundle(n2::Bundle(dir->filePath("bundle")));
  }
  // Clearing the language here makes every test begin with no report language set.
  void TearDown() override {
    n2::UserDefaults::standard().removeObjectForKey("TandryPreferedLanguageForReports");
  }
  static void setLanguage(const QString& language) {
    n2::UserDefaults::standard().setValue("TandryPreferedLanguageForReports", language);
  }
  // This records every text that the titles and sector labels draw, at design size and scale 1,
  // using the current report language.
  static QVector<RecordingPaintDevice::Text> drawn() {
    RecordingPaintDevice device(mapDesignSize());
    QPainter p(&device);
    applyDesignTransform(p, 1);
    PSRArtwork::drawTitles(p, PSRMapColors::light());
    PSRArtwork::drawSegmentsTitles(p, PSRMapColors::light());
    p.end();
    return device.texts();
  }

  static inline std::unique_ptr<QTemporaryDir> dir;
};

}  // namespace

TEST_F(PSRGeometryTexts, TitlePlacements) {
  const auto& t = PSRArtwork::titlePlacements();
  ASSERT_EQ(t.size(), 10);
  const char* keys[] = {"R", "L", "R", "L", "A", "P", "SV", "base", "mid", "apex"};
  const QRectF rects[] = {{38.5, 11.83, 13.61, 15.22},
                          {106, 11.58, 13.61, 15.22},
                          {150.17, 11.83, 13.61, 15.22},
                          {217.67, 11.58, 13.61, 15.22},
                          {150.17, 155.83, 13.61, 15.22},
                          {217.67, 155.58, 13.61, 15.22},
                          {11, 255, 17, 15},
                          {0, 207, 33, 15},
                          {5, 126, 23, 15},
                          {0, 56, 33, 15}};
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(t[i].key, keys[i]);
    EXPECT_NEAR(t[i].rect.x(), rects[i].x(), 1e-9);
    EXPECT_NEAR(t[i].rect.y(), rects[i].y(), 1e-9);
    EXPECT_NEAR(t[i].rect.width(), rects[i].width(), 1e-9);
    EXPECT_NEAR(t[i].rect.height(), rects[i].height(), 1e-9);
    EXPECT_EQ(t[i].fontSize, 7);
    // Index 6, the "SV" title, is the only left-aligned title.
    EXPECT_EQ(t[i].alignment, i == 6 ? Qt::AlignLeft : Qt::AlignHCenter);
  }
}

TEST_F(PSRGeometryTexts, LabelPlacementsLieInTheirSectors) {
  const auto& labels = PSRArtwork::labelPlacements();
  ASSERT_EQ(labels.size(), 38);
  // The list covers sectors 1–38 exactly once, so sectors 39–41 have no label.
  const int sector[38] = {13, 14, 4,  8,  12, 10, 11, 9,  2,  6,  1,  5,  3,
                          7,  26, 25, 21, 22, 23, 24, 15, 18, 16, 19, 17, 20,
                          30, 29, 27, 28, 36, 38, 32, 33, 31, 34, 35, 37};
  const PSRMapGeometry& g = PSRMapGeometry::shared();
  for (int i = 0; i < 38; ++i) {
    SCOPED_TRACE(i + 1);
    const auto& l = labels[i];
    EXPECT_EQ(l.key, PSRMapGeometry::sectorAttributes(sector[i]).key);
    // Indices 8 and 9, the labels for sectors 2 and 6, use the small size.
    EXPECT_EQ(l.fontSize, (i == 8 || i == 9) ? 3 : 5);
    EXPECT_EQ(l.alignment, Qt::AlignLeft);
    EXPECT_EQ(l.rect.height(), 10);
    // The centre lies in its own sector and in no other.
    for (int s = 1; s <= 41; ++s) {
      // The centre must lie in its own sector and in none of the other 40.
      EXPECT_EQ(g.sector(s).toPainterPath().contains(l.rect.center()), s == sector[i]) << s;
    }
  }
  EXPECT_EQ(labels[0].rect, QRectF(68.33, 233.67, 10, 10));
  EXPECT_EQ(labels[22].rect.width(), 14);
  // These widths are the bounds checked by the font test: "PZpl" must fit 10.5 and "PZpm" must fit
  // 14.
  EXPECT_EQ(labels[6].rect.width(), 10.5);
}

TEST_F(PSRGeometryTexts, FontsAreHelveticaMetricAndSizedInDesignUnits) {
  const PSRMapColors colors = PSRMapColors::dark();
  const auto label = PSRArtwork::segmentsTitleFontAttributes(colors);
  const auto small = PSRArtwork::segmentsSmallTitleFontAttributes(colors);
  const auto title = PSRArtwork::diagramTitleFontAttributes(colors);
  EXPECT_EQ(label.font.pixelSize(), 5);
  EXPECT_EQ(small.font.pixelSize(), 3);
  EXPECT_EQ(title.font.pixelSize(), 7);
  EXPECT_EQ(title.alignment, Qt::AlignHCenter);
  EXPECT_EQ(PSRArtwork::diagramTitleFontAttributesWithAlignment(colors, Qt::AlignLeft).alignment,
            Qt::AlignLeft);
  EXPECT_EQ(label.color, n2::Color::white(1));
  EXPECT_EQ(title.color, colors.segmentTitleFontColor);
  // QFontInfo reports the family actually resolved, so this test depends on a Nimbus Sans font
  // being installed.
  EXPECT_TRUE(QFontInfo(label.font).family().contains("Nimbus Sans"))
      << QFontInfo(label.font).family().toStdString();
  // The longest label fits its rectangle on one line.
  EXPECT_LE(QFontMetricsF(label.font).horizontalAdvance("PZpl"), 10.5);
  EXPECT_LE(QFontMetricsF(label.font).horizontalAdvance("PZpm"), 14);
}

TEST_F(PSRGeometryTexts, TextsComeFromTheReportLanguageTable) {
  // Without a report language: the bundle's own table, which has none of the keys.
  QVector<RecordingPaintDevice::Text> texts = drawn();
  QStringList all;
  for (const auto& t : texts) all << t.text;
  EXPECT_TRUE(all.contains("base"));
  // Six PZpm labels and six TZa labels are drawn, all untranslated.
  EXPECT_EQ(all.count("PZpm"), 6);
  EXPECT_EQ(all.count("TZa"), 6);

  setLanguage("fr");
  all.clear();
  QVector<int> sizes;
  for (const auto& t : drawn()) {
    all << t.text;
    if (t.text == "PZpm") sizes << t.font.pixelSize();
  }
  EXPECT_TRUE(all.contains("base FR"));
  EXPECT_TRUE(all.contains("apex"));  // no entry: the key itself
  EXPECT_EQ(all.count("ZTa"), 6);
  EXPECT_EQ(all.count("PZpm"), 6);  // no entry: the key itself
  // "R" is drawn as a title twice, so its translation appears twice.
  EXPECT_EQ(all.count("D"), 2);
  // Two of the six PZpm labels use the small size and four use the regular size.
  EXPECT_EQ(sizes.count(3), 2);
  EXPECT_EQ(sizes.count(5), 4);

  // Sector names take the language current when they are built; keys stay untranslated.
  QObject owner;
  QList<PSRSegment*> sectors;
  PSRArtwork::create36Segments(sectors, &owner);
  // sectors[3] is sector 4. Its name is read from the French table while it is built, but its key
  // keeps the table's source text.
  EXPECT_EQ(sectors[3]->name(), "ZTa");
  EXPECT_EQ(sectors[3]->key(), "TZa");
  EXPECT_EQ(sectors[1]->name(), "PZpm");
}

TEST_F(PSRGeometryTexts, UnsafeOrUnknownLanguageFallsBackToTheBundleTable) {
  // A path with "..", a language with no table, and an empty string must all fall back to the
  // bundle's own table.
  for (const QString& language : {QString("../bundle/fr"), QString("de"), QString("")}) {
    setLanguage(language);
    QStringList all;
    for (const auto& t : drawn()) all << t.text;
    EXPECT_TRUE(all.contains("base")) << language.toStdString();
    EXPECT_FALSE(all.contains("base FR")) << language.toStdString();
  }
}

TEST_F(PSRGeometryTexts, TitlesAreClippedToTheirRectangles) {
  // The French "mid" wraps over many lines; nothing shows below its rectangle (5, 126, 23, 15).
  setLanguage("fr");
  RenderOptions textsOnly;
  // Turning off fill, sectors and strokes leaves only text, so any dark pixel counted is ink from
  // a title.
  textsOnly.fill = textsOnly.sectors = textsOnly.strokes = false;
  const QImage image = renderImage(PSRMapColors::light(), 8, textsOnly);
  auto inkBetween = [&](double y0, double y1) {
    int ink = 0;
    for (int x = 5 * 8; x < 28 * 8; ++x) {
      // Design y is mapped to pixel rows as (290 − y) × 8. For example, 126–141 becomes rows
      // 1192–1312, and 110–125.9 becomes rows 1312–1439, just outside the rectangle.
      for (int y = int((290 - y1) * 8); y < int((290 - y0) * 8); ++y) {
        ink += image.pixelColor(x, y).red() < 128 ? 1 : 0;
      }
    }
    return ink;
  };
  EXPECT_GT(inkBetween(126, 141), 0);
  EXPECT_EQ(inkBetween(110, 125.9), 0);
}

// The names of each report language the plug-in ships: no sector label crosses the axial
// sections' midline or is cut, and a longer name than the English one (which lies where its
// placement puts it) stays inside its sector at its line's middle wherever the English name does,
// grown away from the midline, made smaller where its sector is narrow (the French "SFMA" crossed
// the midline, cut).
TEST_F(PSRGeometryTexts, EveryLanguagesLabelsLieWholeInTheirSectors) {
  // This reads the plug-in's shipped resources from the source tree rather than from the fixture's
  // temporary bundle.
  const n2::Bundle plugin(QStringLiteral(CORVIA_SOURCE_DIR "/plugins/prostate/resources"));
  const PSRMapGeometry& g = PSRMapGeometry::shared();
  const PSRMapColors colors = PSRMapColors::light();
  const auto& labels = PSRArtwork::labelPlacements();
  // The two ends of a label's middle line.
  const auto ends = [](const QRectF& rect, double width, double size) {
    const double middle = rect.bottom() - size / 2;
    return std::pair(QPointF(rect.left(), middle), QPointF(rect.left() + width, middle));
  };
  for (const char* language : {"en", "fr"}) {
    SCOPED_TRACE(language);
    const std::optional<n2::Bundle> table = plugin.languageBundle(QString::fromLatin1(language));
    ASSERT_TRUE(table);
    for (int i = 0; i < labels.size(); ++i) {
      const auto& l = labels[i];
      const QString text = table->localizedString(l.key);
      SCOPED_TRACE(text.toStdString());
      const QFont font = (l.fontSize == 3 ? PSRArtwork::segmentsSmallTitleFontAttributes(colors)
                                          : PSRArtwork::segmentsTitleFontAttributes(colors))
                             .font;
      const QFontMetricsF metrics(font);
      const PSRArtwork::LabelFit fit = PSRArtwork::fitLabel(i, text, font);
      // When no translation exists, fitLabel must return the placement unchanged at scale 1.
      if (text == l.key) {
        EXPECT_EQ(fit.rect, l.rect);
        EXPECT_EQ(fit.scale, 1);
      }
      const double width = metrics.horizontalAdvance(text) * fit.scale;
      // A scaled width larger than the fitted rectangle would be cut.
      EXPECT_LE(width, fit.rect.width() + 1e-9) << "cut";
      const auto [start, end] = ends(fit.rect, width, l.fontSize * fit.scale);
      // Labels placed left of 77.58 must end before it, and the others must start after 77.75, so
      // no label crosses between the two.
      if (l.rect.center().x() < 77.58) {
        EXPECT_LT(end.x(), 77.58);
      } else {
        EXPECT_GT(start.x(), 77.75);
      }
      const auto [englishStart, englishEnd] =
          ends(l.rect, metrics.horizontalAdvance(l.key), l.fontSize);
      // Only the sector holding the placement's centre is checked. Wherever the English line's
      // start or end lies inside that sector, the translated line's start or end must lie inside
      // it too.
      for (int s = 1; s <= PSRMapGeometry::kSectorCount; ++s) {
        const QPainterPath sector = g.sector(s).toPainterPath();
        if (!sector.contains(l.rect.center())) continue;
        if (sector.contains(englishStart)) {
          EXPECT_TRUE(sector.contains(start)) << start.x();
        }
        if (sector.contains(englishEnd)) {
          EXPECT_TRUE(sector.contains(end)) << end.x();
        }
      }
    }
  }
}
