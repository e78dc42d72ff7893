/*
 * A lesion table model over kit::ColumnTableModel, fed the shared lesion columns limited to
 * ColumnCount, plus static conversions between column numbers, identifiers and score types.
 */
#include "PSRLesionsTableModel.h"

#include "PSRLesionColumns.h"
#include "PSRSegment.h"

namespace psr {

namespace {

const kit::ColumnTable<PSRLesion>& lesionColumns() {
  return PSRLesionColumns::table();
}

}  // namespace

PSRLesionsTableModel::PSRLesionsTableModel(PSRLesionsArrayController* lesions, QObject* parent)
    : ColumnTableModel(lesions, lesionColumns(), ColumnCount, parent) {}

QString PSRLesionsTableModel::identifierForColumn(int column) {
  // Out-of-range numbers return "" before tableColumn is reached.
  if (column < 0 || column >= ColumnCount) return QStringLiteral("");
  return lesionColumns().tableColumn(column).identifier;
}

int PSRLesionsTableModel::columnForIdentifier(const QString& identifier) {
  return lesionColumns().tablePosition(identifier);
}

int PSRLesionsTableModel::columnForScoreType(quint64 type) {
  // Type t maps to column 2 + t, e.g. type 2 gives 4 (ColumnDCE); the type is unsigned, so only
  // the upper bound is checked.
  return type <= PSRScoreTypePIRADS ? ColumnT2 + int(type) : -1;
}

}  // namespace psr

#include "moc_PSRLesionsTableModel.cpp"
