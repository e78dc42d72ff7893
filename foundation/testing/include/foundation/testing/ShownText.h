#pragma once
// What a tool tip (or a label of automatic format) shows of `text`: Qt lays a text out as HTML
// when it looks like HTML (Qt::mightBeRichText), else as plain text, where a word joiner
// (U+2060) and a zero width space (U+200B, a place to break a line) show nothing.

#include <QString>
#include <QTextDocument>

namespace n2::testing {

inline QString shownInToolTip(const QString& text) {
  QString shown = text;
  if (Qt::mightBeRichText(text)) {
    QTextDocument document;
    document.setHtml(text);
    shown = document.toPlainText();
  }
  return shown.remove(QChar(0x2060)).remove(QChar(0x200B));
}

}  // namespace n2::testing
