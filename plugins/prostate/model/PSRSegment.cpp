/*
 * Holds a sector's highlight fill, the creation of its lesions and the short-name lookups for
 * levels and sides.
 */
#include "PSRSegment.h"

#include "PSRBundle.h"
#include "PSRLesion.h"

namespace psr {

PSRSegment::PSRSegment(QObject* parent) : QObject(parent) {}

PSRSegment::~PSRSegment() = default;

n2::Color PSRSegment::backgroundColor(const n2::Color& selection) const {
  // Any state other than highlighted, unknown codes included, gives a fully transparent fill.
  if (m_state != PSRSegmentStateHighlighted) return n2::Color::clear();
  return selection.withAlpha(0.5);
}

PSRLesion* PSRSegment::createLesion() const {
  // Placing a lesion does not change the sector; the lesion only refers to it.
  return PSRLesion::lesionInSegment(const_cast<PSRSegment*>(this)).release();
}

QString PSRSegment::shortNameForLevel(quint64 level) {
  // Index 0 is unused, so the level code indexes the table directly: level 3 gives "mid", while 0
  // and codes above 5 give empty text.
  static const char* const keys[] = {nullptr, "SV", "base", "mid", "apex", "Urethra"};
  if (level < 1 || level > 5) return QString(QLatin1String(""));
  return reportLocalizedString(QString::fromLatin1(keys[level]));
}

QString PSRSegment::shortNameForSide(quint64 side) {
  if (side == PSRSegmentSideLeft) return reportLocalizedString(QStringLiteral("L"));
  if (side == PSRSegmentSideRight) return reportLocalizedString(QStringLiteral("R"));
  return QString(QLatin1String(""));
}

}  // namespace psr

#include "moc_PSRSegment.cpp"
