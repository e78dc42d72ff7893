/*
 * Implements the base indicator, which holds its list number, a guarded pointer to the segment it
 * lies on, and the marker it owns. Setters emit valueChanged with their key only when the value
 * actually differs. setSegment is the exception in one respect: it resets the marker every time,
 * even when the segment is unchanged. storedForm builds the saved fields; dictionaryRepresentation
 * adds the leftover unread values, and description prints that result for debugging.
 * placeOnSegmentIfUnplaced centres a marker that still has its empty frame inside the segment's
 * bounds.
 */
#include "CASRIndicator.h"

#include "CASRIndicatorRepresentation.h"
#include "CASRSegment.h"
#include "kit/TextForms.h"

namespace casr {

// The marker is created here with a back pointer to this indicator, so every indicator has one
// from the start until setRepresentation replaces it.
CASRIndicator::CASRIndicator(QObject* parent)
    : QObject(parent), m_representation(std::make_unique<CASRIndicatorRepresentation>(this)) {}

CASRIndicator::~CASRIndicator() {
  // Both are released in the destructor body, so the marker, which points back at this indicator,
  // is gone before any member is destroyed.
  m_representation.reset();
  m_segment.clear();
}

std::unique_ptr<CASRIndicator> CASRIndicator::indicator() {
  return std::make_unique<CASRIndicator>();
}

void CASRIndicator::setIndex(int index) {
  // Setting the same number again emits nothing, so renumbering a list redraws only for the
  // entries that really changed.
  if (index == m_index) return;
  m_index = index;
  emit valueChanged(QStringLiteral("index"));
}

CASRSegment* CASRIndicator::segment() const {
  return m_segment.data();
}

void CASRIndicator::setSegment(CASRSegment* segment) {
  // The comparison is made before assigning. Once the segment object is destroyed, the QPointer
  // reads null, so segment() can return nullptr after a non-null set.
  const bool changed = segment != m_segment.data();
  m_segment = segment;
  // The reset runs even when the segment is unchanged, so setSegment(segment()) still returns the
  // marker to the zero frame.
  if (m_representation) m_representation->setDefaultPosition();
  if (changed) emit valueChanged(QStringLiteral("segment"));
}

void CASRIndicator::setRepresentation(std::unique_ptr<CASRIndicatorRepresentation> representation) {
  m_representation = std::move(representation);
}

QString CASRIndicator::name() const {
  return QString(QLatin1String(""));
}

QVariantMap CASRIndicator::dictionaryRepresentation() const {
  QVariantMap d = storedForm();
  m_unread.mergeInto(d);
  return d;
}

bool CASRIndicator::placeOnSegmentIfUnplaced() {
  const CASRSegment* s = segment();
  // Returns false when there is no segment, no marker, or the marker's frame already has positive
  // width and height.
  if (!s || !m_representation || !m_representation->isAtDefaultPosition()) return false;
  const QSizeF size = CASRIndicatorRepresentation::viewSize();
  const QRectF b = s->bounds();
  // For segment bounds (100, 200, 60, 40): x = 100 + (60 − 35) / 2 = 112.5 and y = 200 + (40 − 35)
  // / 2 = 202.5, giving a 35 × 35 frame centred on the bounds.
  m_representation->setFrame(QRectF(
      QPointF(b.x() + (b.width() - size.width()) / 2, b.y() + (b.height() - size.height()) / 2),
      QSizeF(35, 35)));
  return true;
}

QVariantMap CASRIndicator::storedForm() const {
  QVariantMap d;
  const CASRSegment* s = segment();
  d.insert(QStringLiteral("segmentName"),
           s && !s->name().isNull() ? s->name() : QString(QLatin1String("")));
  d.insert(QStringLiteral("representationFrame"),
           kit::rectString(m_representation ? m_representation->frame() : QRectF()));
  return d;
}

QString CASRIndicator::description() const {
  QString entries;
  const QVariantMap d = dictionaryRepresentation();
  for (auto it = d.begin(); it != d.end(); ++it) {
    // One line per key, in QVariantMap order, which is sorted by key. Each value goes through
    // QVariant::toString.
    entries += QStringLiteral("    %1 = %2;\n").arg(it.key(), it.value().toString());
  }
  // The object's address is printed in hexadecimal so that instances can be told apart.
  return QStringLiteral("<%1: %2>\n{\n%3}\nindex: %4")
      .arg(QString::fromLatin1(metaObject()->className()))
      .arg(quintptr(this), 0, 16)
      .arg(entries)
      .arg(m_index);
}

}  // namespace casr

#include "moc_CASRIndicator.cpp"
