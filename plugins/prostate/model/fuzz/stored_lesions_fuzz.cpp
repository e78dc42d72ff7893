// Saved lesion lists are read from a study's structured report: any bytes may arrive. Reads them
// as a property list and restores every dictionary in it as a lesion, then uses each lesion the
// way the window, the report and the map do.

#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "PSRLesion.h"
#include "PSRLesionsArrayController.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"

namespace {

void setUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  static QTemporaryDir dir;
  n2::UserDefaults::setStandardStorageForTesting(dir.filePath(QStringLiteral("defaults.ini")));
  n2::setLogSink([](const QString&) {});
}

void collect(const QVariant& value, QList<QVariantMap>& out, int depth) {
  if (depth > 4 || out.size() > 40) return;
  if (value.typeId() == QMetaType::QVariantMap) {
    out.append(value.toMap());
    for (const QVariant& v : value.toMap()) collect(v, out, depth + 1);
  } else if (value.typeId() == QMetaType::QVariantList) {
    for (const QVariant& v : value.toList()) collect(v, out, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUpOnce();
  const auto root =
      n2::PropertyList::fromXml(QByteArray(reinterpret_cast<const char*>(data), int(size)));
  if (!root) return 0;
  QList<QVariantMap> stored;
  collect(*root, stored, 0);

  psr::PSRSegment sector;
  sector.setZone(psr::PSRZoneTransition);
  std::vector<std::unique_ptr<psr::PSRLesion>> lesions;
  for (const QVariantMap& d : stored) {
    auto lesion = psr::PSRLesion::lesionInSegment(&sector);
    lesion->setValuesForKeysWithDictionary(d);
    lesions.push_back(std::move(lesion));
  }
  psr::PSRLesionsArrayController list;
  list.restoreObjects(std::move(lesions));
  for (psr::PSRLesion* lesion : list.arrangedObjects()) {
    (void)lesion->name();
    (void)lesion->volumeString();
    (void)lesion->overlappedSegmentsString();
    for (quint64 type = 0; type < 5; ++type) {
      (void)psr::PSRLesion::cssColorString(lesion->colorForScoreType(type));
    }
    (void)psr::PSRLesion::descriptionForScore(lesion->scoreT2(), psr::PSRScoreTypeT2, 4);
    (void)psr::PSRLesion::descriptionForScore(lesion->scoreDWI(), psr::PSRScoreTypeDWI, 3);
    (void)n2::PropertyList::toXml(lesion->dictionaryRepresentation());
  }
  return 0;
}
