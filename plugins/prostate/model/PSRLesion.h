#pragma once
// One lesion of the PI-RADS report: its sector of the prostate map, its place in the lesion list
// (and the letter A..Z that follows from it), the T2, DWI and DCE scores and the PI-RADS category
// computed from them and the sector's zone, measured and estimated lengths, the volume, two free
// dimensions in the user's length unit, a comment, and the other sectors its ellipse overlaps.
//
// Units: lengthAP/LR/CC, their estimates and the volume are millimetres (mm³); height and width
// are in `units` ("mm" or "cm"); pixel sizes are design units of the map.
//
// Change signalling: every setter announces its own key through valueChanged(key) when the value
// changes, and the derived keys that depend on it (a table model follows valueChanged). A score
// step, every successful generic setValue() and every restored key also emit lesionDidChange,
// which the lesion list passes on for its listed lesions.
//
// Colours: the model reads no GUI palette. The few colours that follow the appearance (the text
// colour of measured and estimated lengths) are passed in by the view; without them the fixed
// light-appearance colours are used.
//
// As a kit::ListItem the lesion is numbered by its list (index), sorted by value(key) and
// marked selected on its ellipse.
//
// Ownership: the lesion list owns listed lesions; the map owns the sectors, which a lesion only
// refers to (guarded: a destroyed sector reads as none). Main thread only.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <memory>

#include "PSRLesionRepresentation.h"
#include "PSRSegment.h"
#include "foundation/Color.h"
#include "kit/ArrangedList.h"
#include "kit/LengthFormatter.h"
#include "kit/SavedState.h"

namespace psr {

enum PSRScoreType : quint64 {
  PSRScoreTypeT2 = 0,
  PSRScoreTypeDWI = 1,
  PSRScoreTypeDCE = 2,
  PSRScoreTypePIRADS = 3,
};

inline constexpr int PSRMaxScore = 5;
// A score that is not known: a saved lesion whose score was missing or unreadable, and the
// category that follows from it. Shown empty (no text, no colour), never as a score; stepping
// it gives the first score of its cycle. It is not stored (the key is left out).
inline constexpr int PSRScoreNotSet = -100;
inline constexpr bool isScoreSet(int score) {
  return score != PSRScoreNotSet;
}

// The text colours of the length cells: a measured value, and an estimate (placeholder).
struct PSRLengthTextColors {
  n2::Color measured = n2::Color::rgba(0, 0, 0, 0.85);
  n2::Color estimated = n2::Color::rgba(0, 0, 0, 0.25);
};

class PSRLesion : public QObject, public kit::ListItem {
  Q_OBJECT
 public:
  explicit PSRLesion(QObject* parent = nullptr);
  ~PSRLesion() override;

  // A new lesion placed in `segment`; the caller owns it until it adds it to the lesion list.
  static std::unique_ptr<PSRLesion> lesionInSegment(PSRSegment* segment);

  // "mm" when the host's "ROIPreferMM" is on, else "cm" (also when absent). Read at every call.
  static QString defaultUnits();
  // A formatter for height and width in defaultUnits() at the time of the call.
  static kit::LengthFormatter lengthFormatter();
  // Normal text colour for a measured value (> 0), placeholder colour for an estimate.
  static n2::Color autocompletedLengthTextFieldTextColorForInputValue(
      double value, const PSRLengthTextColors& colors = {});

  // --- Stored fields ---
  quint64 index() const override { return m_index; }
  void setIndex(quint64 index) override;
  float height() const { return m_height; }
  void setHeight(float height);
  float width() const { return m_width; }
  void setWidth(float width);
  double pixelHeight() const { return m_pixelHeight; }
  void setPixelHeight(double pixelHeight);
  double pixelWidth() const { return m_pixelWidth; }
  void setPixelWidth(double pixelWidth);
  float lengthAP() const { return m_lengthAP; }
  void setLengthAP(float length);
  float lengthLR() const { return m_lengthLR; }
  void setLengthLR(float length);
  float lengthCC() const { return m_lengthCC; }
  void setLengthCC(float length);
  QString units() const { return m_units; }
  void setUnits(const QString& units);
  // Null when the lesion has no comment.
  QString comment() const { return m_comment; }
  void setComment(const QString& comment);

  // Plain score setters: no recomputation of the category, no hub notice.
  int scoreT2() const { return m_scoreT2; }
  void setScoreT2(int score);
  int scoreDWI() const { return m_scoreDWI; }
  void setScoreDWI(int score);
  int scoreDCE() const { return m_scoreDCE; }
  void setScoreDCE(int score);
  int scorePIRADS() const { return m_scorePIRADS; }
  void setScorePIRADS(int score);

  // The sector holding the lesion, or nullptr while it is not placed.
  PSRSegment* segment() const { return m_segment.data(); }
  // Replaces the sector when it is a different object, then recomputes the category.
  void setSegment(PSRSegment* segment);

  PSRLesionRepresentation* representation() const { return m_representation.get(); }

  // --- Length estimates (mm, single precision) ---
  // autocompletedLength*: the measured length, else its estimate from the ellipse's aspect (its
  // width stands for the left-right length, its height for the anteroposterior one), scaled by
  // what is measured; an estimate is at most kMaximumLengthMillimetres (PSRBounds.h), as a
  // measured length is.
  float maxLengthAP() const;
  float maxLengthLR() const;
  float maxLengthCC() const;
  float autocompletedLengthAP() const;
  float autocompletedLengthLR() const;
  float autocompletedLengthCC() const;
  // Sets the measured length; 0 makes it unmeasured again; a negative value is ignored.
  void setAutocompletedLengthAP(float length);
  void setAutocompletedLengthLR(float length);
  void setAutocompletedLengthCC(float length);
  n2::Color autocompletedLengthAPTextFieldTextColor(const PSRLengthTextColors& colors = {}) const;
  n2::Color autocompletedLengthLRTextFieldTextColor(const PSRLengthTextColors& colors = {}) const;
  n2::Color autocompletedLengthCCTextFieldTextColor(const PSRLengthTextColors& colors = {}) const;

  // Ellipsoid volume in mm³ from the three (measured or estimated) lengths.
  float volume() const;
  // "728 mm³" up to 1000 mm³, "112.3 cm³" above, in the report language's decimal style.
  QString volumeString() const;

  // The letter of `index`: 1 gives "A", 26 "Z" (other indexes give the characters beyond).
  QString name() const;

  // --- Overlapped sectors, in the order added (the map adds them in sector order) ---
  QList<PSRSegment*> overlappedSegments() const;
  void setOverlappedSegments(const QList<PSRSegment*>& segments);
  void removeAllOverlappedSegments();
  // Adds `segment` (once) when the ellipse covers more than a tenth of it (or it of the ellipse).
  void addOverlappedSegment(PSRSegment* segment);
  // "PZpl (L), TZa (R)", or the host's text for "None." when there is none.
  QString overlappedSegmentsString() const;

  // --- Generic key-value access (the window's bindings) ---
  // Reads any stored or derived key; an invalid QVariant for an unknown key.
  QVariant value(const QString& key) const;
  QVariant sortValue(const QString& key) const override { return value(key); }
  // The list's selection, shown on the ellipse.
  void setSelected(bool selected) override;
  // Sets a settable key after checking the value's type and range, then emits lesionDidChange.
  // An unknown or read-only key, or a value the key cannot take, is logged and refused (false);
  // nothing changes and nothing is emitted. A null value clears the key (setNilValueForKey).
  bool setValue(const QString& key, const QVariant& value);
  // Clearing a numeric field: "height" and "width" become 0, "autocompletedLengthAP/LR/CC" make
  // the length unmeasured. Other keys are logged and refused.
  bool setNilValueForKey(const QString& key);

  // --- Stored form ---
  // The stored form, 18 entries: "segmentName" (the sector's name or ""), "segmentLevel",
  // "segmentSide" (0 without sector), "height", "width", "lengthAP", "lengthLR", "lengthCC"
  // (reals: the single-precision value as its shortest decimal, kit::storedLength),
  // "pixelHeight", "pixelWidth" (reals), "units", "comment" (texts, "" for none), "scoreT2",
  // "scoreDWI", "scoreDCE", "scorePIRADS", "index" (integers) and "representationCenter"
  // ("{x, y}"). A score that is not set is left out. The estimates, volume and overlap list are
  // not stored; they follow on reload. The category is stored so that one set by hand survives;
  // it is restored only while automatic computation is off (on, it is computed from the
  // scores). The values a restore could not read are written back as they were stored, as long
  // as their field still shows what it was read as (unreadValues).
  QVariantMap dictionaryRepresentation() const;
  // Restores from a stored form without the three sector keys (the window matches the sector
  // and removes them). The stored form is outside input: only the stored-form keys are applied,
  // each checked for type and range (scores in their ranges, lengths and pixel sizes finite and
  // not negative, index a whole number), and a sector or representation can never be set this
  // way. A key that is missing or whose value cannot be used is not read: a score reads as not
  // set, a length or size as 0 (not measured), the comment as none, the centre as unplaced;
  // each is logged and kept in unreadValues (the record was read in part). Keys of no stored
  // form are logged and carried back unchanged. When any key applied, lesionDidChange is
  // emitted once, at the end. Height and width follow a real change of unit only ("cm" now
  // shown in mm x10, "mm" now shown in cm x0.1); `units` becomes defaultUnits(). Then the
  // category is recomputed. The index is kept as stored (the list renumbers a broken numbering
  // on restore). "scorePIRADS" may be missing (older stored forms have none): it then reads as
  // not set, without counting as not read.
  void setValuesForKeysWithDictionary(const QVariantMap& dictionary);
  // What the last restore could not read (and the keys it carried), kept for the next save.
  const kit::UnreadValues& unreadValues() const { return m_unread; }
  // Takes the fields as they are now as what the unread values were read as (the window calls
  // it once the restored lesion is placed on the map).
  void settleUnreadValues();
  // Keeps `stored` under `key` as not read (a value the restore took only in part, such as a
  // comment cut to its bound), to be written back unless the field changes.
  void noteUnreadValue(const QString& key, const QVariant& stored, const QString& why);
  // Puts an unplaced ellipse (at the default position) in the middle of its sector, as the map
  // does when it draws one; false when there is nothing to do.
  bool placeInSegmentIfUnplaced();

  // --- PI-RADS category and score stepping ---
  // On unless the user default "PSRAutoComputePIRADSScore" holds false; read at every call.
  static bool autoComputePIRADS();
  static void setAutoComputePIRADS(bool on);
  // Sets the category from the scores and the sector's zone when automatic computation is on.
  // A lesion outside every zone (seminal vesicles, urethra, no sector) gets 0, not assessed;
  // inside a zone, a score that is not set leaves the category not set.
  void computePIRADS();
  // 0 -> 1, 5 -> 0, else (s mod m) + 1. A maximum of 0 or less is logged and s returned.
  static int incrementScore(int score, int maxScore);
  // Steps one score in its fixed order (a score not set steps to the first of its cycle: T2,
  // DWI and PI-RADS 1, DCE -), recomputes and emits lesionDidChange (exactly once, also for a
  // type outside 0..3, which steps nothing).
  void incrementScoreType(quint64 type);

  // --- Score tables ---
  // Score 1..5 colours; 0 or less transparent; above 5 logged and transparent.
  static n2::Color colorForScore(int score);
  // The colour of a score of a type: not set is transparent (an empty disk).
  static n2::Color colorForScore(int score, quint64 type);
  // The colour of the lesion's score of `type` on the map: a score not set is a pale grey, so
  // that the ellipse stays visible without looking like any score.
  n2::Color colorForScoreType(quint64 type) const;
  static n2::Color textColorForBackgroundColor(const n2::Color& color);
  static n2::Color borderColorForBackgroundColor(const n2::Color& color);
  // "×" for 0, "+" / "-" for DCE, the digits otherwise; "" for a score not set.
  static QString stringForScore(int score, quint64 type);
  // The report-language definition; out-of-range requests are logged and give "".
  static QString descriptionForScore(int score, quint64 type, quint64 zone);
  // Rows {"score": qint64, "description": QString}: DCE -1, +1, 0; DWI 1..5, 0; T2 and
  // PI-RADS 1..5. Types above 3 give an empty list (logged).
  static QVariantList classificationForScoreType(quint64 type, quint64 zone);
  // "T2", "DWI", "DCE", "PI-RADS" in the user-interface language; a null string for other types.
  static QString sequenceNameForScoreType(quint64 type);
  // A colour as template CSS: "rgba(r, g, b, a)" with components x 255 truncated, or
  // "transparent" when the alpha (single precision) is not above 0.
  static QString cssColorString(const n2::Color& color);

 signals:
  // `key` changed (a stored key or a derived one such as "volumeString").
  void valueChanged(const QString& key);
  // A score step or a checked key-value edit of this lesion (alive during delivery).
  void lesionDidChange(psr::PSRLesion* lesion);

 private:
  void announce(const char* key);
  // The stored form of the fields alone, without the values kept from the last restore.
  QVariantMap storedForm() const;
  bool applyStoredValue(const QString& key, const QVariant& value, QString* error);
  // The steps of setValuesForKeysWithDictionary.
  // `key` could not be read: logged, kept to be written back, and its field not set.
  void notReadStoredValue(const QString& key, const QVariant& stored, const QString& why);
  // Takes "representationCenter" out of `values`: the point, or (0, 0) when it is not read.
  QPointF takeStoredCenter(QVariantMap& values);
  // Gives "height" and "width" in the unit in force and "units" that unit.
  void takeSizesInUnitInForce(QVariantMap& values);
  void noteMissingKeys(const QVariantMap& stored);
  // Applies each key of `values`; whether any applied.
  bool applyStoredKeys(const QVariantMap& values);
  void setAutocompletedLength(float PSRLesion::*field, float length, const char* colorKey);

  quint64 m_index = 0;
  float m_height = 0;
  float m_width = 0;
  double m_pixelHeight = 0;
  double m_pixelWidth = 0;
  float m_lengthAP = 0;
  float m_lengthLR = 0;
  float m_lengthCC = 0;
  QString m_units;
  QString m_comment;
  int m_scoreT2 = 0;
  int m_scoreDWI = 0;
  int m_scoreDCE = 0;
  int m_scorePIRADS = 0;
  QPointer<PSRSegment> m_segment;
  std::unique_ptr<PSRLesionRepresentation> m_representation;
  QList<QPointer<PSRSegment>> m_overlappedSegments;
  kit::UnreadValues m_unread;
};

}  // namespace psr
