#pragma once
// A coronary lesion: a plaque type (0..3), a stenosis grade (0..5) and a length in
// millimetres, with the fixed tables of type and grade texts and grade colours.
//
// Texts are looked up in the report-language table at every call, so a change of report
// language changes every text returned afterwards. Colours are calibrated RGB doubles.
// Main thread only.

#include <QStringList>
#include <memory>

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
  // The longest length (mm) an edit takes: no coronary artery is longer. Stored lengths are
  // read as they were written.
  static constexpr double kMaximumLength = 300;

  // Type 0 ("Undetermined"), grade 5 ("Undetermined"), length 0, a lesion marker.
  explicit CASRLesion(QObject* parent = nullptr);
  ~CASRLesion() override;

  static std::unique_ptr<CASRLesion> lesionWithType(qint64 type);
  static std::unique_ptr<CASRLesion> lesionWithStenosis(qint64 stenosis);

  // Lengths in the table and the report: millimetres with up to three fraction digits
  // ("3.142 mm"), 0 as an em dash, negative values refused. A new formatter at every call.
  static kit::LengthFormatter lengthFormatter();

  // --- Tables ---
  // "Undetermined", "Mixed", "Non-Calcified", "Calcified"; "" for any other value (not looked up).
  static QString stringForType(qint64 type);
  // The CAD-RADS 2.0 bands "1-24%", "25-49%", "50-69%", "70-99%", "100% (occlusion)", then
  // "Undetermined"; "" for any other value.
  static QString stringForStenosis(qint64 stenosis);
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
  void setStenosis(qint64 stenosis);
  float length() const { return m_length; }
  // Millimetres; 0 means not given. NaN, infinities and negative values are logged and refused
  // (false); the length stays as it was.
  bool setLength(float length);
  // Clearing a field through a binding: "length" becomes 0 (an emptied cell means no length).
  // Any other key is logged and refused (false).
  bool setNilValueForKey(const QString& key);

  QString typeString() const { return stringForType(m_type); }
  QString stenosisString() const { return stringForStenosis(m_stenosis); }

  // The grade text: the marker's label and the lesion buttons' title.
  QString name() const override;

  // The base form plus "type" and "stenosis" (integers) and "length" (a real) when the length
  // is above 0.
  QVariantMap storedForm() const override;

 private:
  qint64 m_type = 0;
  qint64 m_stenosis = kUndeterminedStenosis;
  float m_length = 0;
};

}  // namespace casr
