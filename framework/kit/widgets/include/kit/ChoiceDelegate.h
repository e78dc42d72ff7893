#pragma once
// The editor of a table cell that holds one of a fixed list of choices (a type, a grade, a
// segment): a pop-up list of the choices' labels, each with its icon (a coloured dot, say), that
// applies the picked choice at once, as a pop-up button in a table does.
//
// The model: the cell's Qt::EditRole value identifies its choice (compared with QVariant ==, so
// give the choices values of the same type); the picked choice's value is written back with
// Qt::EditRole. The cell's own look (text, icon) stays the model's: DisplayRole and
// DecorationRole.
//
// The choices come from a function called each time an editor opens, so labels follow a change
// of language and lists that change (the segments of a diagram) are always current.
//
// A widget source: compiled into each plug-in that uses it (like the framework's sources, see
// framework/kit/CMakeLists.txt), not part of the widget-free kit library. Main thread only.

#include <QIcon>
#include <QList>
#include <QSize>
#include <QString>
#include <QStyledItemDelegate>
#include <QVariant>
#include <functional>

class QComboBox;

namespace kit {

class ChoiceDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  struct Choice {
    QString label;
    QIcon icon;  // null: none
    QVariant value;
  };
  using ChoicesFunction = std::function<QList<Choice>()>;

  explicit ChoiceDelegate(ChoicesFunction choices, QObject* parent = nullptr);
  ~ChoiceDelegate() override;

  QList<Choice> choices() const { return m_choices ? m_choices() : QList<Choice>{}; }
  // The size of the choices' icons in the list (12 x 12 by default).
  QSize iconSize() const { return m_iconSize; }
  void setIconSize(const QSize& size) { m_iconSize = size; }
  // Whether a new editor opens its list at once (by default it does: one click edits).
  bool opensListAtOnce() const { return m_opensListAtOnce; }
  void setOpensListAtOnce(bool opens) { m_opensListAtOnce = opens; }

  // The position of the choice whose value equals `value`, or -1.
  static int indexOfValue(const QList<Choice>& choices, const QVariant& value);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  // Selects the choice of the cell's value (none when no choice has it).
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  // Writes the selected choice's value; nothing when no choice is selected.
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;

 private:
  ChoicesFunction m_choices;
  QSize m_iconSize{12, 12};
  bool m_opensListAtOnce = true;
};

}  // namespace kit
