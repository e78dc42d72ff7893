/*
 * Orders the saved-state images of a study, latest first, by a Key built from each image's date.
 * The time `now` given at construction decides which dates lie in the future. tie() reports two
 * images told apart only by their UID, and isDatedAfter() flags a future date. declaredOffset and
 * declaredMoment read the header again for the text that could not be read as a time.
 */
#include "host/SavedStateOrder.h"

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "host/DicomHeaderReader.h"
#include "host/DicomImage.h"

// Fields in order of weight, compared one after the other; the UID comes last, so two different
// instances never compare equal.
struct SavedStateOrder::Key {
  bool notAfterNow;
  bool momentKnown;
  qint64 moment;
  int instanceNumber;
  QString uid;

  auto withoutUID() const { return std::tie(notAfterNow, momentKnown, moment, instanceNumber); }
  // The greater, the later.
  bool operator<(const Key& other) const {
    return std::tie(notAfterNow, momentKnown, moment, instanceNumber, uid) <
           std::tie(other.notAfterNow, other.momentKnown, other.moment, other.instanceNumber,
                    other.uid);
  }
};

SavedStateOrder::SavedStateOrder(qint64 nowMs) : m_now(nowMs) {}

SavedStateOrder::Uncertainty SavedStateOrder::uncertainty(const DicomImage* image) {
  using Reading = DicomHeaderFields::TimeReading;
  switch (image->dateReading()) {
    case Reading::UnreadableOffset:
      return Uncertainty::UnreadableOffset;
    case Reading::LocalRepeated:
      return Uncertainty::RepeatedTime;
    case Reading::UnreadableMoment:
      return Uncertainty::UnreadableMoment;
    case Reading::Offset:
    case Reading::Local:
      break;
  }
  return Uncertainty::None;
}

SavedStateOrder::Key SavedStateOrder::key(const DicomImage* image) const {
  const QDateTime date = image->date();
  const Uncertainty uncertain = uncertainty(image);
  // A date whose offset or moment cannot be read counts as unknown: its moment is 0, and it sorts
  // after every known date.
  const bool known = date.isValid() && uncertain != Uncertainty::UnreadableOffset &&
                     uncertain != Uncertainty::UnreadableMoment;
  qint64 moment = 0;
  if (known) {
    // A local time that occurs twice (a clock set back) is taken at its first pass. A negative
    // answer falls back to the plain conversion.
    const qint64 firstPass = uncertain == Uncertainty::RepeatedTime
                                 ? DicomHeaderReader::firstPassOfRepeatedTime(date)
                                 : -1;
    moment = firstPass >= 0 ? firstPass : date.toMSecsSinceEpoch();
  }
  // An unknown moment counts as not after now; only a known future moment loses the first flag.
  return {!(known && moment > m_now), known, moment, image->instanceNumber(),
          image->sopInstanceUID()};
}

void SavedStateOrder::sort(QList<DicomImage*>& states) const {
  // Each key once: a repeated local time asks the time zone.
  std::vector<std::pair<Key, DicomImage*>> keyed;
  keyed.reserve(size_t(states.size()));
  for (DicomImage* image : std::as_const(states)) keyed.emplace_back(key(image), image);
  // Comparing b < a sorts from the greatest key down. For A at 10:00 and B at 11:00, both before
  // now, the order is B, A; C, dated tomorrow, comes after both.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return b.first < a.first; });
  for (qsizetype i = 0; i < states.size(); ++i) states[i] = keyed[size_t(i)].second;
}

bool SavedStateOrder::tie(const DicomImage* a, const DicomImage* b) const {
  // A null image, or an image compared with itself, never ties.
  return a && b && a != b && key(a).withoutUID() == key(b).withoutUID();
}

bool SavedStateOrder::isDatedAfter(const DicomImage* image) const {
  return !key(image).notAfterNow;
}

QString SavedStateOrder::declaredOffset(const DicomImage* image) {
  DicomHeaderFields h;
  // A header that cannot be read gives an empty string, just as one that declares nothing.
  if (!DicomHeaderReader::readFile(image->completePath(), &h)) return {};
  return h.unreadableOffset;
}

QString SavedStateOrder::declaredMoment(const DicomImage* image) {
  DicomHeaderFields h;
  if (!DicomHeaderReader::readFile(image->completePath(), &h)) return {};
  return h.unreadableMoment;
}
