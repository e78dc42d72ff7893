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

#include "kit/SavedState.h"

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

  // The stored form: storedForm(), with the values a restore could not read written back as
  // they were stored, as long as their field still shows what it was read as (unreadValues).
  QVariantMap dictionaryRepresentation() const;
  // The stored form of the fields alone: "segmentName" (the segment's name, "" without one) and
  // "representationFrame" (the marker's frame as "{{x, y}, {width, height}}"); subclasses add
  // theirs.
  virtual QVariantMap storedForm() const;

  // What the restore of this indicator could not read (and the keys it carried): the stored
  // indicator reader fills it and settles it once the indicator is read.
  const kit::UnreadValues& unreadValues() const { return m_unread; }
  void keepUnread(const QString& key, const QVariant& stored, const QString& why) {
    m_unread.notRead(key, stored, why);
  }
  void carryUnknown(const QString& key, const QVariant& stored) { m_unread.carry(key, stored); }
  void settleUnreadValues() { m_unread.settle(storedForm()); }

  // Puts an unplaced marker (the zero frame) in the middle of its segment, as the diagram does
  // when it draws one; false when there is nothing to do (no segment, or placed).
  bool placeOnSegmentIfUnplaced();

  // A debugging aid: the class, the stored form and the number.
  QString description() const;

 signals:
  void valueChanged(const QString& key);

 private:
  int m_index = -1;
  QPointer<CASRSegment> m_segment;
  std::unique_ptr<CASRIndicatorRepresentation> m_representation;
  kit::UnreadValues m_unread;
};

}  // namespace casr
