#pragma once
// Texts of the account windows: the main bundle's string table, the English text as key.

#include "foundation/Bundle.h"

#include <QAbstractButton>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace quillon::ui {

inline QString localized(const QString& text) {
  return n2::Bundle::main().localizedString(text);
}
inline QString localized(const char* text) {
  return localized(QString::fromUtf8(text));
}

// The window's title and the texts of its buttons and labels, as the layout file wrote them,
// looked up in the string table.
inline void localizeTexts(QWidget* window) {
  if (!window->windowTitle().isEmpty()) window->setWindowTitle(localized(window->windowTitle()));
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
    if (!button->text().isEmpty()) button->setText(localized(button->text()));
  for (QLabel* label : window->findChildren<QLabel*>())
    if (!label->text().isEmpty()) label->setText(localized(label->text()));
}

}  // namespace quillon::ui
