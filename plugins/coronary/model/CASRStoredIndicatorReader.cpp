/*
 * Turns one stored dictionary into a lesion or a stent. Each known key is checked for type and
 * range. A value that fails is logged and passed to keepUnread, so the indicator keeps its default
 * for it. readPosition resolves the segment first and reads the marker frame only when a segment
 * was found. carryUnknownKeys passes every other key on through carryUnknown, and
 * settleUnreadValues runs last. Both readers return nullptr when the input is not a QVariantMap.
 */
#include "CASRStoredIndicatorReader.h"

#include <QSet>
#include <cmath>
#include <optional>

#include "CASRIndicatorRepresentation.h"
#include "CASRLesion.h"
#include "CASRSegment.h"
#include "CASRStent.h"
#include "foundation/Log.h"
#include "kit/LengthBounds.h"
#include "kit/SavedState.h"
#include "kit/TextForms.h"

// Logs a value that is neither taken nor kept as unread; the key and value arrive already as text.
#define CASR_LOG_SKIPPED(kind, key, value, reason)                                          \
  N2LogError(QStringLiteral("CASRStoredIndicatorReader: stored %1 \"%2\" skipped (%3): %4") \
                 .arg(QString::fromLatin1(kind), (key), (value), QString::fromLatin1(reason)))

namespace casr {

namespace {

const QString kType = QStringLiteral("type");
const QString kStenosis = QStringLiteral("stenosis");
const QString kLength = QStringLiteral("length");
const QString kSegmentName = QStringLiteral("segmentName");
const QString kFrame = QStringLiteral("representationFrame");
const QString kEarlierBands = QString::fromLatin1(CASRLesion::kStoredEarlierBandsKey);

// Numbers as a property list or a binding gives them; booleans and texts are not numbers here.
std::optional<double> number(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
      return value.toDouble();
    default:
      return std::nullopt;
  }
}

QString shown(const QVariant& value) {
  return kit::storedValueText(value);
}

std::optional<qint64> wholeNumberIn(const QVariant& value, qint64 low, qint64 high) {
  const std::optional<double> v = number(value);
  // Rejects NaN, infinities, fractions and values outside low..high before the cast, so the cast
  // cannot overflow. For 0..3, a value of 2.0 gives 2, while 2.5 and 4 give nullopt.
  if (!v || !std::isfinite(*v) || std::floor(*v) != *v || *v < double(low) || *v > double(high))
    return std::nullopt;
  return qint64(*v);
}

// A value the indicator could not read: logged, and kept in the indicator to be written back.
void notRead(const char* kind, CASRIndicator& indicator, const QVariantMap& stored,
             const QString& key, const QString& why, const char* readAs) {
  N2LogError(QStringLiteral("CASRStoredIndicatorReader: stored %1 \"%2\" not read (%3): %4; "
                            "read as %5")
                 .arg(QString::fromLatin1(kind), key, shown(stored.value(key)), why,
                      QString::fromLatin1(readAs)));
  // The stored value goes in raw, with the reason, so the indicator can write it back unchanged.
  indicator.keepUnread(key, stored.value(key), why);
}

// The position keys shared by lesions and stents: the segment, then the marker's frame.
void readPosition(const char* kind, const QVariantMap& stored, const QList<CASRSegment*>& segments,
                  CASRIndicatorRepresentation* marker, CASRIndicator& indicator) {
  const QVariant name = stored.value(kSegmentName);
  if (!name.isValid()) {
    notRead(kind, indicator, stored, kSegmentName, QStringLiteral("missing"), "no segment");
    return;
  }
  // Only a QString is accepted; the number 3 is refused even though a segment named "3" exists.
  if (name.typeId() != QMetaType::QString) {
    notRead(kind, indicator, stored, kSegmentName, QStringLiteral("not a text"), "no segment");
    return;
  }
  // "" is an indicator placed on no segment.
  if (name.toString().isEmpty()) return;
  CASRSegment* match = nullptr;
  for (CASRSegment* segment : segments) {
    // The first matching segment wins, and null entries in the list are skipped.
    if (segment && segment->name() == name.toString()) {
      match = segment;
      break;
    }
  }
  // An unknown name leaves the indicator without segment (and undrawn), but listed.
  if (!match) {
    notRead(kind, indicator, stored, kSegmentName,
            QStringLiteral("no segment \"%1\"").arg(name.toString().left(40)), "no segment");
    return;
  }
  indicator.setSegment(match);
  // The frame is read only after a segment is set; every return above leaves the marker's default
  // frame.
  const QVariant frame = stored.value(kFrame);
  if (!frame.isValid()) {
    notRead(kind, indicator, stored, kFrame, QStringLiteral("missing"), "unplaced");
    return;
  }
  // Only a string is parsed, so a non-string value and a string that rectFromString refuses fail
  // in the same way.
  const std::optional<QRectF> rect =
      frame.typeId() == QMetaType::QString ? kit::rectFromString(frame.toString()) : std::nullopt;
  if (!rect) {
    notRead(kind, indicator, stored, kFrame,
            QStringLiteral("not a rectangle of four finite numbers"), "unplaced");
    return;
  }
  marker->setFrame(*rect);
}

// Keys of no stored indicator: carried back unchanged.
void carryUnknownKeys(const char* kind, const QVariantMap& stored, const QSet<QString>& known,
                      CASRIndicator& indicator) {
  // Every key outside `known` is both logged and carried; map keys are unique, so nothing is
  // carried twice.
  for (auto it = stored.begin(); it != stored.end(); ++it) {
    if (known.contains(it.key())) continue;
    CASR_LOG_SKIPPED(kind, it.key(), shown(it.value()), "unknown key; kept as stored");
    indicator.carryUnknown(it.key(), it.value());
  }
}

bool isDictionary(const char* kind, const QVariant& stored) {
  if (stored.typeId() == QMetaType::QVariantMap) return true;
  N2LogError(QStringLiteral("CASRStoredIndicatorReader: stored %1 skipped: %2 is not a dictionary")
                 .arg(QString::fromLatin1(kind), shown(stored)));
  return false;
}

}  // namespace

std::unique_ptr<CASRLesion> CASRStoredIndicatorReader::readLesion(
    const QVariant& stored, const QList<CASRSegment*>& segments, StateBands bands) {
  if (!isDictionary("lesion", stored)) return nullptr;
  const QVariantMap d = stored.toMap();
  // The lesion starts with its defaults, so each failed key only has to log and keep the value.
  auto lesion = std::make_unique<CASRLesion>();

  if (!d.contains(kType)) {
    notRead("lesion", *lesion, d, kType, QStringLiteral("missing"), "undetermined");
  } else if (auto type = wholeNumberIn(d.value(kType), 0, CASRLesion::kTypeCount - 1)) {
    lesion->setType(*type);
  } else {
    notRead("lesion", *lesion, d, kType, QStringLiteral("not a whole number 0..3"), "undetermined");
  }
  // A lost grade never reads as a benign one.
  if (!d.contains(kStenosis)) {
    notRead("lesion", *lesion, d, kStenosis, QStringLiteral("missing"), "undetermined");
  } else if (auto stenosis = wholeNumberIn(d.value(kStenosis), 0, CASRLesion::kStenosisCount - 1)) {
    lesion->setStenosis(*stenosis);
    // A grade is shown under a band its reader chose, or as it was recorded.
    if (bands == StateBands::Earlier) {
      lesion->markStenosisUnderEarlierBands();
    } else if (d.contains(kEarlierBands)) {
      if (wholeNumberIn(d.value(kEarlierBands), 0, CASRLesion::kStenosisCount - 1) == *stenosis)
        lesion->markStenosisUnderEarlierBands();
      else
        CASR_LOG_SKIPPED("lesion", kEarlierBands, shown(d.value(kEarlierBands)),
                         "not the grade: a band was picked since");
    }
  } else {
    notRead("lesion", *lesion, d, kStenosis, QStringLiteral("not a whole number 0..5"),
            "undetermined");
  }
  // No length is written for a lesion without one.
  if (d.contains(kLength)) {
    // Uses number rather than wholeNumberIn, so fractional lengths such as 12.5 are accepted.
    const std::optional<double> length = number(d.value(kLength));
    // Lengths are single precision: a value beyond its range is no length either.
    if (length && std::isfinite(float(*length)) && *length >= 0 &&
        *length > CASRLesion::kMaximumLength) {
      // Longer than an artery: left out, as the table refuses it.
      notRead("lesion", *lesion, d, kLength,
              kit::beyondBoundReason(*length, QStringLiteral("mm"), CASRLesion::kMaximumLength),
              "no length");
    } else if (length && std::isfinite(float(*length)) && *length >= 0) {
      // The float conversion is made only after the range checks, so it stays finite.
      lesion->setLength(float(*length));
    } else {
      notRead("lesion", *lesion, d, kLength, QStringLiteral("not a finite length of 0 or more"),
              "no length");
    }
  }
  readPosition("lesion", d, segments, lesion->representation(), *lesion);
  // kEarlierBands is in the known set, so a mark that was not taken is dropped rather than carried
  // back.
  carryUnknownKeys("lesion", d, {kType, kStenosis, kLength, kSegmentName, kFrame, kEarlierBands},
                   *lesion);
  // Runs after every keepUnread and carryUnknown call for this lesion.
  lesion->settleUnreadValues();
  return lesion;
}

std::unique_ptr<CASRStent> CASRStoredIndicatorReader::readStent(
    const QVariant& stored, const QList<CASRSegment*>& segments) {
  if (!isDictionary("stent", stored)) return nullptr;
  const QVariantMap d = stored.toMap();
  auto stent = std::make_unique<CASRStent>();
  readPosition("stent", d, segments, stent->representation(), *stent);
  // Only the two position keys are known here, so a stent's "type", "stenosis" or "length" is
  // carried back unchanged.
  carryUnknownKeys("stent", d, {kSegmentName, kFrame}, *stent);
  stent->settleUnreadValues();
  return stent;
}

}  // namespace casr
