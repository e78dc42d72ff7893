#pragma once
// A finding on the coronary diagram: a lesion or a stent (the subclasses), with its 1-based
// number in its list, the segment it lies on and the marker that draws it.
//
// Ownership: the indicator owns its marker; the marker refers back without owning it. The
// segment belongs to the diagram view; the indicator only refers to it (a destroyed segment
// reads as none). A listed indicator belongs to its list; a button's prototype to its button.
//
// Change signalling: every setter that changes a value announces its key through
// valueChanged(key) ("index", "segment", and the subclasses' keys); the lists relay it so that
// the diagram redraws. Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <memory>

namespace casr {

class CASRIndicatorRepresentation;
class CASRSegment;

class CASRIndicator : public QObject {
  Q_OBJECT
 public:
  // A base indicator: number -1, no segment, a marker of the base class.
  explicit CASRIndicator(QObject* parent = nullptr);
  // Drops the marker first, then the segment.
  ~CASRIndicator() override;

  static std::unique_ptr<CASRIndicator> indicator();

  // The 1-based number in its list; -1 until a list numbers it.
  int index() const { return m_index; }
  void setIndex(int index);

  // The segment it lies on, or nullptr.
  CASRSegment* segment() const;
  // Stores the segment (or none), then puts the marker back to its default position (the zero
  // frame), whatever it was: a caller that wants the marker elsewhere sets its frame afterwards.
  void setSegment(CASRSegment* segment);

  CASRIndicatorRepresentation* representation() const { return m_representation.get(); }
  // Replaces the marker (the diagram does when it creates an indicator under the mouse).
  void setRepresentation(std::unique_ptr<CASRIndicatorRepresentation> representation);

  // The label of the marker and of the diagram's buttons; "" for the base class.
  virtual QString name() const;

  // The stored form: "segmentName" (the segment's name, "" without one) and
  // "representationFrame" (the marker's frame as "{{x, y}, {width, height}}").
  virtual QVariantMap dictionaryRepresentation() const;

  // A debugging aid: the class, the stored form and the number.
  QString description() const;

 signals:
  void valueChanged(const QString& key);

 private:
  int m_index = -1;
  QPointer<CASRSegment> m_segment;
  std::unique_ptr<CASRIndicatorRepresentation> m_representation;
};

}  // namespace casr
