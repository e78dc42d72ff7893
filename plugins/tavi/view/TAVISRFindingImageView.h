#pragma once
// The view of a captured TAVI picture on its finding page: the picture covers the view
// (TAVIImageTransform), the left button pans it, the right button zooms it, and the four
// orientation letters of the viewer it came from stand at the middle of the edges (Helvetica
// 14, white with a black shadow). A right click shows no menu. The report takes the framed part
// without the letters from croppedImage.
//
// Coordinates: the transform is y-up, as the saved state keeps it; the view flips once at paint
// time and for mouse positions, as the framework's diagram view does.
//
// Restoring a view: setImage (which fits), then setTransformFromDictionary, then
// setOrientationStrings. Setting the very picture that is shown (the same QImage data) keeps
// the user's framing; any other picture is fitted anew. The fit uses the view's size at that
// moment.
//
// Main thread only.

#include <QImage>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

#include "TAVIImageTransform.h"

class QPainter;

namespace tavi {

class TAVISRFindingImageView : public QWidget {
  Q_OBJECT
 public:
  explicit TAVISRFindingImageView(QWidget* parent = nullptr);
  ~TAVISRFindingImageView() override;

  QImage image() const { return m_image; }
  // A null image removes the picture and resets the transform. Repaints.
  void setImage(const QImage& image);

  // The letters left, right, top, bottom; any count but four shows none. Setting them does not
  // repaint by itself.
  const std::optional<QStringList>& orientationStrings() const { return m_orientationStrings; }
  void setOrientationStrings(const std::optional<QStringList>& strings) {
    m_orientationStrings = strings;
  }

  const TAVIImageTransform& transform() const { return m_transform; }
  QVariantMap transformParametersDictionary() const { return m_transform.dictionary(); }
  // Does not repaint by itself.
  void setTransformFromDictionary(const QVariantMap& dictionary) {
    m_transform.setFromDictionary(dictionary);
  }

  // What the view shows, without the letters, at the picture's resolution and at most 1000
  // pixels a side; white without a picture. The view is left as it was.
  QImage croppedImage() const;

  // The letters' font (Helvetica, 14 pixels).
  static QFont labelFont();

  // Draws the whole view, `viewSize` large, into `painter` (the widget's own y-down
  // coordinates): the background, the picture and, when asked, the letters.
  void drawView(QPainter& painter, const QSizeF& viewSize, bool withOrientation) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPointF viewPoint(const QPointF& widgetPoint) const;
  void drawPicture(QPainter& painter, const QSizeF& viewSize, float scale, float translateX,
                   float translateY) const;
  void drawOrientationStrings(QPainter& painter, const QSizeF& viewSize) const;

  QImage m_image;
  // m_image in a format that draws fast.
  QImage m_drawable;
  std::optional<QStringList> m_orientationStrings;
  TAVIImageTransform m_transform;
  Qt::MouseButton m_dragButton = Qt::NoButton;
};

}  // namespace tavi
