/*
 * Adapts the shared lesion columns, built with the diagram's segment choices, to a Qt table model
 * over the lesion list. Only the size and distance headers are overridden, and they are rebuilt
 * with the current units each time the view asks.
 */
#include "BSRLesionsTableModel.h"

#include "BSRBundle.h"
#include "BSRLesion.h"
#include "BSRLesionsArrayController.h"

namespace bsr {

BSRLesionsTableModel::BSRLesionsTableModel(BSRLesionsArrayController* lesions,
                                           BSRLesionColumns::SegmentChoices segmentChoices,
                                           QObject* parent)
    : ColumnTableModel(lesions, BSRLesionColumns::table(std::move(segmentChoices)), ColumnCount,
                       parent) {
  // This checks only the count; the meaning of each Column value relies on table() appending the
  // columns in enum order.
  Q_ASSERT(columns().tableColumnCount() == ColumnCount);
}

QString BSRLesionsTableModel::sizeHeaderString() {
  return BSRLesionColumns::headerWithUnits(QStringLiteral("Size"));
}

QString BSRLesionsTableModel::distanceHeaderString() {
  return BSRLesionColumns::headerWithUnits(QStringLiteral("Distance"));
}

QVariant BSRLesionsTableModel::headerData(int section, Qt::Orientation orientation,
                                          int role) const {
  // Vertical headers and other roles fall through to the base model.
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
    if (section == ColumnSize) return sizeHeaderString();
    if (section == ColumnDistance) return distanceHeaderString();
  }
  return ColumnTableModel::headerData(section, orientation, role);
}

}  // namespace bsr

#include "moc_BSRLesionsTableModel.cpp"
