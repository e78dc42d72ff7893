/*
 * Builds the column tables for the lesion and stent lists. Each column pairs its identifier and
 * headers with a text function for export and a cell function that answers Qt item roles. Editable
 * columns add an edit function that reports whether the value was taken, and the length column
 * also gives a refusal message. Lesions get index, segment, type, stenosis and length columns;
 * stents get only index and segment, with no CSV header or report key. Each table is built once on
 * first use, with its texts passed through localizedString.
 */
#include "CASRIndicatorColumns.h"

#include "CASRLesion.h"
#include "CASRSegment.h"
#include "CASRTexts.h"
#include "ColorDotChoiceDelegate.h"
#include "foundation/Log.h"
#include "kit/LengthFormatter.h"

namespace casr {

namespace {

using IndicatorColumn = kit::Column<CASRIndicator>;

// The tool tip of a grade recorded under the earlier bands.
const char kRecordedHelp[] =
    "Recorded under the earlier bands, which shared their ends. Pick a band of CAD-RADS 2.0 for "
    "this stenosis.";

// Passed to the tables and to the length refusal as the function that localizes their texts.
QString uiText(const QString& key) {
  return localizedString(key);
}

bool isTextRole(int role) {
  return role == Qt::DisplayRole || role == Qt::ToolTipRole;
}

// Returns null for a stent. Every lesion-only column then gives an empty text or an empty variant,
// and refuses edits.
const CASRLesion* asLesion(const CASRIndicator& i) {
  return qobject_cast<const CASRLesion*>(&i);
}

CASRLesion* asLesion(CASRIndicator& i) {
  return qobject_cast<CASRLesion*>(&i);
}

// An indicator without a segment shows an empty name here, while report text shows a dash instead.
QString segmentName(const CASRIndicator& i) {
  return i.segment() ? i.segment()->name() : QStringLiteral("");
}

// A whole number from an edit, within 0..maximum.
std::optional<qint64> choiceValue(const QVariant& value, qint64 maximum) {
  bool ok = false;
  const qint64 v = value.toLongLong(&ok);
  if (!ok || v < 0 || v > maximum) return std::nullopt;
  return v;
}

// Only an exported column gets a CSV header and a report key; the stent table passes false.
// Display, tooltip and export share one number.
IndicatorColumn indexColumn(bool exported) {
  IndicatorColumn c;
  c.identifier = c.tableHeader = QStringLiteral("Index");
  if (exported) {
    c.csvHeader = QStringLiteral("Index");
    c.reportKey = QStringLiteral("index");
  }
  c.text = [](const CASRIndicator& i) { return QString::number(i.index()); };
  c.cell = [](const CASRIndicator& i, int role) -> QVariant {
    if (isTextRole(role)) return QString::number(i.index());
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
  };
  return c;
}

// `reported` adds only the report key; this column never sets a CSV header.
IndicatorColumn segmentColumn(bool reported) {
  IndicatorColumn c;
  c.identifier = c.tableHeader = QStringLiteral("Segment");
  if (reported) c.reportKey = QStringLiteral("segment");
  c.text = segmentName;
  // A lesion restored without a segment has no name to print.
  c.reportText = [](const CASRIndicator& i) {
    return i.segment() ? i.segment()->name() : QStringLiteral("\u2014");
  };
  c.cell = [](const CASRIndicator& i, int role) -> QVariant {
    if (isTextRole(role)) return segmentName(i);
    // The edit role yields the segment object itself. An editor writes back a QObject that edit
    // casts to CASRSegment.
    if (role == Qt::EditRole) return QVariant::fromValue<QObject*>(i.segment());
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
  };
  c.edit = [](CASRIndicator& i, const QVariant& value) {
    auto* segment = qobject_cast<CASRSegment*>(value.value<QObject*>());
    // The same segment again would only move the marker back to the segment's centre.
    if (!segment || segment == i.segment()) return false;
    i.setSegment(segment);
    return true;
  };
  return c;
}

QList<IndicatorColumn> lesionColumns() {
  QList<IndicatorColumn> list;
  list.append(indexColumn(true));
  list.append(segmentColumn(true));
  {
    IndicatorColumn c;
    c.identifier = c.tableHeader = c.csvHeader = QStringLiteral("Type");
    c.reportKey = QStringLiteral("type");
    c.text = [](const CASRIndicator& i) {
      const CASRLesion* l = asLesion(i);
      return l ? l->typeString() : QStringLiteral("");
    };
    // The init-capture copies the text function, so the displayed value and the exported value
    // stay the same.
    c.cell = [text = c.text](const CASRIndicator& i, int role) -> QVariant {
      const CASRLesion* l = asLesion(i);
      if (!l) return {};
      if (isTextRole(role)) return text(i);
      if (role == Qt::EditRole) return l->type();
      return {};
    };
    c.edit = [](CASRIndicator& i, const QVariant& value) {
      CASRLesion* l = asLesion(i);
      const std::optional<qint64> v = choiceValue(value, CASRLesion::kTypeCount - 1);
      if (!l || !v) return false;
      l->setType(*v);
      return true;
    };
    list.append(c);
  }
  {
    IndicatorColumn c;
    c.identifier = c.tableHeader = c.csvHeader = QStringLiteral("Stenosis");
    c.reportKey = QStringLiteral("stenosis");
    c.text = [](const CASRIndicator& i) {
      const CASRLesion* l = asLesion(i);
      return l ? l->stenosisString() : QStringLiteral("");
    };
    c.cell = [text = c.text](const CASRIndicator& i, int role) -> QVariant {
      const CASRLesion* l = asLesion(i);
      if (!l) return {};
      // A grade recorded under the earlier bands is none of the choices: no band is offered
      // as picked until the reader picks one. Its cell keeps the grade's dot.
      const bool recorded = l->stenosisUnderEarlierBands();
      // A grade under the earlier bands gets its own tooltip ahead of the general text. Other
      // tooltips fall through to the display text.
      if (role == Qt::ToolTipRole && recorded) return uiText(QString::fromLatin1(kRecordedHelp));
      if (isTextRole(role)) return text(i);
      // -1 lies outside 0..kStenosisCount-1, so no choice shows as picked, and choiceValue refuses
      // it if it is written back.
      if (role == Qt::EditRole) return recorded ? -1 : l->stenosis();
      if (role == Qt::DecorationRole && recorded)
        return kit::ColorDotChoiceDelegate::dotIcon(CASRLesion::colorForStenosis(l->stenosis()));
      return {};
    };
    c.edit = [](CASRIndicator& i, const QVariant& value) {
      CASRLesion* l = asLesion(i);
      const std::optional<qint64> v = choiceValue(value, CASRLesion::kStenosisCount - 1);
      if (!l || !v) return false;
      l->setStenosis(*v);
      return true;
    };
    list.append(c);
  }
  {
    IndicatorColumn c;
    // This column has no CSV header, so it stays out of CSV export but appears in the report.
    c.identifier = c.tableHeader = QStringLiteral("Length");
    c.reportKey = QStringLiteral("length");
    c.text = [](const CASRIndicator& i) {
      const CASRLesion* l = asLesion(i);
      return l ? CASRLesion::lengthFormatter().stringForValue(double(l->length()))
               : QStringLiteral("");
    };
    c.cell = [text = c.text](const CASRIndicator& i, int role) -> QVariant {
      if (!asLesion(i)) return {};
      // The edit role gets the formatted string, so the editor starts from the same text the cell
      // shows.
      if (isTextRole(role) || role == Qt::EditRole) return text(i);
      if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    };
    c.edit = [](CASRIndicator& i, const QVariant& value) {
      CASRLesion* l = asLesion(i);
      if (!l) return false;
      const QString text = value.toString().trimmed();
      // Empty input clears the length through the key-value path rather than through setLength.
      if (text.isEmpty()) return l->setNilValueForKey(QStringLiteral("length"));
      const std::optional<double> v = CASRLesion::lengthFormatter().valueForString(text);
      // The edit is refused if the text does not parse or setLength declines the value.
      return v && l->setLength(float(*v));
    };
    c.refusal = [](const CASRIndicator& i, const QVariant& value) {
      // Stents are never refused, because this column has no stent value.
      if (!asLesion(i)) return QString();
      // The plausible bound is in millimetres, the unit of the column.
      return kit::typedLengthRefusal(
          CASRLesion::lengthFormatter(), value.toString(), CASRLesion::kMaximumLength,
          QStringLiteral("Not taken: no coronary artery is longer than %@."), uiText);
    };
    list.append(c);
  }
  return list;
}

QList<IndicatorColumn> stentColumns() {
  // Both columns are built with export off: the stent table has neither CSV headers nor report
  // keys.
  return {indexColumn(false), segmentColumn(false)};
}

// The help of the stenosis column: the bands, and how grades stored with the earlier ones show.
const char kStenosisHelp[] =
    "Stenosis grades follow the bands of CAD-RADS 2.0: 1-24%, 25-49%, 50-69%, 70-99% and 100% "
    "(occlusion). A grade saved with the earlier bands (0-25%, 25-50%, 50-75%, 75-99%) is shown "
    "as it was recorded, marked \"earlier bands\", until a band is picked for it: a stenosis "
    "saved as 50-75% may be 70-74%, severe today.";

}  // namespace

QString CASRIndicatorColumns::headerHelp(const QString& identifier) {
  // Only the stenosis column has header help; any other identifier gives an empty string.
  if (identifier == QLatin1String("Stenosis")) return uiText(QString::fromLatin1(kStenosisHelp));
  return {};
}

const kit::ColumnTable<CASRIndicator>& CASRIndicatorColumns::lesions() {
  // A function-local static, so it is built on the first call and shared by every later caller.
  static const kit::ColumnTable<CASRIndicator> table(lesionColumns(), uiText);
  return table;
}

const kit::ColumnTable<CASRIndicator>& CASRIndicatorColumns::stents() {
  static const kit::ColumnTable<CASRIndicator> table(stentColumns(), uiText);
  return table;
}

QImage CASRIndicatorColumns::stenosisDot(qint64 stenosis) {
  // Uses the same stenosis colour as the dot decoration in the stenosis cell.
  return kit::ColorDotChoiceDelegate::dotImage(CASRLesion::colorForStenosis(stenosis), 2);
}

}  // namespace casr
