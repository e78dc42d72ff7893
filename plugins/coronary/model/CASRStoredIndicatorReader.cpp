#include "CASRStoredIndicatorReader.h"

#include <QSet>
#include <cmath>
#include <optional>

#include "CASRIndicatorRepresentation.h"
#include "CASRLesion.h"
#include "CASRSegment.h"
#include "CASRStent.h"
#include "foundation/Log.h"
#include "kit/TextForms.h"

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
  if (!value.isValid()) return QStringLiteral("nothing");
  const QString text = value.toString();
  return QStringLiteral("%1 %2").arg(QString::fromLatin1(value.typeName()), text.left(40));
}

std::optional<qint64> wholeNumberIn(const QVariant& value, qint64 low, qint64 high) {
  const std::optional<double> v = number(value);
  if (!v || !std::isfinite(*v) || std::floor(*v) != *v || *v < double(low) || *v > double(high))
    return std::nullopt;
  return qint64(*v);
}

// The position keys shared by lesions and stents: the segment, then the marker's frame.
void readPosition(const char* kind, const QVariantMap& stored, const QList<CASRSegment*>& segments,
                  CASRIndicatorRepresentation* marker, CASRIndicator& indicator) {
  const QVariant name = stored.value(kSegmentName);
  if (!name.isValid()) return;
  if (name.typeId() != QMetaType::QString) {
    CASR_LOG_SKIPPED(kind, kSegmentName, shown(name), "not a text");
    return;
  }
  CASRSegment* match = nullptr;
  for (CASRSegment* segment : segments) {
    if (segment && segment->name() == name.toString()) {
      match = segment;
      break;
    }
  }
  // An unknown name leaves the indicator without segment (and undrawn), but listed.
  if (!match) return;
  indicator.setSegment(match);
  const QVariant frame = stored.value(kFrame);
  if (!frame.isValid()) return;
  const std::optional<QRectF> rect =
      frame.typeId() == QMetaType::QString ? kit::rectFromString(frame.toString()) : std::nullopt;
  if (!rect) {
    CASR_LOG_SKIPPED(kind, kFrame, shown(frame), "not a rectangle of four finite numbers");
    return;
  }
  marker->setFrame(*rect);
}

void logUnknownKeys(const char* kind, const QVariantMap& stored, const QSet<QString>& known) {
  for (auto it = stored.begin(); it != stored.end(); ++it) {
    if (!known.contains(it.key()))
      CASR_LOG_SKIPPED(kind, it.key(), shown(it.value()), "unknown key");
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
    const QVariant& stored, const QList<CASRSegment*>& segments) {
  if (!isDictionary("lesion", stored)) return nullptr;
  const QVariantMap d = stored.toMap();
  auto lesion = std::make_unique<CASRLesion>();

  if (d.contains(kType)) {
    if (auto type = wholeNumberIn(d.value(kType), 0, CASRLesion::kTypeCount - 1)) {
      lesion->setType(*type);
    } else {
      CASR_LOG_SKIPPED("lesion", kType, shown(d.value(kType)), "not a whole number 0..3");
    }
  }
  if (!d.contains(kStenosis)) {
    N2LogError(QStringLiteral(
        "CASRStoredIndicatorReader: stored lesion has no \"stenosis\"; read as undetermined"));
  } else if (auto stenosis = wholeNumberIn(d.value(kStenosis), 0, CASRLesion::kStenosisCount - 1)) {
    lesion->setStenosis(*stenosis);
  } else {
    CASR_LOG_SKIPPED("lesion", kStenosis, shown(d.value(kStenosis)), "not a whole number 0..5");
  }
  if (d.contains(kLength)) {
    const std::optional<double> length = number(d.value(kLength));
    // Lengths are single precision: a value beyond its range is no length either.
    if (length && std::isfinite(float(*length)) && *length >= 0) {
      lesion->setLength(float(*length));
    } else {
      CASR_LOG_SKIPPED("lesion", kLength, shown(d.value(kLength)),
                       "not a finite length of 0 or more");
    }
  }
  readPosition("lesion", d, segments, lesion->representation(), *lesion);
  logUnknownKeys("lesion", d, {kType, kStenosis, kLength, kSegmentName, kFrame});
  return lesion;
}

std::unique_ptr<CASRStent> CASRStoredIndicatorReader::readStent(
    const QVariant& stored, const QList<CASRSegment*>& segments) {
  if (!isDictionary("stent", stored)) return nullptr;
  const QVariantMap d = stored.toMap();
  auto stent = std::make_unique<CASRStent>();
  readPosition("stent", d, segments, stent->representation(), *stent);
  logUnknownKeys("stent", d, {kSegmentName, kFrame});
  return stent;
}

}  // namespace casr
