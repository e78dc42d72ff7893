// Saved coronary findings are read from a study's structured report: any bytes may arrive.
// Reads them as a property list and hands every dictionary and every other value in it to the
// lesion and stent readers, then uses what comes back the way the window and the diagram do:
// its stored form, its texts and colours, its segment and the marker's proximity tests.

#include <QPainterPath>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "CASRIndicatorRepresentation.h"
#include "CASRLesion.h"
#include "CASRSegment.h"
#include "CASRStent.h"
#include "CASRStoredIndicatorReader.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUpOnce();
  const auto root =
      n2::PropertyList::fromXml(QByteArray(reinterpret_cast<const char*>(data), int(size)));
  if (!root) return 0;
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
