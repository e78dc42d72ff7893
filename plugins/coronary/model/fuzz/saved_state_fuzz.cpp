// A saved coronary state is read from a study's structured report: any bytes may arrive. Reads
// them as the window does (a property list whose repeated keys are reported, validated, restored
// against the diagram's 16 segments, then taken in by the window's own load) and writes the state
// back as the window's next save would; every dictionary and every other value in it is also handed
// to the lesion and stent readers on its own. What comes back is used the way the window and the
// diagram do: its stored form, its texts and colours, its segment and the marker's proximity tests.

#include <QPainterPath>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "CASRIndicatorRepresentation.h"
#include "CASRIndicatorsArrayController.h"
#include "CASRLesion.h"
#include "CASRSavedState.h"
#include "CASRSegment.h"
#include "CASRStent.h"
#include "CASRStoredIndicatorReader.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"
#include "kit/fuzzing/StoredRecords.h"

namespace {

QList<casr::CASRSegment*>& segments() {
  static QList<casr::CASRSegment*> list = [] {
    QList<casr::CASRSegment*> out;
    for (int n = 1; n <= 16; ++n) {
      auto* segment = new casr::CASRSegment;
      QPainterPath path;
      path.addEllipse(QRectF(40.0 * n, 40.0 * n, 60, 30));
      segment->setPath(path);
      segment->setName(QString::number(n));
      out.append(segment);
    }
    return out;
  }();
  return list;
}

void setUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  static QTemporaryDir dir;
  n2::UserDefaults::setStandardStorageForTesting(dir.filePath(QStringLiteral("defaults.ini")));
  n2::setLogSink([](const QString&) {});
}

void collect(const QVariant& value, QVariantList& out, int depth) {
  if (depth > 4 || out.size() > 40) return;
  out.append(value);
  if (value.typeId() == QMetaType::QVariantMap) {
    for (const QVariant& v : value.toMap()) collect(v, out, depth + 1);
  } else if (value.typeId() == QMetaType::QVariantList) {
    for (const QVariant& v : value.toList()) collect(v, out, depth + 1);
  }
}

void use(casr::CASRIndicator& indicator) {
  (void)indicator.name();
  (void)n2::PropertyList::toXml(indicator.dictionaryRepresentation());
  casr::CASRIndicatorRepresentation* marker = indicator.representation();
  for (casr::CASRSegment* segment : segments()) {
    (void)marker->intersectsSegment(segment);
    (void)marker->isNearSegment(segment);
  }
}

// The whole state, as the window reads, shows and saves it again: the window's own load.
void readState(const kit::fuzzing::StoredState& stored) {
  if (stored.root.typeId() != QMetaType::QVariantMap) return;
  const QVariantMap state = stored.root.toMap();
  if (casr::CASRSavedState::invalidValue(state)) return;
  casr::CASRSavedState::Restored restored =
      casr::CASRSavedState::restore(state, segments(), stored.reading);
  casr::CASRLesionsArrayController lesions;
  casr::CASRStentsArrayController stents;
  casr::CASRSavedState::Carried carried;
  casr::CASRSavedState::Shown shown;
  (void)casr::CASRSavedState::load(
      restored, lesions, stents, carried, [&](const casr::CASRSavedState::Restored& read) {
        shown = {read.conclusion.value_or(QString()), read.score.value_or(QString())};
        return shown;
      });
  for (casr::CASRIndicatorsArrayController* list :
       {static_cast<casr::CASRIndicatorsArrayController*>(&lesions),
        static_cast<casr::CASRIndicatorsArrayController*>(&stents)})
    for (casr::CASRIndicator* indicator : list->arrangedObjects()) use(*indicator);
  (void)n2::PropertyList::toXml(casr::CASRSavedState::dictionaryRepresentation(
      lesions.arrangedObjects(), stents.arrangedObjects(), shown.conclusion, shown.score, carried));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUpOnce();
  const auto state = kit::fuzzing::storedState(data, size);
  if (!state) return 0;
  readState(*state);
  const QVariant* root = &state->root;
  QVariantList stored;
  collect(*root, stored, 0);
  for (const QVariant& entry : stored) {
    if (auto lesion = casr::CASRStoredIndicatorReader::readLesion(entry, segments())) {
      use(*lesion);
      (void)lesion->typeString();
      (void)casr::CASRLesion::colorForStenosis(lesion->stenosis());
    }
    if (auto stent = casr::CASRStoredIndicatorReader::readStent(entry, segments())) use(*stent);
  }
  return 0;
}
