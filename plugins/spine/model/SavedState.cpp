#include "SavedState.h"

#include <QVariantList>
#include <QVariantMap>
#include <cmath>

#include "LevelTables.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"

namespace vertalign {

const QString SavedState::kRegionKey = QStringLiteral("VertalignAnatomicalRegion");
const QString SavedState::kAdditionalKey = QStringLiteral("kAdditionalVertebra");
const QString SavedState::kPlanesKey = QStringLiteral("intervertebralPlanes");

namespace {

const QString kNameKey = QStringLiteral("name");
const QString kPointKey = QStringLiteral("point");
const QString kVectorKey = QStringLiteral("vector");

QVariantList coordinates(const Point3D& p) {
  return {double(p.x), double(p.y), double(p.z)};
}

bool isInteger(const QVariant& v) {
  const int t = v.typeId();
  return t == QMetaType::LongLong || t == QMetaType::Int;
}

bool isNumber(const QVariant& v) {
  return isInteger(v) || v.typeId() == QMetaType::Double;
}

// Three finite numbers, as single-precision coordinates.
std::optional<Point3D> point(const QVariant& v) {
  if (v.typeId() != QMetaType::QVariantList) return std::nullopt;
  const QVariantList list = v.toList();
  if (list.size() != 3) return std::nullopt;
  float c[3];
  for (int i = 0; i < 3; ++i) {
    if (!isNumber(list[i])) return std::nullopt;
    c[i] = static_cast<float>(list[i].toDouble());
    if (!std::isfinite(c[i])) return std::nullopt;
  }
  return Point3D{c[0], c[1], c[2]};
}

std::optional<IntervertebralPlane> plane(const QVariant& v, QString* why) {
  if (v.typeId() != QMetaType::QVariantMap) {
    *why = QStringLiteral("a plane that is not a dictionary");
    return std::nullopt;
  }
  const QVariantMap d = v.toMap();
  if (d.value(kNameKey).typeId() != QMetaType::QString) {
    *why = QStringLiteral("a plane without a \"name\" string");
    return std::nullopt;
  }
  const std::optional<Point3D> at = point(d.value(kPointKey));
  const std::optional<Point3D> normal = point(d.value(kVectorKey));
  if (!at || !normal) {
    *why = QStringLiteral("a plane whose \"point\" or \"vector\" is not three finite numbers");
    return std::nullopt;
  }
  const double length = std::sqrt(double(normal->x) * normal->x + double(normal->y) * normal->y +
                                  double(normal->z) * normal->z);
  if (!(length > 0) || !std::isfinite(length)) {
    *why = QStringLiteral("a plane with a zero normal");
    return std::nullopt;
  }
  // A normal already of unit length (to single precision) is kept as it is, so that a state
  // reads back exactly what was stored.
  Point3D unit = *normal;
  if (std::abs(length - 1) > 1e-6)
    unit = {float(normal->x / length), float(normal->y / length), float(normal->z / length)};
  return IntervertebralPlane{d.value(kNameKey).toString(), *at, unit};
}

std::optional<SavedState> rejected(QString* why, const QString& reason) {
  n2::logLine(QStringLiteral("***** Vertalign: stored planes not read: %1").arg(reason));
  if (why) *why = reason;
  return std::nullopt;
}

}  // namespace

SavedState SavedState::current(qint64 region, bool additionalVertebra,
                               const IntervertebralPlanes& planes) {
  return {region, additionalVertebra, planes};
}

QVariantMap SavedState::dictionaryRepresentation() const {
  QVariantMap d;
  if (anatomicalRegion) d.insert(kRegionKey, *anatomicalRegion);
  if (additionalVertebra) d.insert(kAdditionalKey, *additionalVertebra);
  if (intervertebralPlanes) {
    QVariantList planes;
    for (const IntervertebralPlane& p : *intervertebralPlanes)
      planes << QVariantMap{{kNameKey, p.name},
                            {kPointKey, coordinates(p.point)},
                            {kVectorKey, coordinates(p.vector)}};
    d.insert(kPlanesKey, planes);
  }
  return d;
}

QByteArray SavedStateCodec::encode(const SavedState& state) {
  // Names are the tables' ASCII texts and coordinates finite numbers: always writable.
  return n2::PropertyList::toXml(state.dictionaryRepresentation()).value_or(QByteArray());
}

std::optional<SavedState> SavedStateCodec::decode(const QByteArray& bytes, qint64 currentRegion,
                                                  bool currentAdditionalVertebra, QString* why) {
  if (bytes.isEmpty()) return rejected(why, QStringLiteral("no bytes"));
  if (bytes.size() > kMaxBytes)
    return rejected(why, QStringLiteral("%1 bytes, more than a state can hold").arg(bytes.size()));
  n2::PropertyListError error;
  std::optional<QVariant> root = n2::PropertyList::fromXml(bytes, &error);
  if (!root) root = n2::PropertyList::fromXml(bytes.chopped(1));
  if (!root) return rejected(why, QStringLiteral("not a property list (%1)").arg(error.message));
  return fromPropertyList(*root, currentRegion, currentAdditionalVertebra, why);
}

std::optional<SavedState> SavedStateCodec::fromPropertyList(const QVariant& root,
                                                            qint64 currentRegion,
                                                            bool currentAdditionalVertebra,
                                                            QString* why) {
  if (root.typeId() != QMetaType::QVariantMap)
    return rejected(why, QStringLiteral("the root is not a dictionary"));
  const QVariantMap d = root.toMap();
  SavedState state;
  if (d.contains(SavedState::kRegionKey)) {
    const QVariant v = d.value(SavedState::kRegionKey);
    const qint64 region = v.toLongLong();
    if (!isInteger(v) || region < SpineRegionUnknown || region > SpineRegionLumbar)
      return rejected(why, QStringLiteral("the region is not one of -1, 0, 1, 2"));
    state.anatomicalRegion = region;
  }
  if (d.contains(SavedState::kAdditionalKey)) {
    const QVariant v = d.value(SavedState::kAdditionalKey);
    if (v.typeId() != QMetaType::Bool)
      return rejected(why, QStringLiteral("the extra-vertebra setting is not a boolean"));
    state.additionalVertebra = v.toBool();
  }
  if (d.contains(SavedState::kPlanesKey)) {
    const QVariant v = d.value(SavedState::kPlanesKey);
    if (v.typeId() != QMetaType::QVariantList)
      return rejected(why, QStringLiteral("the planes are not a list"));
    IntervertebralPlanes planes;
    for (const QVariant& entry : v.toList()) {
      QString reason;
      const std::optional<IntervertebralPlane> p = plane(entry, &reason);
      if (!p) return rejected(why, reason);
      planes << *p;
    }
    const qsizetype names =
        RegionTables::forRegion(state.anatomicalRegion.value_or(currentRegion),
                                state.additionalVertebra.value_or(currentAdditionalVertebra))
            .planeNames.size();
    if (planes.size() > names) {
      n2::logLine(QStringLiteral("***** Vertalign: %1 stored planes beyond the region's %2 "
                                 "names dropped")
                      .arg(planes.size() - names)
                      .arg(names));
      planes.resize(names);
    }
    state.intervertebralPlanes = planes;
  }
  return state;
}

}  // namespace vertalign
