#include "foundation/widgets/WidgetUserInteraction.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QUrl>

#include "foundation/Bundle.h"

namespace n2 {
namespace {

QStringList buttonTitles(const Alert& alert) {
  return alert.buttons.isEmpty() ? QStringList{Bundle::main().localizedString(QStringLiteral("OK"))}
                                 : alert.buttons;
}

QStyle::StandardPixmap standardIcon(AlertStyle style) {
  switch (style) {
    case AlertStyle::Informational:
      return QStyle::SP_MessageBoxInformation;
    case AlertStyle::Critical:
      return QStyle::SP_MessageBoxCritical;
    case AlertStyle::Warning:
      break;
  }
  return QStyle::SP_MessageBoxWarning;
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setText(WidgetUserInteraction::displayedText(text));
  return label;
}

}  // namespace

QString WidgetUserInteraction::wrappableText(const QString& text) {
  // A run of more than this many characters without a break opportunity is too wide for an
  // alert; it gets one after every `kStep` characters, so that its lines fill the alert.
  constexpr qsizetype kLongestRun = 40;
  constexpr qsizetype kStep = 16;
  auto breaks = [](QChar c) { return c.isSpace() || c == QChar(0x200B); };
  QString shown;
  qsizetype i = 0;
  while (i < text.size()) {
    qsizetype end = i;
    while (end < text.size() && !breaks(text.at(end))) ++end;
    const qsizetype run = end - i;
    if (run <= kLongestRun) {
      shown += QStringView(text).mid(i, run);
    } else {
      // Breaks go between whole characters as the reader sees them: a surrogate pair, a letter
      // with its combining marks or a joined emoji stays in one piece.
      QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
      for (qsizetype at = i; at < end;) {
        qsizetype next = qMin(end, at + kStep);
        if (next < end) {
          characters.setPosition(next);
          if (!characters.isAtBoundary()) next = qMin(end, characters.toNextBoundary());
        }
        shown += QStringView(text).mid(at, next - at);
        if (next < end) shown += QChar(0x200B);  // zero width space: a place to break
        at = next;
      }
    }
    if (end < text.size()) shown += text.at(end);
    i = end + 1;
  }
  return shown;
}

QString WidgetUserInteraction::displayedText(const QString& text) {
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

int WidgetUserInteraction::runAlert(const Alert& alert) {
  QMessageBox box(alert.sheetParent);
  switch (alert.style) {
    case AlertStyle::Warning:
      box.setIcon(QMessageBox::Warning);
      break;
    case AlertStyle::Informational:
      box.setIcon(QMessageBox::Information);
      break;
    case AlertStyle::Critical:
      box.setIcon(QMessageBox::Critical);
      break;
  }
  box.setTextFormat(Qt::PlainText);
  box.setText(displayedText(alert.messageText));
  // A word wider than the box (a server's message without spaces) wraps instead of running
  // off its edge.
  box.setInformativeText(wrappableText(displayedText(alert.informativeText)));
  // The message box leaves its informative label to guess the format (and opens links).
  for (QLabel* label : box.findChildren<QLabel*>()) {
    if (label->objectName() == QLatin1String("qt_msgbox_informativelabel")) {
      label->setTextFormat(Qt::PlainText);
      label->setOpenExternalLinks(false);
    }
  }
  if (alert.sheetParent) box.setWindowModality(Qt::WindowModal);
  const QStringList titles = buttonTitles(alert);
  QList<QAbstractButton*> buttons;
  for (int i = 0; i < titles.size(); ++i) {
    // The first button is the default; the platform also lets Escape pick a "Cancel" button.
    QPushButton* b =
        box.addButton(titles[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    if (i == 0) box.setDefaultButton(b);
    buttons << b;
  }
  box.exec();
  return static_cast<int>(buttons.indexOf(box.clickedButton()));
}

int WidgetUserInteraction::runTextPrompt(const TextPrompt& prompt, QString* text) {
  const Alert& alert = prompt.alert;
  QDialog dialog(alert.sheetParent);
  dialog.setObjectName(QStringLiteral("TextPrompt"));
  dialog.setWindowTitle(displayedText(alert.messageText));
  if (alert.sheetParent) dialog.setWindowModality(Qt::WindowModal);

  auto* grid = new QGridLayout(&dialog);
  grid->setHorizontalSpacing(16);
  auto* icon = new QLabel(&dialog);
  const int iconSize = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
  icon->setPixmap(dialog.style()->standardIcon(standardIcon(alert.style)).pixmap(iconSize));
  icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  grid->addWidget(icon, 0, 0, 3, 1);

  QLabel* message = plainLabel(alert.messageText, &dialog);
  message->setObjectName(QStringLiteral("messageText"));
  QFont bold = message->font();
  bold.setBold(true);
  message->setFont(bold);
  grid->addWidget(message, 0, 1);
  QLabel* informative = plainLabel(alert.informativeText, &dialog);
  informative->setObjectName(QStringLiteral("informativeText"));
  informative->setMinimumWidth(290);
  grid->addWidget(informative, 1, 1);

  auto* field = new QLineEdit(&dialog);
  field->setObjectName(QStringLiteral("textField"));
  field->setFixedSize(290, 24);
  field->setPlaceholderText(prompt.placeholder);
  field->setText(prompt.text);
  auto* fieldRow = new QHBoxLayout;
  fieldRow->addStretch(1);
  fieldRow->addWidget(field);
  fieldRow->addStretch(1);
  grid->addLayout(fieldRow, 2, 1);

  // Buttons right-aligned, the default (first) rightmost.
  const QStringList titles = buttonTitles(alert);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch(1);
  QList<QPushButton*> buttons;
  for (const QString& title : titles) buttons << new QPushButton(title, &dialog);
  for (qsizetype i = buttons.size() - 1; i >= 0; --i) buttonRow->addWidget(buttons[i]);
  grid->addLayout(buttonRow, 3, 0, 1, 2);

  int chosen = -1;
  for (int i = 0; i < buttons.size(); ++i) {
    buttons[i]->setAutoDefault(false);
    QObject::connect(buttons[i], &QPushButton::clicked, &dialog, [&dialog, &chosen, i] {
      chosen = i;
      dialog.done(QDialog::Accepted);
    });
  }
  buttons.first()->setDefault(true);
  // Escape: the dialog rejects; with [default, other] the other button is the cancel button.
  QObject::connect(&dialog, &QDialog::rejected, &dialog, [&] {
    if (chosen < 0 && buttons.size() == 2) chosen = 1;
  });
  field->setFocus();

  dialog.exec();
  if (chosen >= 0 && text) *text = field->text();
  return chosen;
}

QString WidgetUserInteraction::runSavePanel(const SavePanelRequest& request) {
  QFileDialog dialog(request.parent, request.title,
                     request.directory.isEmpty() ? QDir::homePath() : request.directory);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.selectFile(request.suggestedName);
  if (!request.allowedExtensions.isEmpty()) {
    QStringList patterns;
    for (const QString& ext : request.allowedExtensions) patterns << QStringLiteral("*.") + ext;
    dialog.setNameFilter(patterns.join(QLatin1Char(' ')));
    // Applied before the dialog's own overwrite question, so that question names the real file.
    dialog.setDefaultSuffix(request.allowedExtensions.first());
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

bool WidgetUserInteraction::openUrl(const QString& url) {
  const QUrl u = QUrl::fromUserInput(url);
  return u.isValid() && QDesktopServices::openUrl(u);
}

}  // namespace n2
