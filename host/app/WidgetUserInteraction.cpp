/*
 * Presents the program's alerts, save panels and outside URLs with Qt widgets. Each method blocks
 * in a modal dialog or hands off to the desktop, then returns plain values: a button index, a
 * chosen path, or whether the URL was taken.
 */
#include "WidgetUserInteraction.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "foundation/Bundle.h"

int WidgetUserInteraction::runAlert(const n2::Alert& alert) {
  QMessageBox box(alert.sheetParent);
  switch (alert.style) {
    case n2::AlertStyle::Warning:
      box.setIcon(QMessageBox::Warning);
      break;
    case n2::AlertStyle::Informational:
      box.setIcon(QMessageBox::Information);
      break;
    case n2::AlertStyle::Critical:
      box.setIcon(QMessageBox::Critical);
      break;
  }
  box.setText(alert.messageText);
  box.setInformativeText(alert.informativeText);
  // With a parent, the box is modal to that window only, as a sheet over it.
  if (alert.sheetParent) box.setWindowModality(Qt::WindowModal);
  // No buttons asked for gives one localized OK, so index 0 is always a button.
  const QStringList titles =
      alert.buttons.isEmpty()
          ? QStringList{n2::Bundle::main().localizedString(QStringLiteral("OK"))}
          : alert.buttons;
  QList<QAbstractButton*> buttons;
  for (int i = 0; i < titles.size(); ++i) {
    // The first button is the default; the platform also lets Escape pick a "Cancel" button.
    QPushButton* b =
        box.addButton(titles[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    if (i == 0) box.setDefaultButton(b);
    buttons << b;
  }
  box.exec();
  // The index in the order asked for; -1 when the box closed without any of these buttons being
  // clicked.
  return static_cast<int>(buttons.indexOf(box.clickedButton()));
}

QString WidgetUserInteraction::runSavePanel(const n2::SavePanelRequest& request) {
  QFileDialog dialog(request.parent, request.title,
                     request.directory.isEmpty() ? QDir::homePath() : request.directory);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.selectFile(request.suggestedName);
  if (!request.allowedExtensions.isEmpty()) {
    QStringList patterns;
    // Extensions {"pdf", "png"} become the filter "*.pdf *.png".
    for (const QString& ext : request.allowedExtensions) patterns << QStringLiteral("*.") + ext;
    dialog.setNameFilter(patterns.join(QLatin1Char(' ')));
    // Applied before the dialog's own overwrite question, so that question names the real file.
    dialog.setDefaultSuffix(request.allowedExtensions.first());
  }
  // An empty string tells the caller the user cancelled.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

bool WidgetUserInteraction::openUrl(const QString& url) {
  // fromUserInput also accepts bare paths and host names; false when the result is invalid or no
  // program took it.
  const QUrl u = QUrl::fromUserInput(url);
  return u.isValid() && QDesktopServices::openUrl(u);
}
