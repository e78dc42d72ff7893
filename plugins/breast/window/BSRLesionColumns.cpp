/*
 * Builds the lesion columns that the lesion table, the CSV export and the report share. Each
 * kit::Column carries an identifier, headers, a report key and lambdas for text, per-role cells,
 * edits and refusals. The helpers in the anonymous namespace make the repeated kinds of column
 * (choice, segment, length) from member-function pointers, so each column reads and writes through
 * its own getter and setter. Segment cells and segment edits both go through segmentChoicesFor, so
 * the position a cell answers in the edit role is the same position an edit takes back.
 */
#include "BSRLesionColumns.h"

#include "BSRBounds.h"
#include "BSRBundle.h"
#include "BSRLesion.h"
#include "BSRSavedState.h"
#include "BSRSegment.h"
#include "kit/LengthFormatter.h"
#include "kit/SavedState.h"

namespace bsr {

namespace {

using LesionColumn = kit::Column<BSRLesion>;

// Display and tooltip answer the same text, so every text-producing cell serves both roles.
bool isTextRole(int role) {
  return role == Qt::DisplayRole || role == Qt::ToolTipRole;
}

// A choice cell: the value for editing, its text for display.
std::function<QVariant(const BSRLesion&, int)> choiceCell(qint64 (BSRLesion::*value)() const,
                                                          QString (BSRLesion::*text)() const) {
  // The edit role gets the raw value (-1 when not set) for the choice delegates, the text roles
  // get its text, and any other role gets an empty QVariant so the view falls back to its
  // defaults.
  return [value, text](const BSRLesion& lesion, int role) -> QVariant {
    if (role == Qt::EditRole) return (lesion.*value)();
    if (isTextRole(role)) return (lesion.*text)();
    return {};
  };
}

// Only -1 (not set) through count-1 get through to the lesion's checked setValue, whose answer is
// returned; with count 4, the values 3 and -1 reach the setter, while 4, -2 and non-numbers are
// refused here.
std::function<bool(BSRLesion&, const QVariant&)> choiceEdit(const char* key, qint64 count) {
  return [key = QString::fromLatin1(key), count](BSRLesion& lesion, const QVariant& value) {
    bool ok = false;
    const qint64 v = value.toLongLong(&ok);
    if (!ok || v < -1 || v >= count) return false;
    return lesion.setValue(key, v);
  };
}

// No CSV header or report key is set, so BSRLesionsCSV::headers skips these columns and they show
// only in the table.
LesionColumn segmentColumn(const char* identifier, const char* header, quint64 view,
                           BSRSegment* (BSRLesion::*getter)() const,
                           void (BSRLesion::*setter)(BSRSegment*),
                           const BSRLesionColumns::SegmentChoices& choices) {
  LesionColumn c;
  c.identifier = QString::fromLatin1(identifier);
  c.tableHeader = QString::fromLatin1(header);
  // A lesion with no segment in this view shows an empty name.
  c.text = [getter](const BSRLesion& l) {
    const BSRSegment* s = (l.*getter)();
    return s ? s->name() : QString(QLatin1String(""));
  };
  // The edit value is one more than the index of the lesion's segment among its choices; indexOf
  // gives -1 for no segment, so that yields 0. With choices [A, B, C] and segment B the answer is
  // 2, and without choices it is always 0.
  c.cell = [text = c.text, choices, view, getter](const BSRLesion& l, int role) -> QVariant {
    if (role == Qt::EditRole)
      return choices ? int(BSRLesionColumns::segmentChoicesFor(l, view, choices)
                               .indexOf((l.*getter)()) +
                           1)
                     : 0;
    if (isTextRole(role)) return text(l);
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
  };
  c.edit = [choices, view, getter, setter](BSRLesion& l, const QVariant& value) {
    if (!choices) return false;
    const QList<BSRSegment*> list = BSRLesionColumns::segmentChoicesFor(l, view, choices);
    bool ok = false;
    const qlonglong position = value.toLongLong(&ok);
    // 0 clears the segment and 1..size picks list[position - 1]; with three choices, 0 to 3 are
    // taken and 4 is refused. The list is rebuilt from the lesion's current segments, as the
    // cell's answer was.
    if (!ok || position < 0 || position > list.size()) return false;
    BSRSegment* segment = position == 0 ? nullptr : list[position - 1];
    // Choosing the segment already held reports no change and skips the setter.
    if ((l.*getter)() == segment) return false;
    (l.*setter)(segment);  // the marker goes to the middle of its new segment
    return true;
  };
  return c;
}

// A length column shows the lesion's own units in the cell and the report, while its CSV text is
// converted into the units of the moment through csvLength.
LesionColumn lengthColumn(const char* identifier, const char* header, const char* reportKey,
                          float (BSRLesion::*getter)() const, double maximumMillimetres) {
  LesionColumn c;
  c.identifier = QString::fromLatin1(identifier);
  c.tableHeader = c.csvHeader = QString::fromLatin1(header);
  c.reportKey = QString::fromLatin1(reportKey);
  c.text = [getter](const BSRLesion& l) {
    return BSRLesionColumns::csvLength((l.*getter)(), l.units());
  };
  c.reportText = [getter](const BSRLesion& l) {
    return BSRLesionColumns::reportLength((l.*getter)(), l.units());
  };
  c.cell = [getter](const BSRLesion& l, int role) -> QVariant {
    const float value = (l.*getter)();
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
    // The editor starts empty for a length that was never given (0 or less), while the display
    // role still shows the formatter's text of that value.
    if (role == Qt::EditRole)
      return value > 0 ? BSRLesion::lengthFormatter(l.units()).stringForValue(value)
                       : QString(QLatin1String(""));
    if (isTextRole(role)) return BSRLesion::lengthFormatter(l.units()).stringForValue(value);
    return {};
  };
  // The trimmed text is parsed in the lesion's units, and unparsable text is refused. The parsed
  // value is stored under the column's identifier, so the identifier must be the lesion's key for
  // that length ("size", "nippleDistance").
  c.edit = [key = c.identifier](BSRLesion& l, const QVariant& value) {
    const std::optional<double> v =
        BSRLesion::lengthFormatter(l.units()).valueForString(value.toString().trimmed());
    return v && l.setValue(key, *v);
  };
  // A typed length above maximumMillimetres is refused with a localized message that names the
  // limit.
  c.refusal = [maximumMillimetres](const BSRLesion& l, const QVariant& value) {
    return kit::typedLengthRefusal(BSRLesion::lengthFormatter(l.units()), value.toString(),
                                   maximumMillimetres,
                                   QStringLiteral("Not taken: no breast holds a length over %@."),
                                   [](const QString& key) { return localizedString(key); });
  };
  return c;
}

}  // namespace

// For each candidate segment, side and anteroposterior must each equal those of the lesion's
// segment in the other view. A 0 on that other segment matches any value: with other side 1 and
// anteroposterior 0, every side-1 segment qualifies. The lesion's own segment is kept even when it
// disagrees, so its cell position never drops to 0.
QList<BSRSegment*> BSRLesionColumns::segmentChoicesFor(const BSRLesion& lesion, quint64 view,
                                                       const SegmentChoices& segmentChoices) {
  if (!segmentChoices) return {};
  const BSRSegment* own =
      view == BSRSegmentViewOblique ? lesion.obliqueSegment() : lesion.craniocaudalSegment();
  const BSRSegment* other =
      view == BSRSegmentViewOblique ? lesion.craniocaudalSegment() : lesion.obliqueSegment();
  QList<BSRSegment*> choices;
  for (BSRSegment* segment : segmentChoices(view)) {
    const bool agrees =
        !other ||
        ((other->side() == 0 || segment->side() == other->side()) &&
         (other->anteroposterior() == 0 || segment->anteroposterior() == other->anteroposterior()));
    if (agrees || segment == own) choices.append(segment);
  }
  return choices;
}

QString BSRLesionColumns::reportLength(float value, const QString& units) {
  // Written as !(value > 0) so that zero, negatives and NaN all give "".
  if (!(value > 0)) return QStringLiteral("");
  return BSRLesion::lengthFormatter(units).stringForValue(double(value));
}

// The units are read at each call, so a header rebuilt later names whatever units are then in
// force.
QString BSRLesionColumns::headerWithUnits(const QString& key) {
  return QStringLiteral("%1 [%2]").arg(localizedString(key), BSRLesion::defaultUnits());
}

QString BSRLesionColumns::csvLength(float value, const QString& units) {
  if (!(value > 0)) return QStringLiteral("");
  const QString inForce = BSRLesion::defaultUnits();
  // Converts from the lesion's units into the units in force and formats the number without a
  // unit, because the header names the unit.
  return BSRLesion::lengthFormatter(inForce).numberForValue(
      kit::convertedLength(value, units, inForce));
}

kit::ColumnTable<BSRLesion> BSRLesionColumns::table(SegmentChoices segmentChoices) {
  // Columns are appended in the order of BSRLesionsTableModel::Column, whose values are these
  // positions.
  QList<LesionColumn> columns;

  LesionColumn index;
  index.identifier = QStringLiteral("index");
  index.tableHeader = index.csvHeader = QStringLiteral("Index");
  index.reportKey = QStringLiteral("index");
  // The text form always gives the index, while the cell leaves an unnumbered lesion blank.
  index.text = [](const BSRLesion& l) { return QString::number(l.index()); };
  index.cell = [](const BSRLesion& l, int role) -> QVariant {
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    if (isTextRole(role) || role == Qt::EditRole)
      return l.isNumbered() ? QString::number(l.index()) : QString();
    return {};
  };
  columns.append(index);

  LesionColumn type;
  type.identifier = QStringLiteral("type");
  type.tableHeader = type.csvHeader = QStringLiteral("Type");
  type.reportKey = QStringLiteral("type");
  type.text = [](const BSRLesion& l) { return l.typeString(); };
  type.cell = choiceCell(&BSRLesion::type, &BSRLesion::typeString);
  type.edit = choiceEdit("type", BSRLesion::kTypeCount);
  columns.append(type);

  columns.append(segmentColumn("obliqueSegment", "Oblique", BSRSegmentViewOblique,
                               &BSRLesion::obliqueSegment, &BSRLesion::setObliqueSegment,
                               segmentChoices));
  columns.append(segmentColumn("craniocaudalSegment", "Craniocaudal", BSRSegmentViewCraniocaudal,
                               &BSRLesion::craniocaudalSegment, &BSRLesion::setCraniocaudalSegment,
                               segmentChoices));
  columns.append(
      lengthColumn("size", "Size", "size", &BSRLesion::size, kMaximumLesionSizeMillimetres));
  columns.append(lengthColumn("nippleDistance", "Distance", "distance", &BSRLesion::nippleDistance,
                              kMaximumNippleDistanceMillimetres));

  LesionColumn characterization;
  characterization.identifier = QStringLiteral("characterization");
  characterization.tableHeader = characterization.csvHeader = QStringLiteral("Characterization");
  characterization.reportKey = QStringLiteral("characterization");
  characterization.text = [](const BSRLesion& l) { return l.characterizationString(); };
  characterization.cell =
      choiceCell(&BSRLesion::characterization, &BSRLesion::characterizationString);
  characterization.edit = choiceEdit("characterization", BSRLesion::kCharacterizationCount);
  columns.append(characterization);

  LesionColumn comment;
  comment.identifier = QStringLiteral("comment");
  comment.tableHeader = comment.csvHeader = QStringLiteral("Comment");
  comment.reportKey = QStringLiteral("comment");
  comment.text = [](const BSRLesion& l) { return l.comment(); };
  // Only a string variant is accepted, and the lesion's checked setter has the final say.
  comment.edit = [](BSRLesion& l, const QVariant& value) {
    return value.typeId() == QMetaType::QString &&
           l.setValue(QStringLiteral("comment"), value.toString());
  };
  // What the saved state reads back whole.
  comment.maximumLength = kit::kMaximumShownCommentLength;
  columns.append(comment);

  // Headers are localized through the plug-in's string tables.
  return kit::ColumnTable<BSRLesion>(std::move(columns),
                                     [](const QString& key) { return localizedString(key); });
}

}  // namespace bsr
