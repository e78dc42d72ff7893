// The README's spine walk-through on the demo study, step by step: a viewer of the sagittal
// series of "SPINE^DEMO", "Labels" from the Plugins menu, then with the length tool it chose a
// line dragged down the middle of the vertebral bodies from the T12-L1 disc (the second from the
// top; the first is T11-T12) to the bottom one (L5-S1, just above the sacrum). Every level name
// is then read back where the user sees it and checked against the picture itself: each plane
// mark on its disc, each level label on its vertebra, each axial slice named after the disc or
// vertebra it passes through.

#include "SpineWindowTestSupport.h"

namespace {

using spinetest::SpineTest;
using vertalign::VertalignFilter;

// A disc as the picture shows it: the bright nucleus along one image column, in pixel
// coordinates (its rows cover [top, bottom)).
struct Disc {
  double top = 0, bottom = 0;
  double middle() const { return (top + bottom) / 2; }
  bool holds(double y) const { return y >= top && y <= bottom; }
};

// The discs met going down `column` of `pix`, top first: runs of nucleus-bright pixels (the
// vertebral bodies and the sacrum are far darker on this T2 series).
QList<Disc> discsDownColumn(const DCMPix& pix, int column) {
  constexpr float kNucleus = 650;
  QList<Disc> discs;
  bool inside = false;
  for (int row = 0; row < pix.height(); ++row) {
    const bool bright = pix.getPixelValue(column, row) >= kNucleus;
    if (bright && !inside) discs.append({double(row), double(row)});
    if (bright) discs.last().bottom = row + 1;
    inside = bright;
  }
  return discs;
}

// The middle of the bright nucleus across row `row`, around `column`.
double nucleusMiddle(const DCMPix& pix, int row, int column) {
  constexpr float kNucleus = 650;
  int left = column, right = column;
  while (left > 0 && pix.getPixelValue(left - 1, row) >= kNucleus) --left;
  while (right + 1 < pix.width() && pix.getPixelValue(right + 1, row) >= kNucleus) ++right;
  return (left + right + 1) / 2.0;
}

class WalkthroughTest : public SpineTest {};

TEST_F(WalkthroughTest, TheReadmeDragNamesEachLumbarLevelOnItsOwnVertebra) {
  ViewerController* sagittal = open(QStringLiteral("T2 TSE SAG"));
  ASSERT_TRUE(sagittal);
  DCMView* view = sagittal->imageView();
  view->setIndex(int(sagittal->pixList().size()) / 2);  // the middle slice, through the spine
  const DCMPix& pix = *view->curDCM();

  // What the user sees: seven discs, T11-T12 down to L5-S1, the sacrum below the last.
  const int spineColumn = pix.width() * 5 / 8;  // the bodies lie behind the image's middle
  const QList<Disc> discs = discsDownColumn(pix, spineColumn);
  ASSERT_EQ(discs.size(), 7);
  const Disc& start = discs[1];  // T12-L1, the disc the README names
  const Disc& end = discs.last();
  const QPointF from(nucleusMiddle(pix, int(start.middle()), spineColumn), start.middle());
  const QPointF to(nucleusMiddle(pix, int(end.middle()), spineColumn), end.middle());

  // "Labels", as the host's Plugins menu runs it: the panel, the length tool.
  EXPECT_EQ(choose(sagittal), 0);
  ASSERT_TRUE(filter->windowController());
  ASSERT_EQ(view->currentTool(), tLength);
  drawLine(view, from, to);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // The disc planes, named from T12-L1 down, each marked on its own disc.
  const QStringList discNames = {"T12-L1", "L1-L2", "L2-L3", "L3-L4", "L4-L5", "L5-S1"};
  const auto& planes = filter->intervertebralPlanes();
  ASSERT_TRUE(planes);
  ASSERT_EQ(planes->size(), discNames.size());
  const QList<ROI*> marks = tagged(sagittal, VertalignFilter::kPlaneTag);
  ASSERT_EQ(marks.size(), discNames.size());
  for (int i = 0; i < discNames.size(); ++i) {
    EXPECT_EQ((*planes)[i].name, discNames[i]);
    ASSERT_EQ(marks[i]->points().size(), 2);
    const double y = (marks[i]->points()[0].y() + marks[i]->points()[1].y()) / 2;
    EXPECT_TRUE(discs[i + 1].holds(y)) << discNames[i].toStdString() << " marked at row " << y;
  }

  // The level labels, L1 to L5, each level with its vertebral body between its two discs.
  const QStringList vertebrae = {"L1", "L2", "L3", "L4", "L5"};
  const QList<ROI*> labels = tagged(sagittal, VertalignFilter::kLabelTag);
  ASSERT_EQ(names(labels), vertebrae);
  for (int i = 0; i < vertebrae.size(); ++i) {
    const double y = labels[i]->points().value(0).y();
    EXPECT_TRUE(y > discs[i + 1].bottom && y < discs[i + 2].top)
        << vertebrae[i].toStdString() << " at row " << y << ", its body from row "
        << discs[i + 1].bottom << " to " << discs[i + 2].top;
  }

  // An axial viewer opened afterwards names each slice between T12-L1 and L5-S1 after what it
  // passes through in the sagittal picture.
  ViewerController* axial = open(QStringLiteral("T2 TSE AX"));
  ASSERT_TRUE(axial);
  int named = 0;
  for (int k = 0; k < axial->pixList().size(); ++k) {
    const DCMPix& slice = *axial->pixList()[k];
    float centre[3], inSagittal[3];
    slice.convertPixX(slice.width() / 2.0f, slice.height() / 2.0f, centre);
    pix.convertDICOMCoords(centre, inSagittal);
    const double row = inSagittal[1] / pix.pixelSpacingY();
    if (row < start.top || row > end.bottom) continue;
    QString expected;
    for (int i = 1; i < discs.size() && expected.isEmpty(); ++i) {
      if (discs[i].holds(row))
        expected = discNames[i - 1];
      else if (i + 1 < discs.size() && row > discs[i].bottom && row < discs[i + 1].top)
        expected = vertebrae[i - 1];
    }
    const QList<ROI*> label = tagged(axial, VertalignFilter::kAxialLabelTag, k);
    EXPECT_EQ(label.isEmpty() ? QString() : label[0]->name(), expected) << "axial slice " << k;
    ++named;
  }
  EXPECT_EQ(named, 11);  // six discs and the five bodies between them
}

}  // namespace
