// A TAVI finding: its names, its dictionary form, what restoring keeps and what it refuses.
#include "TAVISRFinding.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <cmath>
#include <limits>

#include "TAVITestSupport.h"
#include "foundation/PropertyList.h"

using namespace tavi;

namespace {

class TAVISRFindingTest : public tavitest::TAVITest {};

// Gives empty bytes when "images" or the name is absent.
QByteArray storedImage(const QVariantMap& dictionary, const QString& name) {
  return dictionary.value("images").toMap().value(name).toByteArray();
}

QImage decode(const QByteArray& bytes) {
  // A null QImage when the bytes do not decode.
  return QImage::fromData(bytes);
}

QByteArray formatOf(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  // The format is detected from the content; the result is empty when it is not recognised.
  return QImageReader::imageFormat(&buffer);
}

// A PNG that announces `width` x `height` pixels (a few bytes: the picture compresses).
QByteArray pngBytes(int width, int height) {
  // A one-bit picture filled with 0 compresses to a few bytes, so large announced sizes cost
  // little data.
  QImage image(width, height, QImage::Format_Mono);
  image.fill(0);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "png").write(image);
  return bytes;
}

TEST_F(TAVISRFindingTest, NamesAreLowerCasedWhenStoredAndLookedUpExactly) {
  TAVISRFinding finding;
  const QImage picture = tavitest::testPicture(40, 30);
  finding.setImage(picture, "Image-Left");
  finding.setParameterObject(1.5, "Min-Diameter-Left");
  EXPECT_EQ(finding.images().keys(), QStringList{"image-left"});
  EXPECT_EQ(finding.parameters().keys(), QStringList{"min-diameter-left"});
  // Lookups do not fold case: the mixed-case name misses, while the lower-cased name finds the
  // picture.
  EXPECT_TRUE(finding.imageWithName("Image-Left").isNull());
  EXPECT_EQ(finding.imageWithName("image-left"), picture);
  EXPECT_FALSE(finding.parameterWithName("Min-Diameter-Left").isValid());
  EXPECT_EQ(finding.numberWithName("min-diameter-left"), 1.5f);

  // No name: nothing stored and nothing removed.
  finding.setImage(picture, QString());
  finding.setImage(QImage(), QString());
  finding.setParameterObject(2.0, QString());
  finding.setParameterObject(QVariant(), QString());
  EXPECT_EQ(finding.images().size(), 1);
  EXPECT_EQ(finding.parameters().size(), 1);
  // Removing what is not there drops nothing else.
  finding.resetImageWithName("image-right");
  finding.resetParameterWithName("min-diameter-right");
  EXPECT_EQ(finding.images().size(), 1);
  EXPECT_EQ(finding.parameters().size(), 1);
  // Resetting folds case, unlike lookups, so the upper-case name removes "image-left".
  finding.resetImageWithName("IMAGE-LEFT");
  EXPECT_TRUE(finding.images().isEmpty());
}

TEST_F(TAVISRFindingTest, NewFindingHasEmptyImagesAndParameters) {
  const QVariantMap expected{{"images", QVariantMap()}, {"parameters", QVariantMap()}};
  EXPECT_EQ(TAVISRFinding().dictionaryRepresentation(), expected);
  // A default finding and one restored from an empty dictionary both write both keys with empty
  // maps.
  EXPECT_EQ(TAVISRFinding::fromDictionary({}).dictionaryRepresentation(), expected);
  // Restored without "parameters": the values can be set afterwards.
  TAVISRFinding restored = TAVISRFinding::fromDictionary({{"images", QVariantMap()}});
  restored.setParameterObject("Low", "score-left");
  EXPECT_EQ(restored.textWithName("score-left"), QString("Low"));
}

TEST_F(TAVISRFindingTest, RestoredPicturesKeepTheirBytesAndANewPictureIsEncodedAgain) {
  // Stored at another quality than the finding writes, so a re-encoding would show.
  QByteArray stored;
  {
    QBuffer buffer(&stored);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(40);
    writer.write(tavitest::testPicture(64, 48));
  }
  const QByteArray storedLeft = tavitest::jpegBytes(tavitest::testPicture(32, 32));
  const QVariantMap dictionary{
      {"images", QVariantMap{{"image", stored}, {"image-left", storedLeft}}},
      {"parameters", QVariantMap{{"parameter", 2.5}, {"comment", "kept"}}}};

  TAVISRFinding finding = TAVISRFinding::fromDictionary(dictionary);
  EXPECT_EQ(finding.image().size(), QSize(64, 48));
  // An unchanged restored finding writes a dictionary equal to the one it was read from.
  EXPECT_TRUE(n2::PropertyList::equal(finding.dictionaryRepresentation(), dictionary));
  EXPECT_EQ(storedImage(finding.dictionaryRepresentation(), "image"), stored);

  const QImage replacement = tavitest::testPicture(20, 10);
  // With no name, the picture goes under "image", the name that image() and storedImage(saved,
  // "image") use.
  finding.setImage(replacement);
  const QVariantMap saved = finding.dictionaryRepresentation();
  const QByteArray encoded = storedImage(saved, "image");
  EXPECT_NE(encoded, stored);
  EXPECT_EQ(decode(encoded).size(), QSize(20, 10));
  EXPECT_EQ(formatOf(encoded), QByteArray("jpeg"));
  EXPECT_EQ(storedImage(saved, "image-left"), storedLeft);
  // Encoded again at every call: nothing of the new picture is kept as bytes.
  EXPECT_FALSE(finding.compressedImages().contains("image"));
  EXPECT_EQ(storedImage(finding.dictionaryRepresentation(), "image"), encoded);
}

// Bytes that cannot be shown stay the finding's picture: a placeholder on screen, the very
// bytes in the saved state.
TEST_F(TAVISRFindingTest, PicturesThatCannotBeShownKeepTheirBytes) {
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"not a picture", QByteArray("not a picture at all")},
      {"empty", QByteArray()},
      {"truncated", tavitest::jpegBytes(tavitest::testPicture(64, 64)).left(40)},
      {"too wide", pngBytes(4097, 2)},
      {"too high", pngBytes(2, 5000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QVariantMap dictionary{{"images", QVariantMap{{"image", c.bytes}}},
                                 {"parameters", QVariantMap()}};
    TAVISRFinding::RestoreReport report;
    const TAVISRFinding finding = TAVISRFinding::fromDictionary(dictionary, &report);
    // The unreadable picture still counts as held, so a button tied to it stays on.
    EXPECT_TRUE(finding.hasImage("image"));
    EXPECT_TRUE(finding.isUnreadableImage("image"));
    EXPECT_EQ(finding.image().size(), TAVISRFinding::unreadablePicturePlaceholder().size());
    EXPECT_EQ(finding.image().pixel(2, 2), qRgb(128, 128, 128));
    EXPECT_EQ(storedImage(finding.dictionaryRepresentation(), "image"), c.bytes);
    // Nothing is dropped because the bytes are kept, yet exactly one problem line tells the user.
    EXPECT_EQ(report.dropped, 0);
    ASSERT_EQ(report.problems.size(), 1);
    EXPECT_TRUE(report.problems[0].contains("cannot be shown")) << report.problems[0].toStdString();
  }
  // A picture of the largest size is shown.
  const TAVISRFinding largest =
      TAVISRFinding::fromDictionary({{"images", QVariantMap{{"image", pngBytes(4096, 1)}}}});
  EXPECT_FALSE(largest.isUnreadableImage("image"));
  EXPECT_EQ(largest.image().size(), QSize(4096, 1));
}

TEST_F(TAVISRFindingTest, RestoringSkipsEntriesOfTheWrongType) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    QVariantMap dictionary;
    QStringList keptParameters;
    int images;
  } cases[] = {
      {"images not a dictionary",
       {{"images", "x"}, {"parameters", QVariantMap{{"width", 1.0}}}},
       {"width"},
       0},
      {"picture not data",
       {{"images", QVariantMap{{"image", "abc"},
                               {"image-left", tavitest::jpegBytes(tavitest::testPicture(8, 8))}}}},
       {},
       1},
      {"parameters not a dictionary", {{"parameters", QVariantList{1, 2}}}, {}, 0},
      {"non-finite numbers",
       {{"parameters", QVariantMap{{"width", nan}, {"height", inf}, {"area", 2.0}}}},
       {"area"},
       0},
      {"beyond a float", {{"parameters", QVariantMap{{"parameter", 1e39}}}}, {}, 0},
      {"number where a text belongs",
       {{"parameters", QVariantMap{{"comment", 3}, {"score-left", "Low"}}}},
       {"score-left"},
       0},
      {"text or flag where a number belongs",
       {{"parameters", QVariantMap{{"angle-si", "30"}, {"parameter", true}, {"diameter1", 1}}}},
       {"diameter1"},
       0},
      {"unknown names: numbers and texts only",
       {{"parameters", QVariantMap{{"note", "x"}, {"extra", 4.0}, {"list", QVariantList{}}}}},
       {"extra", "note"},
       0},
  };
  // Each case expects exactly one problem line per drop. An integer 1 passes for "diameter1" but 3
  // is refused for "comment". The expected keys are in ascending order because QVariantMap keeps
  // its keys sorted, hence {"extra","note"}.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TAVISRFinding::RestoreReport report;
    const TAVISRFinding finding = TAVISRFinding::fromDictionary(c.dictionary, &report);
    EXPECT_EQ(finding.parameters().keys(), c.keptParameters);
    EXPECT_EQ(finding.images().size(), c.images);
    EXPECT_GE(report.dropped, 1);
    EXPECT_EQ(report.problems.size(), report.dropped);
  }
}

// A value the saved state keeps elsewhere (a choice under the window's key) is found as any
// other but stays out of the dictionary form until it is set; what the restore could not read
// under that name is still written back.
TEST_F(TAVISRFindingTest, AValueStoredElsewhereIsHeldButNotWrittenUntilSet) {
  TAVISRFinding finding = TAVISRFinding::fromDictionary(
      {{"images", QVariantMap()}, {"parameters", QVariantMap{{"calcifications-score", 3.0}}}});
  // The name is folded when held, so the mixed-case name is later found in lower case; the held
  // text is returned in place of the stored 3.0.
  finding.setParameterStoredElsewhere("Severe", "Calcifications-Score");
  finding.setParameterStoredElsewhere("Bicuspid", "number-of-cusps");
  EXPECT_EQ(finding.textWithName("calcifications-score"), "Severe");
  EXPECT_EQ(finding.textWithName("number-of-cusps"), "Bicuspid");
  // The dictionary form still holds the restored number, not the text held elsewhere.
  EXPECT_EQ(finding.dictionaryRepresentation().value("parameters"),
            QVariant(QVariantMap{{"calcifications-score", 3.0}}));

  // Setting the parameter makes the value the finding's own, so "Mild" replaces 3.0 when written.
  finding.setParameterObject("Mild", "calcifications-score");
  EXPECT_EQ(finding.dictionaryRepresentation().value("parameters"),
            QVariant(QVariantMap{{"calcifications-score", "Mild"}}));
}

}  // namespace
