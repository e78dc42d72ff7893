#include "PSRLesionsTableModel.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

#include "PSRBundle.h"
#include "PSRLesion.h"
#include "PSRLesionTexts.h"
#include "PSRLesionsArrayController.h"
#include "PSRSegment.h"

namespace psr {

namespace {

const char* const kIdentifiers[] = {"Lesion", "Segment", "T2", "DWI", "DCE", "PI-RADS",
                                    "Width",  "Height",  "AP", "LR",  "CC",  "Comment"};

// The appearance's text colours of a measured length and of an estimate; the lesion's light
// defaults without a GUI.
PSRLengthTextColors lengthTextColors() {
  PSRLengthTextColors colors;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return colors;
  auto role = [](QPalette::ColorRole r) {
    const QColor c = QGuiApplication::palette().color(QPalette::Active, r);
    return n2::Color::rgba(c.redF(), c.greenF(), c.blueF(), c.alphaF());
  };
  colors.measured = role(QPalette::Text);
  colors.estimated = role(QPalette::PlaceholderText);
  return colors;
}

QColor toQColor(const n2::Color& c) {
  return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a));
}

}  // namespace

PSRLesionsTableModel::PSRLesionsTableModel(PSRLesionsArrayController* lesions, QObject* parent)
    : QAbstractTableModel(parent), m_lesions(lesions) {
  if (lesions)
    connect(lesions, &PSRLesionsArrayController::arrangedObjectsChanged, this,
            &PSRLesionsTableModel::reload);
  followLesions();
}

PSRLesionsTableModel::~PSRLesionsTableModel() {
  for (const auto& c : m_connections) disconnect(c);
}

QString PSRLesionsTableModel::identifierForColumn(int column) {
  if (column < 0 || column >= ColumnCount) return QStringLiteral("");
  return QString::fromLatin1(kIdentifiers[column]);
}

int PSRLesionsTableModel::columnForIdentifier(const QString& identifier) {
  for (int c = 0; c < ColumnCount; ++c) {
    if (identifier == QLatin1String(kIdentifiers[c])) return c;
  }
  return -1;
}

int PSRLesionsTableModel::columnForScoreType(quint64 type) {
  return type <= PSRScoreTypePIRADS ? ColumnT2 + int(type) : -1;
}

PSRLesion* PSRLesionsTableModel::lesionAtRow(int row) const {
  if (row < 0 || row >= m_rows.size()) return nullptr;
  return m_rows.at(row).data();
}

int PSRLesionsTableModel::rowOfLesion(const PSRLesion* lesion) const {
  for (int r = 0; r < m_rows.size(); ++r) {
    if (m_rows.at(r).data() == lesion) return r;
  }
  return -1;
}

void PSRLesionsTableModel::reload() {
  beginResetModel();
  followLesions();
  endResetModel();
}

void PSRLesionsTableModel::followLesions() {
  for (const auto& c : m_connections) disconnect(c);
  m_connections.clear();
  m_rows.clear();
  if (!m_lesions) return;
  for (PSRLesion* lesion : m_lesions->arrangedObjects()) {
    m_rows.append(lesion);
    m_connections.append(connect(lesion, &PSRLesion::valueChanged, this, [this, lesion] {
      const int row = rowOfLesion(lesion);
      if (row >= 0) emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }));
  }
}

int PSRLesionsTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(m_rows.size());
}

int PSRLesionsTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant PSRLesionsTableModel::data(const QModelIndex& index, int role) const {
  const PSRLesion* lesion = lesionAtRow(index.row());
  if (!lesion) return {};
  const int column = index.column();
  if (column >= ColumnT2 && column <= ColumnPIRADS) {
    const quint64 type = quint64(column - ColumnT2);
    const int score = type == PSRScoreTypeT2    ? lesion->scoreT2()
                      : type == PSRScoreTypeDWI ? lesion->scoreDWI()
                      : type == PSRScoreTypeDCE ? lesion->scoreDCE()
                                                : lesion->scorePIRADS();
    if (role == Qt::EditRole) return score;
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
      return PSRLesion::stringForScore(score, type);
    return {};
  }
  if (role == Qt::TextAlignmentRole) {
    return column == ColumnComment || column == ColumnSegment
               ? QVariant(int(Qt::AlignLeft | Qt::AlignVCenter))
               : QVariant(int(Qt::AlignCenter));
  }
  if (role == Qt::ForegroundRole) {
    const PSRLengthTextColors colors = lengthTextColors();
    if (column == ColumnAP)
      return toQColor(lesion->autocompletedLengthAPTextFieldTextColor(colors));
    if (column == ColumnLR)
      return toQColor(lesion->autocompletedLengthLRTextFieldTextColor(colors));
    if (column == ColumnCC)
      return toQColor(lesion->autocompletedLengthCCTextFieldTextColor(colors));
    return {};
  }
  if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole) return {};
  const kit::LengthFormatter formatter = PSRLesion::lengthFormatter();
  switch (column) {
    case ColumnLesion:
      return lesion->name();
    case ColumnSegment: {
      QStringList parts = {PSRLesionTexts::segmentName(*lesion),
                           PSRLesionTexts::segmentLevel(*lesion),
                           PSRLesionTexts::segmentSide(*lesion)};
      parts.removeAll(QString());
      parts.removeAll(QStringLiteral(""));
      parts.removeDuplicates();
      return parts.join(QLatin1Char(' '));
    }
    case ColumnWidth:
      return formatter.stringForValue(lesion->width());
    case ColumnHeight:
      return formatter.stringForValue(lesion->height());
    case ColumnAP:
      return role == Qt::EditRole
                 ? QVariant(QString::number(lesion->autocompletedLengthAP(), 'f', 1))
                 : QVariant(QString::asprintf("%.1f", double(lesion->autocompletedLengthAP())));
    case ColumnLR:
      return role == Qt::EditRole
                 ? QVariant(QString::number(lesion->autocompletedLengthLR(), 'f', 1))
                 : QVariant(QString::asprintf("%.1f", double(lesion->autocompletedLengthLR())));
    case ColumnCC:
      return role == Qt::EditRole
                 ? QVariant(QString::number(lesion->autocompletedLengthCC(), 'f', 1))
                 : QVariant(QString::asprintf("%.1f", double(lesion->autocompletedLengthCC())));
    case ColumnComment:
      return lesion->comment();
    default:
      return {};
  }
}

bool PSRLesionsTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  PSRLesion* lesion = lesionAtRow(index.row());
  if (!lesion || role != Qt::EditRole) return false;
  const QString text = value.toString().trimmed();
  auto setLength = [&](const char* key, const kit::LengthFormatter& formatter) {
    const std::optional<double> v = formatter.valueForString(text);
    if (!v) return false;
    return lesion->setValue(QString::fromLatin1(key), *v);
  };
  bool changed = false;
  switch (index.column()) {
    case ColumnWidth:
      changed = setLength("width", PSRLesion::lengthFormatter());
      break;
    case ColumnHeight:
      changed = setLength("height", PSRLesion::lengthFormatter());
      break;
    case ColumnAP:
      changed = setLength("autocompletedLengthAP", kit::LengthFormatter(QStringLiteral("mm")));
      break;
    case ColumnLR:
      changed = setLength("autocompletedLengthLR", kit::LengthFormatter(QStringLiteral("mm")));
      break;
    case ColumnCC:
      changed = setLength("autocompletedLengthCC", kit::LengthFormatter(QStringLiteral("mm")));
      break;
    case ColumnComment:
      changed = lesion->setValue(QStringLiteral("comment"), value.toString());
      break;
    default:
      return false;
  }
  if (changed) emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(ColumnCount - 1));
  return changed;
}

Qt::ItemFlags PSRLesionsTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (index.column() >= ColumnWidth) f |= Qt::ItemIsEditable;
  return f;
}

QVariant PSRLesionsTableModel::headerData(int section, Qt::Orientation orientation,
                                          int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
  if (role == Qt::DisplayRole) {
    if (section >= ColumnT2 && section <= ColumnPIRADS)
      return PSRLesion::sequenceNameForScoreType(quint64(section - ColumnT2));
    // The lengths are always millimetres: the unit goes into the header, not into every cell.
    if (section == ColumnAP || section == ColumnLR || section == ColumnCC)
      return localizedString(identifierForColumn(section) + QStringLiteral(" (mm)"));
    return localizedString(identifierForColumn(section));
  }
  if (role == Qt::UserRole) return identifierForColumn(section);
  return {};
}

}  // namespace psr
