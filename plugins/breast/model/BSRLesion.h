#pragma once
// One lesion of the BI-RADS report: its number in the list, its type (nine mammographic
// findings) and characterization (five grades, each with its colour), its size and distance to
// the nipple in the unit that was current when it was made, a free comment, and its place in
// each of the two views of the diagram: a segment and a marker per view.
//
// Units: `size` and `nippleDistance` are in `units` ("mm" or "cm"), 0 when not given.
//
// Change signalling: every setter announces its key through valueChanged(key) when the value
// changes (a table model follows it).
//
// Ownership: the lesion list owns listed lesions. The diagram owns the segments, which a lesion
// only refers to (guarded: a destroyed segment reads as none). A lesion owns its two markers; the
// diagram may share one while it drags it. Main thread only.

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "BSRLesionRepresentation.h"
#include "BSRSegment.h"
#include "foundation/Color.h"
#include "kit/ArrangedList.h"
#include "kit/LengthFormatter.h"
#include "kit/SavedState.h"

namespace bsr {

class BSRLesion : public QObject, public kit::ListItem {
  Q_OBJECT
 public:
  static constexpr int kTypeCount = 9;
  static constexpr int kCharacterizationCount = 5;

  // A new lesion: no number, no type, no characterization, no sizes, units of the moment,
  // an empty comment, no segments and two unplaced markers.
  explicit BSRLesion(QObject* parent = nullptr);
  ~BSRLesion() override;

  // A new lesion of that type, not numbered.
  static std::unique_ptr<BSRLesion> lesionWithType(qint64 type);

  // "mm" when the host's user default "ROIPreferMM" reads as true, else "cm" (also when
  // absent). Read at every call.
  static QString defaultUnits();
  // The formatter of every length the plug-in shows, prints or exports (table, CSV, report,
  // diagram labels), in `units` and the report language's decimal style: the fraction digits
  // the kept value needs (kit::LengthFormatter). Safe on the diagram's painting threads.
  static kit::LengthFormatter lengthFormatter(const QString& units);

  // --- Tables ---------------------------------------------------------------------------------
  // The colour of characterization 0..4; the grey of defaultColorForCharacterization otherwise.
  static n2::Color colorForCharacterization(qint64 characterization);
  static n2::Color defaultColorForCharacterization();
  // The texts of the tables in the report language (looked up at every call); "" for a value
  // outside the table (-1, not set, included).
  static QString stringForType(qint64 type);
  static QString stringForCharacterization(qint64 characterization);
  // The untranslated texts (the keys of the string tables); "" outside the table.
  static QString typeKey(qint64 type);
  static QString characterizationKey(qint64 characterization);
  // Position i holds the text of value i: 9 types, 5 characterizations. Built anew each call.
  static QStringList stringsForAllTypes();
  static QStringList stringsForAllCharacterizations();

  // --- Fields ---------------------------------------------------------------------------------
  // 1-based number in the list; 0 until the list numbers the lesion (numbers are 1..n, so a
  // lesion shows a number exactly when it has one above 0).
  quint64 index() const override { return m_index; }
  void setIndex(quint64 index) override;
  bool isNumbered() const { return m_index > 0; }
  qint64 type() const { return m_type; }
  void setType(qint64 type);
  float size() const { return m_size; }
  void setSize(float size);
  float nippleDistance() const { return m_nippleDistance; }
  void setNippleDistance(float distance);
  QString units() const { return m_units; }
  void setUnits(const QString& units);
  qint64 characterization() const { return m_characterization; }
  void setCharacterization(qint64 characterization);
  QString comment() const { return m_comment; }
  void setComment(const QString& comment);

  QString typeString() const { return stringForType(m_type); }
  QString characterizationString() const { return stringForCharacterization(m_characterization); }

  // --- Segments and markers -------------------------------------------------------------------
  BSRSegment* obliqueSegment() const { return m_obliqueSegment.data(); }
  BSRSegment* craniocaudalSegment() const { return m_craniocaudalSegment.data(); }
  // Stores the segment (or none), then puts that view's marker back to its default position:
  // whoever places a marker sets the segment first and the frame after it.
  void setObliqueSegment(BSRSegment* segment);
  void setCraniocaudalSegment(BSRSegment* segment);

  const std::shared_ptr<BSRLesionRepresentation>& obliqueRepresentation() const {
    return m_obliqueRepresentation;
  }
  const std::shared_ptr<BSRLesionRepresentation>& craniocaudalRepresentation() const {
    return m_craniocaudalRepresentation;
  }
  // Replaces a view's marker (the diagram completes a lesion with the marker it dragged in). A
  // null marker is refused: a lesion always has both.
  void setObliqueRepresentation(std::shared_ptr<BSRLesionRepresentation> representation);
  void setCraniocaudalRepresentation(std::shared_ptr<BSRLesionRepresentation> representation);
  // Where the diagram draws an unplaced marker of `segment`: centred on the segment's bounds,
  // of the markers' size (a drawing records it as the marker's frame).
  static QRectF defaultMarkerFrame(const BSRSegment& segment);
  // Gives each unplaced marker that has a segment its default frame, as a drawing would; false
  // when there was nothing to do.
  bool placeMarkersIfUnplaced();

  // --- Generic key-value access (the table's bindings) ----------------------------------------
  // The value the table sorts on for `key`: value(key).
  QVariant sortValue(const QString& key) const override { return value(key); }
  // The list's selection: the diagram marks the selected lesion's markers itself.
  void setSelected(bool) override {}

  // Reads "index", "type", "size", "nippleDistance", "units", "characterization", "comment",
  // "typeString", "characterizationString"; an invalid QVariant for another key.
  QVariant value(const QString& key) const;
  // Sets "type" and "characterization" (whole numbers), "size" and "nippleDistance" (finite
  // numbers), "units" and "comment" (texts). A null value goes to setNilValueForKey. Another
  // key, or a value the key cannot take, is logged and refused (false); nothing changes.
  bool setValue(const QString& key, const QVariant& value);
  // Emptying a number cell: "size" and "nippleDistance" become 0. Any other key is logged and
  // refused (false).
  bool setNilValueForKey(const QString& key);

  // --- Stored form ----------------------------------------------------------------------------
  // Exactly ten entries: "type", "characterization" (integers), "size", "nippleDistance"
  // (reals), "units", "comment" ("" for none), "obliqueSegmentName", "craniocaudalSegmentName"
  // (the segment's name or ""), "obliqueRepresentationFrame" and
  // "craniocaudalRepresentationFrame" (the marker's frame as "{{x, y}, {w, h}}", the zero
  // rectangle when unplaced). The number is not stored: the list renumbers on load. The values
  // a restore could not read are written back as they were stored, as long as their field still
  // shows what it was read as (unreadValues).
  QVariantMap dictionaryRepresentation() const;
  // The ten keys of the stored form.
  static const QStringList& storedKeys();
  // What the restore of this lesion could not read (and the keys it carried): the saved state's
  // reader fills it (keepUnread, carryUnknown) and settles it once the lesion is read.
  const kit::UnreadValues& unreadValues() const { return m_unread; }
  void keepUnread(const QString& key, const QVariant& stored, const QString& why) {
    m_unread.notRead(key, stored, why);
  }
  void carryUnknown(const QString& key, const QVariant& stored) { m_unread.carry(key, stored); }
  void settleUnreadValues();

 signals:
  void valueChanged(const QString& key);

 private:
  void announce(const char* key);

  quint64 m_index = 0;
  qint64 m_type = -1;
  float m_size = 0;
  float m_nippleDistance = 0;
  QString m_units;
  qint64 m_characterization = -1;
  QString m_comment;
  QPointer<BSRSegment> m_obliqueSegment;
  QPointer<BSRSegment> m_craniocaudalSegment;
  std::shared_ptr<BSRLesionRepresentation> m_obliqueRepresentation;
  std::shared_ptr<BSRLesionRepresentation> m_craniocaudalRepresentation;
  kit::UnreadValues m_unread;

  QVariantMap storedForm() const;
};

}  // namespace bsr
