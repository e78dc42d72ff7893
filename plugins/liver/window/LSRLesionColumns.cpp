/*
 * Builds one list of lesion columns that the lesion table, the CSV export and the report rows all
 * read through kit::ColumnTable. Each column has an identifier and a text function, and may add
 * per-place headers or a report key, a cell function for table roles, an edit function, a refusal
 * check and a length cap. The columns that set a table header are, in order, the table model's
 * sixteen positions: index, the twelve characteristics, size, diagnostic and comment. The CSV-only
 * and report-only columns are appended after them. Every edit goes to LSRLesion::setValue, and its
 * result says whether the lesion changed.
 */
#include "LSRLesionColumns.h"

#include "LSRBounds.h"
#include "LSRBundle.h"
#include "LSRLesion.h"
#include "kit/LengthFormatter.h"
#include "kit/SavedState.h"

namespace lsr {

namespace {

using LesionColumn = kit::Column<LSRLesion>;

// Display and tool tip both answer the column's text, so a cell's tool tip repeats what it shows.
bool isTextRole(int role) {
  return role == Qt::DisplayRole || role == Qt::ToolTipRole;
}

// Turns a null QString into an empty one, so that a missing value reaches the table, the CSV and
// the report as "".
QString orEmpty(const QString& text) {
  return text.isNull() ? QString(QLatin1String("")) : text;
}

// The table's short title of each characteristic (user-interface keys), in LSRCharacteristic
// order; empty where the name is short already.
constexpr const char* kShortTitles[LSRCharacteristicCount] = {
    "Enh.", "Dense",  "Hypervasc.", "Heterog.", "Wash-out", "Calc.",
    "",     "Delim.", "",           "T2\u2191", "T1\u2191", "DWI",
};

// Builds the check column of characteristic c. Its identifier is the lesion's key for c, and the
// edit hands that same key to setValue. The short title is read from kShortTitles at index c, so
// that array must keep the LSRCharacteristic order and count.
LesionColumn characteristicColumn(LSRCharacteristic c) {
  LesionColumn column;
  column.identifier = LSRLesion::characteristicKey(c);
  column.tableHeader = LSRLesion::characteristicTextKey(c);
  column.shortTableHeader = QString::fromUtf8(kShortTitles[c]);
  // The CSV's title of the wash-out column is hyphenated, unlike the characteristic's name.
  column.csvHeader = c == LSRWashOut ? QStringLiteral("Wash-Out") : column.tableHeader;
  // A characteristic that is not known is neither 1 nor 0, nor checked nor unchecked.
  column.text = [c](const LSRLesion& l) {
    // An unset characteristic gives "" rather than "0"; a set one gives "1" when true and "0" when
    // false.
    if (!l.isCharacteristicSet(c)) return QStringLiteral("");
    return QString::number(l.characteristic(c) ? 1 : 0);
  };
  // Answers a tri-state check box and centres it; no display text is given here, so the check box
  // is the whole cell.
  column.cell = [c](const LSRLesion& l, int role) -> QVariant {
    if (role == Qt::CheckStateRole)
      return !l.isCharacteristicSet(c) ? Qt::PartiallyChecked
             : l.characteristic(c)     ? Qt::Checked
                                       : Qt::Unchecked;
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
  };
  // The key is captured by value when the column is built. Anything but a bool is refused, so a
  // check state must be turned into a bool before it reaches this function.
  column.edit = [key = column.identifier](LSRLesion& l, const QVariant& value) {
    if (value.typeId() != QMetaType::Bool) return false;
    return l.setValue(key, value);
  };
  return column;
}

}  // namespace

// Delegates to kit::typedLengthRefusal with the lesion's size formatter and
// kMaximumLesionSizeMillimetres; the message key and any other key are looked up through
// localizedString.
QString LSRLesionColumns::sizeRefusal(const QString& text) {
  return kit::typedLengthRefusal(LSRLesion::sizeFormatter(), text, kMaximumLesionSizeMillimetres,
                                 QStringLiteral("Not taken: no liver holds a lesion over %@."),
                                 [](const QString& key) { return localizedString(key); });
}

// Six decimals whatever the value: 1.5 gives "1.500000" and 12 gives "12.000000".
QString LSRLesionColumns::csvNumber(double value) {
  return QString::asprintf("%f", value);
}

// A linear scan over every characteristic key; any other identifier, "" included, gives false.
bool LSRLesionColumns::isCharacteristicColumn(const QString& identifier) {
  for (int c = 0; c < LSRCharacteristicCount; ++c)
    if (LSRLesion::characteristicKey(LSRCharacteristic(c)) == identifier) return true;
  return false;
}

// Builds a new table on every call, and each caller asks for one per use (the report asks once per
// lesion row).
kit::ColumnTable<LSRLesion> LSRLesionColumns::table() {
  QList<LesionColumn> columns;

  LesionColumn index;
  index.identifier = QStringLiteral("index");
  index.tableHeader = index.csvHeader = QStringLiteral("Index");
  index.reportKey = QStringLiteral("index");
  index.text = [](const LSRLesion& l) { return QString::number(l.number()); };
  // Captures its own copy of the text function, so the cell keeps working once the column has been
  // copied into the list.
  index.cell = [text = index.text](const LSRLesion& l, int role) -> QVariant {
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    if (isTextRole(role)) return text(l);
    return {};
  };
  columns.append(index);

  // Appended right after the index, so the twelve characteristics take table positions 1 to 12,
  // the range that LSRLesionsTableModel::isCharacteristicColumn tests.
  for (int c = 0; c < LSRCharacteristicCount; ++c)
    columns.append(characteristicColumn(LSRCharacteristic(c)));

  LesionColumn size;
  size.identifier = QStringLiteral("size");
  size.tableHeader = QStringLiteral("Size");
  size.reportKey = QStringLiteral("size");
  // Formatted in the unit in force; the table model adds that unit to the "Size" header itself.
  size.text = [](const LSRLesion& l) {
    return LSRLesion::sizeFormatter().stringForValue(double(l.size()));
  };
  size.cell = [text = size.text](const LSRLesion& l, int role) -> QVariant {
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
    // A size never given (0) opens the editor empty instead of with a formatted zero.
    if (role == Qt::EditRole) return l.size() > 0 ? text(l) : QString(QLatin1String(""));
    if (isTextRole(role)) return text(l);
    return {};
  };
  // Checks the typed text before the edit; the table model passes a non-empty answer on through
  // editRefused.
  size.refusal = [](const LSRLesion&, const QVariant& value) {
    return LSRLesionColumns::sizeRefusal(value.toString());
  };
  // The text is trimmed before parsing. Text that does not parse gives false and leaves the lesion
  // untouched.
  size.edit = [](LSRLesion& l, const QVariant& value) {
    const std::optional<double> v =
        LSRLesion::sizeFormatter().valueForString(value.toString().trimmed());
    return v && l.setValue(QStringLiteral("size"), *v);
  };
  columns.append(size);

  // Has no table header, so this column appears only in the CSV.
  LesionColumn centimetres;
  centimetres.identifier = QStringLiteral("sizeInCentimeters");
  centimetres.csvHeader = QStringLiteral("Size [cm]");
  // A size never given (0) is an empty field, as in the table's edit field and the report.
  centimetres.text = [](const LSRLesion& l) {
    // For example, 0 gives "", and 2.5 gives the number 2.5 written with the report locale's
    // decimal separator.
    const float size = l.sizeInCentimeters();
    // The number as the table and the report write it (the report's decimal separator).
    return size > 0 ? kit::LengthFormatter(QStringLiteral("cm"), PluginTexts::reportLocale())
                          .numberForValue(double(size))
                    : QStringLiteral("");
  };
  columns.append(centimetres);

  LesionColumn iconSize;
  iconSize.identifier = QStringLiteral("iconSize");
  iconSize.csvHeader = QStringLiteral("Icon Size");
  iconSize.text = [](const LSRLesion& l) { return csvNumber(double(l.iconSize())); };
  columns.append(iconSize);

  LesionColumn characteristics;
  characteristics.identifier = QStringLiteral("characteristicsString");
  characteristics.reportKey = QStringLiteral("characteristics");
  // Has a report key and no header, so it appears only in the report rows.
  characteristics.text = [](const LSRLesion& l) { return orEmpty(l.characteristicsString()); };
  columns.append(characteristics);

  LesionColumn diagnostic;
  diagnostic.identifier = QStringLiteral("diagnostic");
  diagnostic.tableHeader = diagnostic.csvHeader = QStringLiteral("Diagnostic");
  diagnostic.reportKey = QStringLiteral("diagnostic");
  diagnostic.text = [](const LSRLesion& l) { return orEmpty(l.diagnosticString()); };
  diagnostic.cell = [text = diagnostic.text](const LSRLesion& l, int role) -> QVariant {
    // In the edit role the cell gives the diagnostic's raw value, which the colour-dot delegate
    // uses as its choice; display gives the name.
    if (role == Qt::EditRole) return l.diagnostic();
    if (isTextRole(role)) return text(l);
    return {};
  };
  diagnostic.edit = [](LSRLesion& l, const QVariant& value) {
    // A value that does not convert to an integer is refused here; its range is left to setValue.
    bool ok = false;
    const qint64 v = value.toLongLong(&ok);
    return ok && l.setValue(QStringLiteral("diagnostic"), v);
  };
  columns.append(diagnostic);

  LesionColumn comment;
  comment.identifier = QStringLiteral("diagnosticComment");
  comment.tableHeader = QStringLiteral("Comment");
  comment.csvHeader = QStringLiteral("Diagnostic Comment");
  comment.reportKey = QStringLiteral("diagnostic_comment");
  comment.text = [](const LSRLesion& l) { return orEmpty(l.diagnosticComment()); };
  // Only a value that holds a QString is taken; a number, even one that would convert to text, is
  // refused.
  comment.edit = [](LSRLesion& l, const QVariant& value) {
    return value.typeId() == QMetaType::QString &&
           l.setValue(QStringLiteral("diagnosticComment"), value.toString());
  };
  // What the saved state reads back whole.
  comment.maximumLength = kit::kMaximumShownCommentLength;
  columns.append(comment);

  // localizedString turns the header keys into the plug-in's user-interface texts.
  return kit::ColumnTable<LSRLesion>(std::move(columns),
                                     [](const QString& key) { return localizedString(key); });
}

}  // namespace lsr
