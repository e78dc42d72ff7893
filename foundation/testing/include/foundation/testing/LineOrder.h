#pragma once
// Whether the characters of `part` (its last occurrence in `line`) run left to right where Qt lays
// `line` out on one line of the default font: a direction control before it, or one not closed,
// reverses them. Needs a QGuiApplication.

#include <QFont>
#include <QString>
#include <QTextLayout>

namespace n2::testing {

inline bool runsLeftToRight(const QString& line, const QString& part) {
  QTextLayout layout(line, QFont());
  layout.beginLayout();
  QTextLine laid = layout.createLine();
  laid.setLineWidth(10000);
  layout.endLayout();
  const qsizetype at = line.lastIndexOf(part);
  if (at < 0) return false;
  for (qsizetype i = at; i + 1 < at + part.size(); ++i)
    if (laid.cursorToX(int(i)) >= laid.cursorToX(int(i + 1))) return false;
  return true;
}

}  // namespace n2::testing
