/*
 * Draws a colour dot at a given pixel density and uses it in two places: beside each item of the
 * pop-up editor, and as the cell's decoration when the chosen item has a colour. The editor and
 * the painting both read the list through choices() each time, and both turn the cell's EditRole
 * into a list position with chosenPosition. The editor is a combo box: setEditorData selects the
 * position and opens the list on the next event-loop turn, a pick emits commitData then
 * closeEditor, and setModelData writes the picked position back.
 */
#include "ColorDotChoiceDelegate.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStyle>
#include <QTimer>
#include <algorithm>

namespace kit {

namespace {

// The chosen position of a cell, or -1.
int chosenPosition(const QModelIndex& index, int count) {
  // A value that does not convert to an integer, or falls outside [0, count), gives -1; with 3
  // choices, 7 gives -1 and 2 gives 2.
  bool ok = false;
  const qlonglong position = index.data(Qt::EditRole).toLongLong(&ok);
  return ok && position >= 0 && position < count ? int(position) : -1;
}

}  // namespace

ColorDotChoiceDelegate::ColorDotChoiceDelegate(Choices choices, QObject* parent)
    : QStyledItemDelegate(parent), m_choices(std::move(choices)) {}

QImage ColorDotChoiceDelegate::dotImage(const n2::Color& color, qreal devicePixelRatio) {
  // The picture is 12 logical pixels a side, so ratio 2 gives 24 x 24 real pixels; with the ratio
  // set on the image, the painter still draws in logical units.
  const int side = qRound(12 * devicePixelRatio);
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(devicePixelRatio);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath circle;
  // The circle spans 1..11, so a stroke of width 2 centred on its outline reaches 0..12 and fits
  // the picture exactly.
  circle.addEllipse(QRectF(1, 1, 10, 10));
  painter.fillPath(circle, color.toQColor());
  painter.strokePath(circle, QPen(color.blended(0.2, n2::Color::white(1)).toQColor(), 2));
  return image;
}

QIcon ColorDotChoiceDelegate::dotIcon(const n2::Color& color) {
  QIcon icon;
  // Both densities go into the icon so that a screen at twice the density can use the sharper
  // picture.
  for (const qreal ratio : {1.0, 2.0}) icon.addPixmap(QPixmap::fromImage(dotImage(color, ratio)));
  return icon;
}

QWidget* ColorDotChoiceDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                              const QModelIndex&) const {
  auto* popUp = new QComboBox(parent);
  for (const Choice& choice : choices()) {
    if (choice.color)
      popUp->addItem(dotIcon(*choice.color), choice.text);
    else
      popUp->addItem(choice.text);
  }
  // The list as wide as its longest item, never cut: a cell can be narrower than its choices.
  QAbstractItemView* list = popUp->view();
  list->setTextElideMode(Qt::ElideNone);
  const QFontMetrics metrics(list->font());
  int widest = 0;
  for (int i = 0; i < popUp->count(); ++i) {
    int width = metrics.horizontalAdvance(popUp->itemText(i));
    if (!popUp->itemIcon(i).isNull()) width += popUp->iconSize().width() + 8;
    // The view's own size hint for the item is taken when it is wider than the measured text and
    // icon.
    widest = std::max({widest, width, list->sizeHintForIndex(popUp->model()->index(i, 0)).width()});
  }
  // Room for the item's margins, the list's frame and a scroll bar.
  list->setMinimumWidth(widest + 24 + 2 * list->frameWidth() +
                        list->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  // A pick ends the edit at once, as a pop-up menu does.
  connect(popUp, &QComboBox::activated, this, [this, popUp] {
    // createEditor is const, but emitting a signal needs a non-const object.
    auto* self = const_cast<ColorDotChoiceDelegate*>(this);
    emit self->commitData(popUp);
    emit self->closeEditor(popUp);
  });
  return popUp;
}

void ColorDotChoiceDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* popUp = qobject_cast<QComboBox*>(editor);
  if (!popUp) return;
  popUp->setCurrentIndex(chosenPosition(index, popUp->count()));
  // Open the menu once the editor stands in its cell.
  QTimer::singleShot(0, popUp, [popUp] {
    if (popUp->isVisible()) popUp->showPopup();
  });
}

void ColorDotChoiceDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                          const QModelIndex& index) const {
  auto* popUp = qobject_cast<QComboBox*>(editor);
  // Without a selected item nothing is written, so the cell keeps its value.
  if (!popUp || popUp->currentIndex() < 0) return;
  model->setData(index, popUp->currentIndex(), Qt::EditRole);
}

void ColorDotChoiceDelegate::initStyleOption(QStyleOptionViewItem* option,
                                             const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const QList<Choice> list = choices();
  const int position = chosenPosition(index, int(list.size()));
  if (position < 0 || !list[position].color) return;
  option->icon = dotIcon(*list[position].color);
  option->decorationSize = QSize(12, 12);
  option->features |= QStyleOptionViewItem::HasDecoration;
}

}  // namespace kit

#include "moc_ColorDotChoiceDelegate.cpp"
