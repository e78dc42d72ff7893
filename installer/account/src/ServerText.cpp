/*
 * Cuts text longer than maxCharacters to fit, ending it with an ellipsis, and never splits a
 * surrogate pair.
 */
#include "account/ServerText.h"

namespace quillon {

QString shownServerText(const QString& text, qsizetype maxCharacters) {
  if (text.size() <= maxCharacters) return text;
  qsizetype keep = qMax<qsizetype>(0, maxCharacters - 1);
  if (keep > 0 && text.at(keep - 1).isHighSurrogate()) --keep;
  return text.left(keep) + QChar(0x2026);
}

}  // namespace quillon
