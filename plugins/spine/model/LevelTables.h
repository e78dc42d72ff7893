#pragma once
// The fixed anatomical vocabulary of the labelling: for each spine region, the vertebra labels
// written between two planes, the names of the intervertebral planes, the vertebrae just beyond
// the first and the last plane, and the average vertebra height (centimetres, the unit of an
// ROI's length) that divides a drawn line into vertebrae.
//
// Lists run from the head down. In every region, the plane names have one entry more than the
// vertebra labels: label j lies between plane j and plane j + 1. The cervical list has no plane
// between C1 and C2; its first label "C1-C2" covers both. With the extra vertebra (C8, T13 or
// L6) a region's last plane name becomes two; the other regions' lists do not change.
//
// Each mapping is built anew on each call and holds exactly the four region codes; a code
// outside them has no entry. Names are ASCII and never translated. Pure functions; any thread.

#include <QMap>
#include <QString>
#include <QStringList>

namespace vertalign {

enum SpineRegion : qint64 {
  SpineRegionUnknown = -1,
  SpineRegionCervical = 0,
  SpineRegionThoracic = 1,
  SpineRegionLumbar = 2,
};

namespace LevelTables {

QMap<qint64, QStringList> vertebraeLabels(bool additionalVertebra);
QMap<qint64, QStringList> intervertebralPlanesLabels(bool additionalVertebra);
QMap<qint64, QString> upperVertebraeLabels();
QMap<qint64, QString> lowerVertebraeLabels();
QMap<qint64, double> averageVertebraeHeight();

}  // namespace LevelTables

// The five tables read for one region and setting, as every caller uses them.
struct RegionTables {
  qint64 region = SpineRegionUnknown;
  bool known = false;        // false for a code outside the four: no labels, names or height
  QStringList vertebrae;     // vertebraeLabels
  QStringList planeNames;    // intervertebralPlanesLabels
  QString upper, lower;      // upperVertebraeLabels, lowerVertebraeLabels
  double averageHeight = 0;  // averageVertebraeHeight, cm

  static RegionTables forRegion(qint64 region, bool additionalVertebra);
};

}  // namespace vertalign
