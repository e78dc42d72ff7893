// A lesion's marker without drawing: its placement state, the view it belongs to and the
// answers about the lesion's other view, its hit test, and a marker that outlives its lesion.

#include <gtest/gtest.h>

#include <memory>

#include "BSRButton.h"
#include "BSRLesion.h"
#include "BSRLesionRepresentation.h"
#include "BSRSegment.h"
#include "BreastTestSupport.h"

using namespace bsr;
using P = QPointF;

namespace {

// Fixture building segments that the tests own and hand to lesions as raw pointers.
class BSRMarkerTest : public test::BreastTest {
 protected:
  // Builds a free-standing segment with its view, side, anteroposterior band and nipple point; it
  // must outlive every lesion that points at it.
  static std::unique_ptr<BSRSegment> segment(quint64 view, quint64 side, quint64 band, P nipple) {
    auto s = std::make_unique<BSRSegment>();
    s->setView(view);
    s->setSide(side);
    s->setAnteroposterior(band);
    s->setNipplePoint(nipple);
    return s;
  }
};

// A marker with no lesion: a null rect, a zero width or a negative height all count as the default
// position and as invalid, while a 20 by 20 frame is valid and invalidate() puts back a null
// QRectF.
TEST_F(BSRMarkerTest, EmptyFramesAreUnplaced) {
  BSRLesionRepresentation marker(nullptr);
  for (const QRectF& frame : {QRectF(), QRectF(5, 5, 0, 20), QRectF(5, 5, 20, -1)}) {
    marker.setFrame(frame);
    EXPECT_TRUE(marker.isAtDefaultPosition());
    EXPECT_FALSE(marker.isValid());
  }
  marker.setFrame({5, 5, 20, 20});
  EXPECT_TRUE(marker.isValid());
  marker.invalidate();
  EXPECT_EQ(marker.frame(), QRectF());
}

// Each marker answers from the lesion's segments: its nipple comes from its own view's segment,
// and its counterpart side and band come from the other view's segment, with 0 and a null point
// when that segment is missing.
TEST_F(BSRMarkerTest, CounterpartAndNippleComeFromTheLesionsSegments) {
  const auto rightOblique = segment(1, 2, 3, {5, 111});
  const auto leftCraniocaudal = segment(2, 1, 1, {733, 165});
  auto lesion = BSRLesion::lesionWithType(0);
  // These references are to the lesion's own two markers, which live as long as the lesion, so
  // they show the segments set after them.
  const BSRLesionRepresentation& oblique = *lesion->obliqueRepresentation();
  const BSRLesionRepresentation& craniocaudal = *lesion->craniocaudalRepresentation();
  EXPECT_TRUE(oblique.isObliqueRepresentation());
  EXPECT_FALSE(oblique.isCraniocaudalRepresentation());
  EXPECT_TRUE(craniocaudal.isCraniocaudalRepresentation());

  // Only the oblique segment: the oblique marker has its nipple but no counterpart.
  lesion->setObliqueSegment(rightOblique.get());
  // The craniocaudal segment is still unset, so the oblique marker has no counterpart, while the
  // craniocaudal marker already reports side 2 and band 3 from the oblique segment.
  EXPECT_EQ(oblique.counterpartSide(), 0u);
  EXPECT_EQ(oblique.counterpartAnteroposterior(), 0u);
  EXPECT_EQ(oblique.nipplePoint(), P(5, 111));
  EXPECT_EQ(craniocaudal.counterpartSide(), 2u);
  EXPECT_EQ(craniocaudal.counterpartAnteroposterior(), 3u);
  EXPECT_EQ(craniocaudal.nipplePoint(), P());

  // Adding the left craniocaudal segment (side 1, band 1) gives the oblique marker its counterpart
  // 1 and 1 and the craniocaudal marker its nipple.
  lesion->setCraniocaudalSegment(leftCraniocaudal.get());
  EXPECT_EQ(oblique.counterpartSide(), 1u);
  EXPECT_EQ(oblique.counterpartAnteroposterior(), 1u);
  EXPECT_EQ(craniocaudal.nipplePoint(), P(733, 165));

  // A third marker of the lesion (a button's face) belongs to neither view.
  BSRLesionRepresentation face(lesion.get());
  // Being built with the lesion is not enough: only the lesion's own two markers answer for a
  // view, so this one gives false, zeros and a null point.
  EXPECT_FALSE(face.isObliqueRepresentation() || face.isCraniocaudalRepresentation());
  EXPECT_EQ(face.counterpartSide(), 0u);
  EXPECT_EQ(face.counterpartAnteroposterior(), 0u);
  EXPECT_EQ(face.nipplePoint(), P());
}

// A hit is tested against the oval of the rectangle last drawn, not against the frame; the point
// is in view coordinates and the transform maps design to view.
TEST_F(BSRMarkerTest, HitOnlyInsideTheOvalOfTheLastDrawing) {
  auto lesion = BSRLesion::lesionWithType(0);
  BSRLesionRepresentation& marker = *lesion->obliqueRepresentation();
  marker.setFrame({100, 100, 20, 20});
  EXPECT_FALSE(marker.containsPoint({110, 110}, QTransform()));  // placed, never drawn
  marker.setDrawnRect({100, 100, 20, 20});
  QTransform designToView;
  designToView.translate(10, 300);
  designToView.scale(2, 2);
  EXPECT_TRUE(marker.containsPoint({110, 110}, QTransform()));
  // Under translate(10, 300) then scale(2, 2), design point (110, 110) maps to view (230, 520),
  // which falls at the oval's centre.
  EXPECT_TRUE(marker.containsPoint(designToView.map(P(110, 110)), designToView));
  // View point (110, 110) maps back to design (50, -95), far outside the oval.
  EXPECT_FALSE(marker.containsPoint({110, 110}, designToView));
  // (101, 101) is about 12.7 from the centre (110, 110), beyond the radius of 10.
  EXPECT_FALSE(marker.containsPoint({101, 101}, QTransform()));  // inside the frame's corner
  // (121, 110) is 11 from the centre, just past the oval's right edge.
  EXPECT_FALSE(marker.containsPoint({121, 110}, QTransform()));  // where the badge sits
}

// The marker is held through a shared pointer that outlives the lesion; afterwards it reports no
// lesion, no view, counterpart 0 and a null nipple point.
TEST_F(BSRMarkerTest, AMarkerKeptAfterItsLesionAnswersAsNobodys) {
  std::shared_ptr<BSRLesionRepresentation> kept;
  const auto s = segment(1, 2, 1, {5, 111});
  {
    auto lesion = BSRLesion::lesionWithType(0);
    lesion->setCraniocaudalSegment(s.get());
    // The copy of the shared pointer is what keeps the marker alive past the end of this block.
    kept = lesion->obliqueRepresentation();
  }
  EXPECT_EQ(kept->lesion(), nullptr);
  EXPECT_FALSE(kept->isObliqueRepresentation());
  EXPECT_EQ(kept->counterpartSide(), 0u);
  EXPECT_EQ(kept->nipplePoint(), P());
}

// Both overloads of containsPoint refuse a hidden or a disabled button, and clearing only the
// hidden flag is not enough while the button is disabled.
TEST_F(BSRMarkerTest, HiddenOrDisabledButtonsAreNeverHit) {
  BSRCharacterizationButton button(0);
  button.setFrame({0, 0, 10, 10});
  const QTransform identity;
  EXPECT_TRUE(button.containsPoint({5, 5}));
  EXPECT_TRUE(button.containsPoint({5, 5}, identity));
  button.setHidden(true);
  EXPECT_FALSE(button.containsPoint({5, 5}));
  EXPECT_FALSE(button.containsPoint({5, 5}, identity));
  button.setHidden(false);
  button.setEnabled(false);
  EXPECT_FALSE(button.containsPoint({5, 5}));
  EXPECT_FALSE(button.containsPoint({5, 5}, identity));
  // The base button has no contour at all.
  BSRButton base;
  EXPECT_FALSE(base.containsPoint({0, 0}));
  EXPECT_EQ(base.name(), "");
  EXPECT_EQ(base.frame(), QRectF());
}

// The button takes the prototype, resets its characterization to -1 and is named after type 6; its
// face marker points at the prototype but is a separate object from the prototype's oblique
// marker.
TEST_F(BSRMarkerTest, LesionButtonKeepsItsPrototypeGreyAndItsOwnMarker) {
  auto prototype = BSRLesion::lesionWithType(6);
  prototype->setCharacterization(2);
  BSRLesion* first = prototype.get();
  BSRLesionButton button(std::move(prototype));
  EXPECT_EQ(button.lesionPrototype(), first);
  EXPECT_EQ(button.lesionType(), 6);
  EXPECT_EQ(first->characterization(), -1);
  EXPECT_EQ(button.name(), "Asymmetrical Density");
  const auto face = button.lesionRepresentation();
  EXPECT_EQ(face->lesion(), first);
  EXPECT_NE(face, first->obliqueRepresentation());
  // The same lesion again changes nothing; another one brings a new face.
  button.setLesionPrototype(std::unique_ptr<BSRLesion>(first));
  EXPECT_EQ(button.lesionRepresentation(), face);
  button.setLesionPrototype(BSRLesion::lesionWithType(8));
  EXPECT_NE(button.lesionRepresentation(), face);
  EXPECT_EQ(button.lesionType(), 8);
}

}  // namespace
