#pragma once
// What a tool tip (or a label of automatic format) shows of `text`: Qt lays a text out as HTML
// when it looks like HTML (Qt::mightBeRichText), else as plain text, where a word joiner
// (U+2060) shows nothing.

#include <QString>
#include <QTextDocument>

namespace n2::testing {

inline QString shownInToolTip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return QString(text).remove(QChar(0x2060));
  QTextDocument document;
  document.setHtml(text);
  return document.toPlainText();
}

}  // namespace n2::testing
