/*
 * Records a marker's drawings and answers view and counterpart queries through its guarded lesion
 * pointer. A marker knows its view only by comparing itself with the lesion's two marker pointers,
 * so each query returns a neutral value once the lesion is gone or after the marker has been
 * replaced.
 */
#include "BSRLesionRepresentation.h"

#include "BSRLesion.h"
#include "BSRSegment.h"

namespace bsr {

BSRLesionRepresentation::BSRLesionRepresentation(BSRLesion* lesion) : m_lesion(lesion) {}

void BSRLesionRepresentation::setDrawnRect(const QRectF& rect) {
  m_frame = rect;
  // Each drawing replaces the contour completely, so hit tests use only the oval of the last
  // drawing.
  QPainterPath oval;
  oval.addEllipse(rect);
  m_contourPath = oval;
}

bool BSRLesionRepresentation::isObliqueRepresentation() const {
  const BSRLesion* lesion = m_lesion.data();
  // Pointer identity: false when the lesion is destroyed or when this marker has been swapped out
  // by setObliqueRepresentation.
  return lesion && lesion->obliqueRepresentation().get() == this;
}

bool BSRLesionRepresentation::isCraniocaudalRepresentation() const {
  const BSRLesion* lesion = m_lesion.data();
  return lesion && lesion->craniocaudalRepresentation().get() == this;
}

quint64 BSRLesionRepresentation::counterpartSide() const {
  const BSRSegment* other = nullptr;
  // The oblique marker reads the craniocaudal segment and the other way round. m_lesion is
  // dereferenced only after an is...Representation check has confirmed it is not null.
  if (isObliqueRepresentation()) other = m_lesion->craniocaudalSegment();
  if (isCraniocaudalRepresentation()) other = m_lesion->obliqueSegment();
  return other ? other->side() : 0;
}

quint64 BSRLesionRepresentation::counterpartAnteroposterior() const {
  const BSRSegment* other = nullptr;
  if (isObliqueRepresentation()) other = m_lesion->craniocaudalSegment();
  if (isCraniocaudalRepresentation()) other = m_lesion->obliqueSegment();
  return other ? other->anteroposterior() : 0;
}

QPointF BSRLesionRepresentation::nipplePoint() const {
  const BSRSegment* own = nullptr;
  if (isObliqueRepresentation()) own = m_lesion->obliqueSegment();
  if (isCraniocaudalRepresentation()) own = m_lesion->craniocaudalSegment();
  return own ? own->nipplePoint() : QPointF();
}

bool BSRLesionRepresentation::containsPoint(const QPointF& point,
                                            const QTransform& transform) const {
  // A marker that was never drawn has no contour and is never hit.
  if (!m_contourPath) return false;
  // Maps the contour into the point's coordinates rather than mapping the point back, so no
  // inverse transform is needed.
  return transform.map(*m_contourPath).contains(point);
}

}  // namespace bsr
