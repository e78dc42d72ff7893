// The colour-dot choice delegate: the dot's picture, the pop-up it edits with (its list never
// narrower than its texts), and the cell's dot.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include "ColorDotChoiceDelegate.h"

namespace {

using kit::ColorDotChoiceDelegate;

const n2::Color kGreen = n2::Color::rgba(0.576, 0.733, 0.141);
const n2::Color kViolet = n2::Color::rgba(0.6, 0, 1);

// Three choices: two with a colour and the last without, so the last has no dot.
ColorDotChoiceDelegate::Choices threeChoices() {
  return [] {
    return QList<ColorDotChoiceDelegate::Choice>{{QStringLiteral("Benign"), kGreen},
                                                 {QStringLiteral("Undetermined"), kViolet},
                                                 {QStringLiteral("Other"), std::nullopt}};
  };
}

// Exposes the cell's style option.
class Probe : public ColorDotChoiceDelegate {
 public:
  using ColorDotChoiceDelegate::ColorDotChoiceDelegate;
  // Fills a style option through the protected initStyleOption, as the view does before painting.
  QStyleOptionViewItem optionFor(const QModelIndex& index) const {
    QStyleOptionViewItem option;
    initStyleOption(&option, index);
    return option;
  }
};

TEST(ColorDotChoiceDelegate, TheDotIsFilledWithTheColourAndRingedWithItsLighterBlend) {
  const QImage dot = ColorDotChoiceDelegate::dotImage(kGreen);
  ASSERT_EQ(dot.size(), QSize(12, 12));
  // The centre lies well inside the circle, so the fill colour shows there unblended.
  EXPECT_EQ(dot.pixelColor(6, 6).rgb(), kGreen.toQColor().rgb());
  const QColor ring = kGreen.blended(0.2, n2::Color::white(1)).toQColor();
  const QColor edge = dot.pixelColor(6, 1);  // on the stroke, fully covered
  // Antialiasing may shift each channel slightly, hence the tolerance of 2.
  EXPECT_NEAR(edge.red(), ring.red(), 2);
  EXPECT_NEAR(edge.green(), ring.green(), 2);
  EXPECT_NEAR(edge.blue(), ring.blue(), 2);
  // The corner lies outside the circle and stays transparent.
  EXPECT_EQ(dot.pixelColor(0, 0).alpha(), 0);
  // At twice the density the picture holds twice as many pixels a side.
  EXPECT_EQ(ColorDotChoiceDelegate::dotImage(kGreen, 2).size(), QSize(24, 24));
}

TEST(ColorDotChoiceDelegate, ThePopUpListsTheChoicesAndHandsThePickBack) {
  QStandardItemModel model(1, 1);
  // Position 1 is "Undetermined".
  model.setData(model.index(0, 0), 1, Qt::EditRole);
  ColorDotChoiceDelegate delegate(threeChoices());
  QWidget parent;
  std::unique_ptr<QWidget> editor(
      delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 0)));
  auto* popUp = qobject_cast<QComboBox*>(editor.get());
  ASSERT_NE(popUp, nullptr);
  ASSERT_EQ(popUp->count(), 3);
  EXPECT_EQ(popUp->itemText(1), "Undetermined");
  EXPECT_FALSE(popUp->itemIcon(0).isNull());
  EXPECT_TRUE(popUp->itemIcon(2).isNull());  // no colour, no dot

  delegate.setEditorData(popUp, model.index(0, 0));
  EXPECT_EQ(popUp->currentIndex(), 1);
  // -1 stands for no choice, so the box shows nothing selected.
  model.setData(model.index(0, 0), -1, Qt::EditRole);
  delegate.setEditorData(popUp, model.index(0, 0));
  EXPECT_EQ(popUp->currentIndex(), -1);  // none chosen yet

  QSignalSpy committed(&delegate, &QAbstractItemDelegate::commitData);
  QSignalSpy closed(&delegate, &QAbstractItemDelegate::closeEditor);
  popUp->setCurrentIndex(2);
  // Emitting activated stands for the pick; the delegate answers with one commitData and one
  // closeEditor.
  emit popUp->activated(2);
  EXPECT_EQ(committed.count(), 1);
  EXPECT_EQ(closed.count(), 1);
  delegate.setModelData(popUp, &model, model.index(0, 0));
  // The written value is the position, not the text.
  EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole).toInt(), 2);
}

TEST(ColorDotChoiceDelegate, ThePopUpListShowsWholeTextsInANarrowCell) {
  const QString longest = QStringLiteral("Certainly Malignant, beyond any reasonable doubt");
  // The long text is the second choice and has a dot, so its width counts the icon as well.
  ColorDotChoiceDelegate delegate([longest] {
    return QList<ColorDotChoiceDelegate::Choice>{{QStringLiteral("Benign"), kGreen},
                                                 {longest, kViolet}};
  });
  QStandardItemModel model(1, 1);
  QWidget parent;
  std::unique_ptr<QWidget> editor(
      delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 0)));
  auto* popUp = qobject_cast<QComboBox*>(editor.get());
  ASSERT_NE(popUp, nullptr);
  // A 60-pixel editor, far narrower than the longest text.
  popUp->resize(60, popUp->sizeHint().height());  // a narrow cell
  // The list takes the width of its longest text with its dot, and cuts nothing.
  const int text = popUp->view()->fontMetrics().horizontalAdvance(longest);
  // 12 stands for the dot; the least width the delegate sets also counts the item's margins, the
  // frame and a scroll bar.
  EXPECT_GE(popUp->view()->minimumWidth(), text + 12);
  EXPECT_EQ(popUp->view()->textElideMode(), Qt::ElideNone);
}

TEST(ColorDotChoiceDelegate, TheCellShowsTheDotOfItsChoiceOnly) {
  QStandardItemModel model(4, 1);
  const int values[] = {0, -1, 2, 7};  // coloured, none, uncoloured, outside the list
  for (int row = 0; row < 4; ++row) model.setData(model.index(row, 0), values[row], Qt::EditRole);
  Probe delegate(threeChoices());
  // Only row 0 chose a coloured item: rows 1 and 3 choose nothing in the list and row 2 an item
  // without colour, so none of them gets an icon.
  EXPECT_FALSE(delegate.optionFor(model.index(0, 0)).icon.isNull());
  for (int row = 1; row < 4; ++row)
    EXPECT_TRUE(delegate.optionFor(model.index(row, 0)).icon.isNull()) << row;
}

}  // namespace

// Widgets need a QApplication before any test makes one, so it is made before the tests run and
// lives until they end.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
