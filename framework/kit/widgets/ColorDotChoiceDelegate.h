#pragma once
// A table column whose cell holds one of a fixed list of choices, each with an optional colour:
// the cell shows the chosen text with its colour dot, and its editor is a pop-up menu of the
// choices, each item with its dot (the look of a characterization or a grade column). The menu
// is as wide as its longest item, however narrow the cell.
//
// The model's side: the cell's Qt::EditRole is the position of the chosen item (an integer; -1,
// or anything outside the list, for none), and the editor hands the picked position back through
// setData(EditRole). The display text is the model's own (Qt::DisplayRole). The choices are read
// from the function at every editor and every painting, so a change of language shows at once.
//
// The dot: a 12 x 12 picture, the circle inscribed in (1, 1, 10, 10), filled with the colour and
// stroked at width 2 in the colour blended with 0.2 of white.
//
// A widget source: compiled into each plug-in that uses it (the kit library is widget-free), in
// namespace kit. Main thread only.

#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

#include "foundation/Color.h"

namespace kit {

class ColorDotChoiceDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  struct Choice {
    QString text;
    std::optional<n2::Color> color;  // none: the item has no dot
  };
  using Choices = std::function<QList<Choice>()>;

  explicit ColorDotChoiceDelegate(Choices choices, QObject* parent = nullptr);

  QList<Choice> choices() const { return m_choices ? m_choices() : QList<Choice>{}; }

  // The dot of `color`, at `devicePixelRatio` (12 x 12 logical pixels).
  static QImage dotImage(const n2::Color& color, qreal devicePixelRatio = 1);
  static QIcon dotIcon(const n2::Color& color);

  // A pop-up of the choices, which commits and closes as soon as an item is picked.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;

 protected:
  // The cell's dot, from the chosen item's colour.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  Choices m_choices;
};

}  // namespace kit
