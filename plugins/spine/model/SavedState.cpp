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
const QString kPlaneNoun = QStringLiteral("plane");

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

std::optional<IntervertebralPlane> plane(const QVariant& v, qsizetype index, QString* why) {
  const QString which = QStringLiteral("plane %1").arg(index + 1);
  if (v.typeId() != QMetaType::QVariantMap) {
    *why = which + QStringLiteral(" is not a dictionary");
    return std::nullopt;
  }
  const QVariantMap d = v.toMap();
  if (d.value(kNameKey).typeId() != QMetaType::QString) {
    *why = which + QStringLiteral(" has no \"name\" text");
    return std::nullopt;
  }
  const std::optional<Point3D> at = point(d.value(kPointKey));
  const std::optional<Point3D> normal = point(d.value(kVectorKey));
  if (!at || !normal) {
    *why = which + QStringLiteral("'s \"point\" or \"vector\" is not three finite numbers");
    return std::nullopt;
  }
  const double length = std::sqrt(double(normal->x) * normal->x + double(normal->y) * normal->y +
                                  double(normal->z) * normal->z);
  if (!(length > 0) || !std::isfinite(length)) {
    *why = which + QStringLiteral(" has a zero normal");
    return std::nullopt;
  }
  // A normal already of unit length (to single precision) is kept as it is, so that a state
  // reads back exactly what was stored.
  Point3D unit = *normal;
  if (std::abs(length - 1) > 1e-6)
    unit = {float(normal->x / length), float(normal->y / length), float(normal->z / length)};
  return IntervertebralPlane{d.value(kNameKey).toString(), *at, unit};
}

// `told`: the user's words for it, when they differ from the log's.
std::optional<SavedState> rejected(QString* why, const QString& reason,
                                   const QString& told = QString()) {
  n2::logLine(QStringLiteral("***** Vertalign: stored planes not read: %1").arg(reason));
  if (why) *why = told.isEmpty() ? reason : told;
  return std::nullopt;
}

// An entry read as not set: logged, and the state is read in part (`told`: the user's words
// for it, when they differ from the log's).
void notSet(QStringList* unread, const QString& reason, const QString& told = QString()) {
  n2::logLine(QStringLiteral("***** Vertalign: stored planes read in part: %1; taken as not set")
                  .arg(reason));
  if (unread) *unread << (told.isEmpty() ? reason : told);
}

// An entry read only in part (what it holds is taken): logged, and the state is read in part.
void readInPart(QStringList* unread, const QString& reason, const QString& told) {
  n2::logLine(QStringLiteral("***** Vertalign: stored planes read in part: %1").arg(reason));
  if (unread) *unread << (told.isEmpty() ? reason : told);
}

// What the planes say against the table: too many, a misnamed one, too few or none; std::nullopt
// when they are the table's (or its first ones).
std::optional<PlanesAgainstTable> againstTable(const IntervertebralPlanes& planes,
                                               const RegionTables& table, bool additionalVertebra) {
  PlanesAgainstTable fact;
  fact.region = table.region;
  fact.additionalVertebra = additionalVertebra;
  fact.stored = planes.size();
  fact.named = table.planeNames.size();
  if (planes.size() > table.planeNames.size()) {
    fact.kind = PlanesAgainstTable::TooMany;
    return fact;
  }
  for (qsizetype i = 0; i < planes.size(); ++i) {
    if (planes[i].name != table.planeNames[i]) {
      fact.kind = PlanesAgainstTable::Misnamed;
      fact.name = planes[i].name.left(64);
      fact.expected = table.planeNames[i];
      fact.at = i;
      return fact;
    }
  }
  if (planes.size() == table.planeNames.size()) return std::nullopt;
  fact.kind = planes.isEmpty() ? PlanesAgainstTable::None : PlanesAgainstTable::Short;
  if (!planes.isEmpty()) fact.name = planes.last().name;
  return fact;
}

}  // namespace

QString PlanesAgainstTable::description() const {
  const QString in = QStringLiteral("region %1").arg(region);
  switch (kind) {
    case TooMany:
      return QStringLiteral("%1 planes, where %2 names %3").arg(stored).arg(in).arg(named);
    case Misnamed:
      return QStringLiteral("plane %1 is named \"%2\", where %3 names it \"%4\"")
          .arg(at + 1)
          .arg(name, in, expected);
    case None:
      return QStringLiteral("the planes: none of the %1 planes %2 names is stored")
          .arg(named)
          .arg(in);
    case Short:
      return QStringLiteral("the planes after %1: %2 of the %3 planes %4 names are stored")
          .arg(name)
          .arg(stored)
          .arg(named)
          .arg(in);
  }
  return QString();
}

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

std::optional<SavedState> SavedStateCodec::decode(const QByteArray& bytes, QString* why,
                                                  QStringList* unread, const PlanesWords& words) {
  if (unread) unread->clear();
  if (bytes.isEmpty()) return rejected(why, QStringLiteral("no bytes"));
  if (bytes.size() > kMaxBytes)
    return rejected(why, QStringLiteral("%1 bytes, more than a state can hold").arg(bytes.size()));
  n2::PropertyListError error;
  n2::PropertyListReading reading;
  std::optional<QVariant> root = n2::PropertyList::fromXml(bytes, &error, &reading);
  if (!root) root = n2::PropertyList::fromXml(bytes.chopped(1), nullptr, &reading);
  if (!root) return rejected(why, QStringLiteral("not a property list (%1)").arg(error.message));
  std::optional<SavedState> state = fromPropertyList(*root, why, unread, words);
  // A key stored more than once was read with its first value: nothing tells which was meant,
  // so the state is read in part (and not stored again until the labelling changes).
  if (state) {
    for (const QString& line : reading.repeatedKeyLines({{SavedState::kPlanesKey, kPlaneNoun}})) {
      n2::logLine(QStringLiteral("***** Vertalign: stored planes read in part: %1").arg(line));
      if (unread) *unread << line;
    }
  }
  return state;
}

std::optional<SavedState> SavedStateCodec::fromPropertyList(const QVariant& root, QString* why,
                                                            QStringList* unread,
                                                            const PlanesWords& words) {
  if (unread) unread->clear();
  if (root.typeId() != QMetaType::QVariantMap)
    return rejected(why, QStringLiteral("the root is not a dictionary"));
  const QVariantMap d = root.toMap();
  SavedState state;
  // The empty state (what a reset stores) is whole; any other state this plug-in writes holds
  // all three entries, so one that lacks an entry was not read whole.
  if (d.isEmpty()) return state;
  QStringList notRead;
  if (!d.contains(SavedState::kRegionKey)) {
    notSet(&notRead, QStringLiteral("no region"));
  } else {
    const QVariant v = d.value(SavedState::kRegionKey);
    const qint64 region = v.toLongLong();
    if (!isInteger(v) || region < SpineRegionUnknown || region > SpineRegionLumbar)
      notSet(&notRead, QStringLiteral("the region is not one of -1, 0, 1, 2"));
    else
      state.anatomicalRegion = region;
  }
  if (!d.contains(SavedState::kAdditionalKey)) {
    notSet(&notRead, QStringLiteral("no extra-vertebra setting"));
  } else if (const QVariant v = d.value(SavedState::kAdditionalKey);
             v.typeId() != QMetaType::Bool) {
    notSet(&notRead, QStringLiteral("the extra-vertebra setting is not a boolean"));
  } else {
    state.additionalVertebra = v.toBool();
  }
  if (!d.contains(SavedState::kPlanesKey)) {
    notSet(&notRead, QStringLiteral("no planes"));
  } else if (const QVariant v = d.value(SavedState::kPlanesKey);
             v.typeId() != QMetaType::QVariantList) {
    notSet(&notRead, QStringLiteral("the planes are not a list"));
  } else {
    // The planes are one value: a damaged record leaves a gap no level can be named across.
    IntervertebralPlanes planes;
    QString reason;
    const QVariantList list = v.toList();
    for (qsizetype i = 0; i < list.size() && reason.isEmpty(); ++i) {
      if (const std::optional<IntervertebralPlane> p = plane(list[i], i, &reason)) planes << *p;
    }
    if (!reason.isEmpty()) {
      notSet(&notRead, reason);
    } else if (!state.anatomicalRegion || !state.additionalVertebra) {
      // The planes name levels of their own region: under another one (whatever the filter
      // holds at the moment) the labels beside them would name other vertebrae.
      notSet(&notRead, QStringLiteral("the planes, whose region and extra-vertebra setting "
                                      "were not both read"));
    } else {
      // Names that are not the table's would name the axial slices otherwise than the labels
      // beside them: either the names or the region are wrong, and nothing tells which.
      const RegionTables table =
          RegionTables::forRegion(*state.anatomicalRegion, *state.additionalVertebra);
      const std::optional<PlanesAgainstTable> fact =
          againstTable(planes, table, *state.additionalVertebra);
      const QString told = fact && words ? words(*fact) : QString();
      if (fact &&
          (fact->kind == PlanesAgainstTable::TooMany || fact->kind == PlanesAgainstTable::Misnamed))
        return rejected(why, fact->description(), told);
      // A drawing gives every plane of its region's table: fewer are a labelling cut short (by
      // another program, an edit, damage). Those stored are shown; the rest were not read.
      if (planes.isEmpty()) {
        notSet(&notRead, fact ? fact->description() : QStringLiteral("no planes"), told);
      } else {
        if (fact) readInPart(&notRead, fact->description(), told);
        state.intervertebralPlanes = planes;
      }
    }
  }
  if (unread) *unread = notRead;
  return state;
}

}  // namespace vertalign
