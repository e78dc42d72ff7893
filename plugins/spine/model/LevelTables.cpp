/*
 * Builds each region's label runs and derives its plane names as the discs of that run, bracketed
 * by the vertebra just above and just below the region. forRegion gathers all five tables for one
 * code in a single call. Every function rebuilds its map from scratch on each call. The height map
 * decides which codes are known: a code outside it gets a table with empty lists and a zero
 * height.
 */
#include "LevelTables.h"

namespace vertalign {

namespace {

// Both ends are inclusive, so ("T", 1, 12) gives T1 to T12; first greater than last gives an empty
// list.
QStringList numbered(const QString& prefix, int first, int last) {
  QStringList names;
  for (int i = first; i <= last; ++i) names << prefix + QString::number(i);
  return names;
}

// The discs of a chain of vertebrae: "C2-C3", "C3-C4", ...
QStringList discsBetween(const QStringList& chain) {
  QStringList names;
  // A chain of n names gives n - 1 discs, so a chain of zero or one name gives none.
  for (qsizetype i = 0; i + 1 < chain.size(); ++i) names << chain[i] + u'-' + chain[i + 1];
  return names;
}

}  // namespace

QMap<qint64, QStringList> LevelTables::vertebraeLabels(bool additionalVertebra) {
  // The cervical run opens with the joint label "C1-C2" and continues with C3 to C7: six labels,
  // seven with C8.
  QStringList cervical = QStringList{QStringLiteral("C1-C2")} + numbered(QStringLiteral("C"), 3, 7);
  QStringList thoracic = numbered(QStringLiteral("T"), 1, 12);
  QStringList lumbar = numbered(QStringLiteral("L"), 1, 5);
  // The extra vertebra is appended at the end of every region's run.
  if (additionalVertebra) {
    cervical << QStringLiteral("C8");
    thoracic << QStringLiteral("T13");
    lumbar << QStringLiteral("L6");
  }
  // The unknown region maps to a single empty string, so a lookup of -1 finds an entry rather than
  // a default-constructed list.
  return {{SpineRegionUnknown, QStringList{QString()}},
          {SpineRegionCervical, cervical},
          {SpineRegionThoracic, thoracic},
          {SpineRegionLumbar, lumbar}};
}

QMap<qint64, QStringList> LevelTables::intervertebralPlanesLabels(bool additionalVertebra) {
  // A region's planes are the discs of its vertebrae between the last vertebra above the region
  // and the first below it; a neighbouring region's extra vertebra never counts here.
  const QMap<qint64, QStringList> v = vertebraeLabels(additionalVertebra);
  // The lumbar case brackets L1 to L5 with T12 and S1, which gives T12-L1 up to L5-S1: six names
  // for five labels. With L6 the last name L5-S1 becomes L5-L6 and L6-S1.
  const auto planes = [](const char* above, const QStringList& vertebrae, const char* below) {
    return discsBetween(QStringList{QLatin1String(above)} + vertebrae +
                        QStringList{QLatin1String(below)});
  };
  // No plane between C1 and C2: the first cervical label "C1-C2" covers both.
  const QStringList cervical =
      QStringList{QStringLiteral("C0-C1")} + planes("C2", v[SpineRegionCervical].mid(1), "T1");
  return {{SpineRegionUnknown, QStringList{QString()}},
          {SpineRegionCervical, cervical},
          {SpineRegionThoracic, planes("C7", v[SpineRegionThoracic], "L1")},
          {SpineRegionLumbar, planes("T12", v[SpineRegionLumbar], "S1")}};
}

QMap<qint64, QString> LevelTables::upperVertebraeLabels() {
  return {{SpineRegionUnknown, QString()},
          {SpineRegionCervical, QStringLiteral("C0")},
          {SpineRegionThoracic, QStringLiteral("C7")},
          {SpineRegionLumbar, QStringLiteral("T12")}};
}

QMap<qint64, QString> LevelTables::lowerVertebraeLabels() {
  return {{SpineRegionUnknown, QString()},
          {SpineRegionCervical, QStringLiteral("T1")},
          {SpineRegionThoracic, QStringLiteral("L1")},
          {SpineRegionLumbar, QStringLiteral("S1")}};
}

QMap<qint64, double> LevelTables::averageVertebraeHeight() {
  return {{SpineRegionUnknown, 1.0},
          {SpineRegionCervical, 1.5},
          {SpineRegionThoracic, 2.0},
          {SpineRegionLumbar, 3.0}};
}

RegionTables RegionTables::forRegion(qint64 region, bool additionalVertebra) {
  RegionTables t;
  t.region = region;
  // The height map serves as the set of known codes. It includes -1, so the unknown region counts
  // as known, with one empty label and one empty plane name.
  const QMap<qint64, double> heights = LevelTables::averageVertebraeHeight();
  t.known = heights.contains(region);
  // An unknown code returns at once, with empty lists, empty upper and lower names, and a height
  // of 0.
  if (!t.known) return t;
  t.vertebrae = LevelTables::vertebraeLabels(additionalVertebra).value(region);
  t.planeNames = LevelTables::intervertebralPlanesLabels(additionalVertebra).value(region);
  t.upper = LevelTables::upperVertebraeLabels().value(region);
  t.lower = LevelTables::lowerVertebraeLabels().value(region);
  t.averageHeight = heights.value(region);
  return t;
}

}  // namespace vertalign
