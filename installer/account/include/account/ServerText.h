#pragma once
// Texts that come from a server (error messages, titles, button titles, page titles) as the
// account windows and alerts show them: a reply may carry megabytes of text, which a window
// would take seconds to lay out and could never show.

#include <QString>

namespace quillon {

// The most characters of one server text that a window or an alert shows.
inline constexpr qsizetype kMaxShownServerText = 3000;

// `text` when it has at most `maxCharacters` characters; otherwise its beginning followed by
// "…", `maxCharacters` characters in all, never splitting a surrogate pair.
QString shownServerText(const QString& text, qsizetype maxCharacters = kMaxShownServerText);

}  // namespace quillon
