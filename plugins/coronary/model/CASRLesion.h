#pragma once
// A coronary lesion: a plaque type (0..3), a stenosis grade (0..5) and a length in
// millimetres, with the fixed tables of type and grade texts and grade colours.
//
// Texts are looked up in the report-language table at every call, so a change of report
// language changes every text returned afterwards. Colours are calibrated RGB doubles.
// Main thread only.

#include <QStringList>
#include <memory>

#include "CASRBounds.h"
#include "CASRIndicator.h"
#include "foundation/Color.h"
#include "kit/LengthFormatter.h"

namespace casr {

class CASRLesionRepresentation;

class CASRLesion : public CASRIndicator {
  Q_OBJECT
 public:
  static constexpr qint64 kTypeCount = 4;
  static constexpr qint64 kStenosisCount = 6;
  static constexpr qint64 kUndeterminedStenosis = 5;
  // The stored form's mark of a grade still as recorded under the earlier bands: the grade
  // again, beside "stenosis" (which older builds read alone). A grade whose "stenosis" no longer
  // equals its mark was picked since by a build that did not know the mark.
  static constexpr const char* kStoredEarlierBandsKey = "earlierBandsStenosis";
  // The longest length (mm) an edit takes or a stored state gives (CASRBounds.h).
  static constexpr double kMaximumLength = kMaximumLesionLengthMillimetres;

  // Type 0 ("Undetermined"), grade 5 ("Undetermined"), length 0, a lesion marker.
  explicit CASRLesion(QObject* parent = nullptr);
  ~CASRLesion() override;

  static std::unique_ptr<CASRLesion> lesionWithType(qint64 type);
  static std::unique_ptr<CASRLesion> lesionWithStenosis(qint64 stenosis);

  // Lengths in the table and the report: millimetres with the fraction digits the kept value
  // needs ("3.14 mm", kit::LengthFormatter), 0 as an em dash, negative values refused. A new
  // formatter at every call.
  static kit::LengthFormatter lengthFormatter();

  // --- Tables ---
  // "Undetermined", "Mixed", "Non-Calcified", "Calcified"; "" for any other value (not looked up).
  static QString stringForType(qint64 type);
  // The CAD-RADS 2.0 bands "1-24%", "25-49%", "50-69%", "70-99%", "100% (occlusion)", then
  // "Undetermined"; "" for any other value.
  static QString stringForStenosis(qint64 stenosis);
  // The bands the grades had before, which shared their ends: "0-25%", "25-50%", "50-75%",
  // "75-99%". A grade recorded under them is shown as recorded, marked: "50-75% (earlier
  // bands)" (report language). Only grades 0..3 have an earlier band of their own: "Occlusion"
  // and "Undetermined" mean what their current texts say. "" for any other value.
  static QString stringForEarlierStenosis(qint64 stenosis);
  static bool hasEarlierBand(qint64 stenosis) { return stenosis >= 0 && stenosis <= 3; }
  // The four type texts and the six grade texts in value order (position = value).
  static QStringList stringsForAllTypes();
  static QStringList stringsForAllStenosis();
  // The grade's colour (alpha 1); the default grey of 1/3 for any other value.
  static n2::Color colorForStenosis(qint64 stenosis);
  static n2::Color defaultColorForStenosis();

  // --- Fields (each setter announces its key when the value changes) ---
  qint64 type() const { return m_type; }
  void setType(qint64 type);
  qint64 stenosis() const { return m_stenosis; }
  // A grade picked: a current band from then on, even when the number stays the same.
  void setStenosis(qint64 stenosis);
  // Whether the grade is still the one recorded under the earlier bands (no band picked since).
  bool stenosisUnderEarlierBands() const { return m_stenosisUnderEarlierBands; }
  // Marks the grade as recorded under the earlier bands, for a lesion read from a state saved
  // before the current bands; nothing for a grade without an earlier band of its own.
  void markStenosisUnderEarlierBands();
  float length() const { return m_length; }
  // Millimetres; 0 means not given. NaN, infinities and negative values are logged and refused
  // (false); the length stays as it was.
  bool setLength(float length);
  // Clearing a field through a binding: "length" becomes 0 (an emptied cell means no length).
  // Any other key is logged and refused (false).
  bool setNilValueForKey(const QString& key);

  QString typeString() const { return stringForType(m_type); }
  // The grade's band; as recorded, marked, while the grade is under the earlier bands.
  QString stenosisString() const;

  // The grade text: the marker's label and the lesion buttons' title.
  QString name() const override;

  // The base form plus "type" and "stenosis" (integers), "length" (a real, kit::storedLength)
  // when the length is above 0, and kStoredEarlierBandsKey (the grade) while the grade is under the
  // earlier bands.
  QVariantMap storedForm() const override;

 private:
  qint64 m_type = 0;
  qint64 m_stenosis = kUndeterminedStenosis;
  float m_length = 0;
  bool m_stenosisUnderEarlierBands = false;
};

}  // namespace casr
