#pragma once
// The geometry of a finding image view, without the widget: how a captured picture is fitted,
// panned and zoomed, which part of it the report takes, and where the orientation labels sit.
//
// Coordinates are y-up (origin at the bottom left of the view), as the stored transforms were
// made: a picture point (u, v), also y-up, is shown at (translateX + scale·u, translateY +
// scale·v). The widget flips once, at paint and mouse time.
//
//   fit        scale = max(W / w, H / h), so the picture covers the view; centred.
//   pan        left drag: the picture follows the mouse one to one.
//   zoom       right drag: the larger of dx / w and dy / h (ties: dy / h) is added to the scale;
//              the picture point under the start of the drag stays under it.
//   floor      every scale that is set is raised to 0.01 when at or below it (or not a number).
//   crop       the visible part at the picture's own resolution, reduced so that no side
//              exceeds 1000 pixels.
//   labels     left, right, top and bottom texts at the middle of their edges; the top and
//              bottom ones are kept inside the view's height.
//
// Values are single precision, as the saved state keeps them. Value type; any thread.

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QTransform>
#include <QVariantMap>
#include <array>
#include <optional>

namespace tavi {

class TAVIImageTransform {
 public:
  static constexpr float kMinimumScale = 0.01f;
  static constexpr int kMaximumCropSide = 1000;

  float translateX() const { return m_translateX; }
  float translateY() const { return m_translateY; }
  float scale() const { return m_scale; }
  void setTranslateX(float x) { m_translateX = x; }
  void setTranslateY(float y) { m_translateY = y; }
  void setScale(float scale);

  // Translation (0, 0), scale 1.
  void initialize();
  // Raises a scale at or below 0.01 (compared in double precision), or one that is not a
  // number, to 0.01.
  void validateScale();

  // Fits a picture of `imageSize` into a view of `viewSize` (covering it, centred); an empty
  // picture size gives the identity transform. Remembers the picture size for zooming.
  void fit(const QSizeF& imageSize, const QSizeF& viewSize);
  QSizeF imageSize() const { return m_imageSize; }

  // Left drag, view points (y-up).
  void beginPan(const QPointF& point);
  void panTo(const QPointF& point);
  // Right drag. Without a picture there is nothing to zoom: the drag is ignored (false).
  bool beginZoom(const QPointF& point);
  void zoomTo(const QPointF& point);

  // The transform dictionary: "transformTranslateX", "transformTranslateY", "transformScale",
  // each the float widened to a double.
  QVariantMap dictionary() const;
  // Takes each of the three entries that is a finite number a float can hold; other entries
  // and absent keys leave their value. Then the floor.
  void setFromDictionary(const QVariantMap& dictionary);

  // Picture (y-up) to view (y-up).
  QTransform pictureToView() const;

  // The report's crop of a view of `viewSize`: the output size, and the transform that draws
  // the picture into it (y-up), the view's transform scaled by the export factor.
  struct Crop {
    QSize size;
    float factor = 1;
    float scale = 1, translateX = 0, translateY = 0;
  };
  Crop crop(const QSizeF& viewSize) const;

  // Where an orientation label of `textSize` goes (y-up): left-aligned on `point`,
  // right-aligned, or centred and kept inside `viewHeight`.
  enum class LabelAlignment { Left, Right, Center };
  static QRectF labelRect(const QSizeF& textSize, const QPointF& point, LabelAlignment alignment,
                          double viewHeight);
  // The four labels' rectangles (left, right, top, bottom) in a view of `viewSize`.
  static std::array<QRectF, 4> labelRects(const std::array<QSizeF, 4>& textSizes,
                                          const QSizeF& viewSize);

 private:
  float m_translateX = 0, m_translateY = 0, m_scale = 1;
  QSizeF m_imageSize;
  QPointF m_leftStartPoint, m_rightStartPoint;
  float m_initialTranslateX = 0, m_initialTranslateY = 0, m_initialScale = 1;
};

}  // namespace tavi
