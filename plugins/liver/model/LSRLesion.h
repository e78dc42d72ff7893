#pragma once
// One lesion of the liver report: twelve imaging characteristics (each present or absent), a
// size, the size of its icon on the diagram, one of four diagnostic classes with a free comment,
// the Couinaud segment it lies in, its icon, and its number in the lesion list.
//
// Units. The size is stored in centimetres and read and written in the unit of the host's
// preference "ROIPreferMM" as it is at that moment (millimetres when on); only
// `sizeInCentimeters` gives the stored value whatever the preference.
//
// Texts. Diagnostic and characteristic names come from the report-language table (LSRBundle),
// looked up afresh at every call; keys are the English names.
//
// Change signalling. Every setter announces its key through valueChanged(key) when the value
// changes. The checked key-value entry `setValue` (the window's bound table and controls) then
// asks for the diagram to be redrawn through the icon (displayNeeded); plain setters do not.
//
// Stored form. `dictionaryRepresentation` gives the saved-state record (18 entries, the size in
// the unit in force); `setPropertiesFromDictionary` applies one. A record is outside input: a
// value of the wrong type reads as absent (logged), sizes must be finite numbers, the icon size
// is shown within 0..100, and the icon's centre is taken only from a strict "{x, y}" of finite
// numbers inside the diagram (1257 x 521), else the icon stays unplaced.
//
// As a kit::ListItem the lesion is numbered by its list, sorted by value(key) and marked
// selected on its icon. Ownership: the list owns listed lesions; a lesion owns its icon; the
// diagram owns the segments, which a lesion refers to through a guarded pointer (a destroyed
// segment reads as none). Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

#include "LSRLesionRepresentation.h"
#include "LSRSegment.h"
#include "foundation/Color.h"
#include "kit/ArrangedList.h"
#include "kit/LengthFormatter.h"
#include "kit/SavedState.h"

namespace lsr {

enum LSRDiagnostic : qint64 {
  LSRDiagnosticIndeterminate = 0,
  LSRDiagnosticBenign = 1,
  LSRDiagnosticProbablyMalignant = 2,
  LSRDiagnosticCertainlyMalignant = 3,
};

// The twelve characteristic flags, in field order.
enum LSRCharacteristic : int {
  LSRContrastEnhancement,
  LSRSpontaneouslyDense,
  LSRHypervascular,
  LSRHeterogenous,
  LSRWashOut,
  LSRCalcification,
  LSRCyst,
  LSRWellDelimited,
  LSRFat,
  LSRHighT2,
  LSRHighT1,
  LSRDWIRestriction,
  LSRCharacteristicCount
};

class LSRLesion : public QObject, public kit::ListItem {
  Q_OBJECT
 public:
  explicit LSRLesion(QObject* parent = nullptr);
  ~LSRLesion() override;

  // --- Class operations ---
  // The host's "ROIPreferMM" (absent means off), read at every call.
  static bool useMillimeters();
  // "mm" with millimetres, else "cm".
  static QString defaultUnits();
  // A new formatter in defaultUnits() of this moment: "—" for 0, "<number> <unit>" with the
  // fraction digits the kept size needs (kit::LengthFormatter), negative values refused.
  static kit::LengthFormatter sizeFormatter();
  // The report-language name of a diagnostic; a null string outside 0..3.
  static QString stringForDiagnostic(qint64 diagnostic);
  // The four names, position equal to value.
  static QStringList stringsForAllDiagnostics();
  // The colour of a diagnostic; none outside 0..3.
  static std::optional<n2::Color> colorForDiagnostic(qint64 diagnostic);
  // White when the colour's brightness (its largest component) is below 0.9, else black (also
  // when it is not a number).
  static n2::Color textColorForBackgroundColor(const n2::Color& color);
  // The property name of a characteristic ("contrastEnhancement", ...) and its text key
  // ("Contrast Enhancement", ...).
  static QString characteristicKey(LSRCharacteristic characteristic);
  static QString characteristicTextKey(LSRCharacteristic characteristic);

  // --- Fields ---
  // The list's number. kit::ListItem counts from 1; `number` is the field itself, a signed 32-bit
  // value that the icon shows when it is 0 or more.
  quint64 index() const override { return m_index < 0 ? 0 : quint64(m_index); }
  void setIndex(quint64 index) override;
  qint32 number() const { return m_index; }
  void setNumber(qint32 number);

  // Whether the characteristic is present: false when absent and when not set.
  bool characteristic(LSRCharacteristic c) const { return m_flags[c]; }
  // Whether the characteristic is known (present or absent). A new lesion knows all twelve; a
  // restored one whose record lacks the flag, or holds no flag there, does not: it is shown
  // neither present nor absent (a partly checked box, an empty CSV field) until the user sets it.
  bool isCharacteristicSet(LSRCharacteristic c) const { return m_flagSet[c]; }
  void setCharacteristic(LSRCharacteristic c, bool on);

  // The size in the unit in force (x 10 in double from the stored centimetres, rounded to single
  // precision, under millimetres); setSize converts back the same way.
  float size() const;
  void setSize(float size);
  float sizeInCentimeters() const { return m_size; }
  void setSizeInCentimeters(float size);

  float iconSize() const { return m_iconSize; }
  void setIconSize(float iconSize);
  qint64 diagnostic() const { return m_diagnostic; }
  void setDiagnostic(qint64 diagnostic);
  // Null when there is no comment.
  QString diagnosticComment() const { return m_diagnosticComment; }
  void setDiagnosticComment(const QString& comment);

  LSRSegment* segment() const { return m_segment.data(); }
  void setSegment(LSRSegment* segment);

  LSRLesionRepresentation* representation() const { return m_representation.get(); }

  // --- Texts ---
  QString diagnosticString() const { return stringForDiagnostic(m_diagnostic); }
  // The report-language names of the set characteristics, sorted alphabetically (without
  // regard to case) in the report language, joined by ", "; empty with none set.
  QString characteristicsString() const;

  // --- Key-value access (the window's bindings) ---
  // Keys: "index", the twelve characteristic keys (an invalid value for one not set), "size"
  // (unit in force), "iconSize", "diagnostic", "diagnosticComment", "diagnosticString",
  // "characteristicsString"; an invalid value for any other key.
  QVariant value(const QString& key) const;
  QVariant sortValue(const QString& key) const override { return value(key); }
  void setSelected(bool selected) override;
  // Sets a settable key (a characteristic: a boolean or number; "size": a finite number of 0 or
  // more; "iconSize": a finite number within 0..100; "diagnostic": a whole number within 0..3;
  // "diagnosticComment": a text), then asks for the diagram to be redrawn. Any other key or
  // value is logged and refused (false); nothing changes. A null value clears the key as
  // setNilValueForKey does ("diagnosticComment": no comment).
  bool setValue(const QString& key, const QVariant& value);
  // An emptied field: "size" becomes 0; every other key is logged and refused.
  bool setNilValueForKey(const QString& key);

  // --- Stored form ---
  // The record: the twelve flags (booleans; a flag not set is left out), "size" (real, unit in
  // force), "iconSize" (real), "diagnostic" (integer), "diagnosticComment" (text, "" for none),
  // "segmentName" (text, "" without segment) and "representationCenter" ("{x, y}", "{0, 0}"
  // when unplaced). The values the last restore could not read are written back as they were
  // stored, as long as their field still shows what it was read as (unreadValues).
  QVariantMap dictionaryRepresentation() const;
  // Applies a record key by key. A key that is missing or whose value cannot be used is not
  // read: logged, kept in unreadValues, and read as not set: a flag as neither present nor
  // absent, the size as 0, the diagnostic as indeterminate, the comment as none, the icon as
  // unplaced; an "iconSize" absent gives 0. Keys of no record are carried back unchanged.
  // `sizeUnits` is the stored unit of the record's sizes: "mm" or "cm" are converted to
  // centimetres whatever the preference; without one (invalid or "": records written before
  // units were stored) the size is read in the unit in force; any other unit (or a value that is
  // no text) leaves the size not read. An icon size outside 0..100 is not read (shown within
  // it), nor is a diagnostic outside 0..3 (kept, without text or colour), nor a comment longer
  // than kit::kMaximumShownCommentLength (shown cut there). "segmentName" is the
  // window's to match (it notes what it cannot use with keepUnread).
  void setPropertiesFromDictionary(const QVariantMap& record, const QVariant& sizeUnits = {});
  // What the last restore could not read (and the keys it carried), kept for the next save.
  const kit::UnreadValues& unreadValues() const { return m_unread; }
  void keepUnread(const QString& key, const QVariant& stored, const QString& why) {
    m_unread.notRead(key, stored, why);
  }
  // Takes the fields as they are now as what the unread values were read as (the window calls
  // it once the restored lesion is in its segment and placed).
  void settleUnreadValues();
  // Puts an unplaced icon (at the default position) in the middle of its segment, as the
  // diagram does when it draws one; false when there is nothing to do.
  bool placeInSegmentIfUnplaced();

  // The icon's way to ask for a redraw of the diagram.
  void emitDisplayNeeded() { emit displayNeeded(); }

 signals:
  // `key` changed (also "diagnosticString" and "characteristicsString" when they follow).
  void valueChanged(const QString& key);
  // The diagram should redraw (a change made through setValue); the list passes it on.
  void displayNeeded();

 private:
  void announce(const QString& key);

  qint32 m_index = 0;
  bool m_flags[LSRCharacteristicCount] = {};
  bool m_flagSet[LSRCharacteristicCount] = {true, true, true, true, true, true,
                                            true, true, true, true, true, true};
  float m_size = 0;  // centimetres
  float m_iconSize = 25;
  qint64 m_diagnostic = LSRDiagnosticIndeterminate;
  QString m_diagnosticComment;
  QPointer<LSRSegment> m_segment;
  std::unique_ptr<LSRLesionRepresentation> m_representation;
  kit::UnreadValues m_unread;

  QVariantMap storedForm() const;
  void setCharacteristicNotSet(LSRCharacteristic c);
};

}  // namespace lsr
