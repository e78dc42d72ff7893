#pragma once
// One table of a plug-in's finding fields, read by the three places that list them: the
// window's findings table, the CSV export and the report rows. Each field is written once, in
// one order; each place takes the fields that name themselves for it, in that order.
//
// A column:
// - `identifier`: its stable name (the table's column identifier, "T2");
// - `tableHeader`: the user-interface key of its table header (its full name); empty: not in
//   the table;
// - `shortTableHeader`: the key of a short title the table shows instead, so that a row of
//   many such columns fits the window; the full name is then the title's tool tip (empty: the
//   full name is shown);
// - `csvHeader`: the user-interface key of its CSV header; empty: not in the CSV;
// - `reportKey`: its key in a report row; empty: not in the report;
// - `text`: the field's text (report language where it names things): the CSV field and the
//   report value;
// - `reportText`: the report value where it differs from `text` (null: `text`);
// - `cell`: the table cell for a Qt item role, invalid for roles it does not answer (null: the
//   text for display, edit and tool tip);
// - `edit`: takes an edited value from the table, true when the item took it (null: read-only);
// - `refusal`: why an edited value is refused though it reads (a length beyond what the organ
//   holds, text that is not a number), in the user's words, checked before `edit`; empty: not
//   refused (null: never);
// - `maximumLength`: the most characters an edited text may have (0: no bound): the bound the
//   saved-state reader reads the field whole within, so that what the cell takes is read back
//   whole. The cell answers it for kMaximumLengthRole (its editor takes no more), and a longer
//   edited text is refused with the reason.
//
// Headers are looked up through the table's `localized` function at every call, so a change of
// language shows at once. The table is a value; the functions it holds must not outlive what
// they capture. Main thread only (the texts read plug-in tables and settings).

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <utility>

#include "foundation/StringEscaping.h"
#include "kit/Format.h"

namespace kit {

// The item role under which a findings table's cell answers its column's maximumLength (a
// qsizetype; invalid without a bound).
inline constexpr int kMaximumLengthRole = Qt::UserRole + 0x4c;

// Why a text of `length` characters is refused by a cell that takes at most `maximum`, in the
// user's words through `localized`.
inline const QString kTooLongKey =
    QStringLiteral("Not taken: this cell holds at most %@ characters; the text has %@.");

template <class Item>
struct Column {
  QString identifier;
  QString tableHeader;
  QString shortTableHeader;
  QString csvHeader;
  QString reportKey;
  std::function<QString(const Item&)> text;
  std::function<QString(const Item&)> reportText;
  std::function<QVariant(const Item&, int role)> cell;
  std::function<bool(Item&, const QVariant&)> edit;
  std::function<QString(const Item&, const QVariant&)> refusal;
  qsizetype maximumLength = 0;
};

template <class Item>
class ColumnTable {
 public:
  ColumnTable(QList<Column<Item>> columns, std::function<QString(const QString&)> localized)
      : m_columns(std::move(columns)), m_localized(std::move(localized)) {
    for (int i = 0; i < m_columns.size(); ++i)
      if (!m_columns[i].tableHeader.isEmpty()) m_tableColumns.append(i);
  }

  const QList<Column<Item>>& columns() const { return m_columns; }

  // ---- The findings table ----
  int tableColumnCount() const { return int(m_tableColumns.size()); }
  // The column shown at table position `position` (0 <= position < tableColumnCount()).
  const Column<Item>& tableColumn(int position) const {
    return m_columns[m_tableColumns[position]];
  }
  // The table position of the column `identifier`, or -1.
  int tablePosition(const QString& identifier) const {
    for (int p = 0; p < m_tableColumns.size(); ++p)
      if (tableColumn(p).identifier == identifier) return p;
    return -1;
  }
  QString tableHeader(int position) const { return localized(tableColumn(position).tableHeader); }
  // What the table's header shows at `position`: the short title when there is one, else the
  // full name.
  QString tableTitle(int position) const {
    const Column<Item>& c = tableColumn(position);
    return localized(c.shortTableHeader.isEmpty() ? c.tableHeader : c.shortTableHeader);
  }
  // The cell at `position` for `role` (see Column::cell). Its tool tip shows the text as it reads
  // (a comment the user typed, a value read from a saved state), never as markup.
  QVariant tableData(const Item& item, int position, int role) const {
    const Column<Item>& c = tableColumn(position);
    if (role == kMaximumLengthRole)
      return c.maximumLength > 0 ? QVariant::fromValue(c.maximumLength) : QVariant();
    QVariant data;
    if (c.cell)
      data = c.cell(item, role);
    else if ((role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole) && c.text)
      data = c.text(item);
    if (role == Qt::ToolTipRole && data.typeId() == QMetaType::QString)
      return n2::string::plainAutoText(data.toString());
    return data;
  }
  bool isEditable(int position) const { return bool(tableColumn(position).edit); }
  // Gives the edited `value` to the item; false when the column refused it (the reason in
  // `refused`, when asked for) or the item did not take it.
  bool setTableData(Item& item, int position, const QVariant& value,
                    QString* refused = nullptr) const {
    const Column<Item>& c = tableColumn(position);
    if (!c.edit) return false;
    if (c.maximumLength > 0 && value.typeId() == QMetaType::QString &&
        value.toString().size() > c.maximumLength) {
      if (refused)
        *refused = fillFormat(localized(kTooLongKey), {c.maximumLength, value.toString().size()});
      return false;
    }
    if (c.refusal) {
      const QString why = c.refusal(item, value);
      if (!why.isEmpty()) {
        if (refused) *refused = why;
        return false;
      }
    }
    return c.edit(item, value);
  }

  // ---- The CSV export ----
  QStringList csvHeaders() const {
    QStringList headers;
    for (const Column<Item>& c : m_columns)
      if (!c.csvHeader.isEmpty()) headers.append(localized(c.csvHeader));
    return headers;
  }
  QStringList csvFields(const Item& item) const {
    QStringList fields;
    for (const Column<Item>& c : m_columns)
      if (!c.csvHeader.isEmpty()) fields.append(c.text(item));
    return fields;
  }
  template <class List>
  QList<QStringList> csvRows(const List& items) const {
    QList<QStringList> rows;
    rows.reserve(items.size());
    for (const Item* item : items) rows.append(csvFields(*item));
    return rows;
  }

  // ---- The report ----
  // The report's text fields of one item; the plug-in adds what is not text (colours, classes).
  QVariantMap reportRow(const Item& item) const {
    QVariantMap row;
    for (const Column<Item>& c : m_columns) {
      if (c.reportKey.isEmpty()) continue;
      row.insert(c.reportKey, c.reportText ? c.reportText(item) : c.text(item));
    }
    return row;
  }

 private:
  QString localized(const QString& key) const { return m_localized ? m_localized(key) : key; }

  QList<Column<Item>> m_columns;
  QList<int> m_tableColumns;
  std::function<QString(const QString&)> m_localized;
};

}  // namespace kit
