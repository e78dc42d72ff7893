#pragma once
// One region of the prostate map: one of the 41 sectors of the sector map, or one of the 15
// segments of the two location views. Its outline is in the map's design space (254 x 290,
// y upwards). Segments are owned by the map that created them and live as long as it.

#include <QObject>
#include <QPainterPath>
#include <QString>

#include "foundation/Color.h"

namespace psr {

class PSRLesion;

enum PSRSegmentState : quint64 { PSRSegmentStateNormal = 0, PSRSegmentStateHighlighted = 1 };
enum PSRSegmentLevel : quint64 {
  PSRSegmentLevelNone = 0,
  PSRSegmentLevelSeminalVesicles = 1,
  PSRSegmentLevelBase = 2,
  PSRSegmentLevelMid = 3,
  PSRSegmentLevelApex = 4,
  PSRSegmentLevelUrethra = 5,
};
enum PSRSegmentSide : quint64 {
  PSRSegmentSideNone = 0,
  PSRSegmentSideLeft = 1,
  PSRSegmentSideRight = 2
};
enum PSRSegmentAnteroposterior : quint64 {
  PSRSegmentAnteroposteriorNone = 0,
  PSRSegmentAnterior = 1,
  PSRSegmentPosterior = 2,
};
enum PSRZone : quint64 {
  PSRZoneNone = 0,
  PSRZoneAnteriorStroma = 1,
  PSRZoneCentral = 2,
  PSRZonePeripheral = 3,
  PSRZoneTransition = 4,
};

class PSRSegment : public QObject {
  Q_OBJECT
 public:
  explicit PSRSegment(QObject* parent = nullptr);
  ~PSRSegment() override;

  quint64 state() const { return m_state; }
  void setState(quint64 state) { m_state = state; }
  void highlight() { m_state = PSRSegmentStateHighlighted; }
  void reset() { m_state = PSRSegmentStateNormal; }

  // Closed outline in design coordinates (non-zero winding fill rule).
  const QPainterPath& path() const { return m_path; }
  void setPath(const QPainterPath& path) { m_path = path; }

  // Display name: the report-language text of the sector key; empty for location segments.
  QString name() const { return m_name; }
  void setName(const QString& name) { m_name = name; }
  // The untranslated sector key ("CZ", "PZpm", ... "Urethra"); empty for location segments.
  // Stored lesions are matched on it, so a change of report language keeps them.
  QString key() const { return m_key; }
  void setKey(const QString& key) { m_key = key; }

  quint64 level() const { return m_level; }
  void setLevel(quint64 level) { m_level = level; }
  quint64 side() const { return m_side; }
  void setSide(quint64 side) { m_side = side; }
  quint64 anteroposterior() const { return m_anteroposterior; }
  void setAnteroposterior(quint64 ap) { m_anteroposterior = ap; }
  quint64 zone() const { return m_zone; }
  void setZone(quint64 zone) { m_zone = zone; }

  // Fill colour: `selection` half transparent when highlighted, else fully transparent. The
  // view passes its appearance's selection colour; the model knows no palette and defaults to
  // the light appearance's selected-text background.
  n2::Color backgroundColor(const n2::Color& selection = defaultSelectionColor()) const;
  static constexpr n2::Color defaultSelectionColor() {
    return n2::Color::rgba(0.701961, 0.843137, 1.0, 1.0);
  }

  // A new lesion placed in this sector; the caller owns it (normally by adding it to the list).
  PSRLesion* createLesion() const;

  QString levelShortName() const { return shortNameForLevel(m_level); }
  QString sideShortName() const { return shortNameForSide(m_side); }
  // Report-language short names: "SV", "base", "mid", "apex", "Urethra"; "L", "R"; "" otherwise.
  static QString shortNameForLevel(quint64 level);
  static QString shortNameForSide(quint64 side);

 private:
  quint64 m_state = 0;
  QPainterPath m_path;
  QString m_name;
  QString m_key;
  quint64 m_level = 0;
  quint64 m_side = 0;
  quint64 m_anteroposterior = 0;
  quint64 m_zone = 0;
};

}  // namespace psr
