#include "foundation/widgets/WidgetUserInteraction.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <functional>
#include <limits>

#include "foundation/Bundle.h"
#include "foundation/StringEscaping.h"

namespace n2 {
namespace {

// As they read: a title may come from outside (a server's), and "&" would mark a shortcut.
QStringList buttonTitles(const Alert& alert) {
  QStringList titles = alert.buttons.isEmpty()
                           ? QStringList{Bundle::main().localizedString(QStringLiteral("OK"))}
                           : alert.buttons;
  for (QString& title : titles) title = string::plainButtonText(title);
  return titles;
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
  label->setText(text);
  return label;
}

// While a question is up it stays in sight. A window-modal question's window coming to the front
// (the user clicks it, the program brings it forward) brings the question along, with the
// keyboard: a window manager may leave it behind another window, the window it blocks in front
// and no way to answer in sight. A window that opens while it is up (a viewer an import opens, a
// plug-in's window) opens behind it: otherwise it would hide the question from its first frame on.
class StaysInSight final : public QObject {
 public:
  StaysInSight(QWidget* question, QWidget* parent)
      : m_question(question), m_window(parent ? parent->window() : nullptr) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~StaysInSight() override { QCoreApplication::instance()->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
        if (isNewcomer(watched)) {
          m_newcomers << watched;
          bringForward();
        }
        break;
      case QEvent::WindowActivate:
        // Once the window system is done showing a newcomer, or activating the blocked window.
        if ((m_window && watched == m_window) || m_newcomers.removeOne(watched)) bringForward();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  // A window of its own, neither the question's nor another question (the latest question is
  // the one to answer first).
  bool isNewcomer(QObject* watched) const {
    if (!watched->isWidgetType() || !m_question) return false;
    auto* w = static_cast<QWidget*>(watched);
    const Qt::WindowType type = w->windowType();
    return w->isWindow() && (type == Qt::Window || type == Qt::Dialog) && w != m_question &&
           !m_question->isAncestorOf(w) && w->windowModality() == Qt::NonModal &&
           !m_newcomers.contains(w);
  }
  void bringForward() {
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (!m_question || !m_question->isVisible()) return;
          m_question->raise();
          m_question->activateWindow();
        },
        Qt::QueuedConnection);
  }

  QPointer<QWidget> m_question;
  QPointer<QWidget> m_window;
  QList<QPointer<QObject>> m_newcomers;
};

// The window a dialog stands over: its parent's.
QWidget* windowUnder(const QWidget* dialog) {
  QWidget* parent = dialog->parentWidget();
  return parent ? parent->window() : nullptr;
}

// Whether `question` blocks every window: it is modal to the whole program, or stands over a
// question that is.
bool blocksEveryWindow(QWidget* question) {
  for (QWidget* w = question; w && w->isModal(); w = windowUnder(w))
    if (w->windowModality() == Qt::ApplicationModal) return true;
  return false;
}

// Where a question asked of `window` goes: on top of the latest question that blocks that window,
// modal to it. Two questions modal to one window would each bring itself forward when the window
// is activated and take the focus from each other without end; stacked, the latest is answered
// first. A question up over another window is left out: one over it would stand over the wrong
// window (another patient's) and leave its own window open to the user.
QWidget* questionParent(QWidget* window) {
  if (!window) return nullptr;
  QWidget* up = QApplication::activeModalWidget();
  if (up && up->isVisible() && blocksEveryWindow(up)) return up;
  QWidget* over = window->window();
  for (bool higher = true; higher;) {
    higher = false;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w != over && w->isVisible() && w->isModal() && windowUnder(w) == over) {
        over = w;
        higher = true;
        break;
      }
    }
  }
  return over == window->window() ? window : over;
}

bool breaksLine(QChar c) {
  return c.isSpace() || c == QChar(0x200B);
}

// `text` cut to about `keep` characters when longer: its start and its end with "…" between,
// cut between whole characters as the reader sees them.
QString cutInMiddle(const QString& text, qsizetype keep) {
  if (text.size() <= keep) return text;
  const qsizetype half = qMax<qsizetype>(1, keep / 2);
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
  characters.setPosition(half);
  const qsizetype head = characters.isAtBoundary() ? half : characters.toPreviousBoundary();
  characters.setPosition(text.size() - half);
  const qsizetype tail =
      characters.isAtBoundary() ? text.size() - half : characters.toNextBoundary();
  return text.left(qMax<qsizetype>(0, head)) + QChar(0x2026) + text.mid(qMax(head, tail));
}

// The screen an alert shows on: its parent's, else the primary one.
QRect screenArea(const QWidget* parent) {
  const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// A message box whose Escape and close box answer its escape button, and do nothing when it has
// none (a message box would take one of its buttons for it: a lone one that rejects).
class AlertBox final : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;
  bool escapeAnswers = true;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (!escapeAnswers && event->matches(QKeySequence::Cancel)) return;
    QMessageBox::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    if (!escapeAnswers) {
      event->ignore();
      return;
    }
    QMessageBox::closeEvent(event);
  }
};

// A prompt whose Escape and close box (reject) answer its cancelling button, if it has one.
class PromptDialog final : public QDialog {
 public:
  using QDialog::QDialog;
  std::function<void()> escape;  // null: Escape does nothing

 protected:
  void reject() override {
    if (escape) escape();
  }
};

}  // namespace

QString WidgetUserInteraction::shortenedRuns(const QString& text) {
  // What is kept of a run that is cut: its first and last 40 characters.
  constexpr qsizetype kKept = 80;
  QString shown;
  qsizetype i = 0;
  while (i < text.size()) {
    qsizetype end = i;
    while (end < text.size() && !breaksLine(text.at(end))) ++end;
    if (end - i > kLongestRun)
      shown += cutInMiddle(text.mid(i, end - i), kKept);
    else
      shown += QStringView(text).mid(i, end - i);
    if (end < text.size()) shown += text.at(end);
    i = end + 1;
  }
  return shown;
}

QString WidgetUserInteraction::shortenedFolders(const QString& text, qsizetype longest) {
  // The folders of a path: from a "/" that starts a word (not a URL's) to the last "/" before
  // its file name; folder names may hold spaces, never a colon or a line break.
  static const QRegularExpression folders(
      QStringLiteral(R"re((?<![^\s"'(\x{201C}\x{AB}])/(?:[^/\n:]*/)+)re"));
  QString shown;
  qsizetype from = 0;
  for (auto it = folders.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    shown += QStringView(text).mid(from, m.capturedStart() - from);
    from = m.capturedEnd();
    const QString part = m.captured();
    if (part.size() <= longest) {
      shown += part;
      continue;
    }
    // Its first folder and as many of its last ones as fit, the last one always.
    const QStringList names = part.mid(1, part.size() - 2).split(QLatin1Char('/'));
    const QString head = QLatin1Char('/') + names.first() + QLatin1Char('/') + QChar(0x2026);
    QString tail = QLatin1Char('/') + names.last() + QLatin1Char('/');
    for (qsizetype k = names.size() - 2; k > 0; --k) {
      const QString longer = QLatin1Char('/') + names[k] + tail;
      if (head.size() + longer.size() > longest) break;
      tail = longer;
    }
    const QString cut = names.size() > 2 && head.size() + tail.size() <= longest
                            ? head + tail
                            : QString(QChar(0x2026)) + tail;
    shown += cut.size() < part.size() ? cut : part;
  }
  return shown + text.mid(from);
}

QString WidgetUserInteraction::fittedText(const QString& text, const QFont& font, int width,
                                          int height) {
  const QFontMetrics metrics(font);
  auto fits = [&](const QString& t) {
    return metrics
               .boundingRect(QRect(0, 0, qMax(1, width), 1 << 24), Qt::TextWordWrap,
                             wrappableText(t))
               .height() <= height;
  };
  if (fits(text)) return text;
  // First the paths' folders are shortened, as little as does: a sentence stays whole.
  QString shortened = text;
  for (const qsizetype longest : {48, 32, 16}) {
    shortened = shortenedFolders(text, longest);
    if (fits(shortened)) return shortened;
  }
  const QStringList lines = shortened.split(QLatin1Char('\n'));
  // Of more than `kept` lines the first and the last ones, "…" between them (the first says
  // what happened, the last most often why), each cut to `longest` characters.
  auto shaped = [&](qsizetype longest, qsizetype kept) {
    QStringList shown;
    const qsizetype head = lines.size() > kept ? (kept + 1) / 2 : lines.size();
    for (qsizetype i = 0; i < head; ++i) shown << cutInMiddle(lines[i], longest);
    if (lines.size() > kept) {
      shown << QString(QChar(0x2026));
      for (qsizetype i = lines.size() - kept / 2; i < lines.size(); ++i)
        shown << cutInMiddle(lines[i], longest);
    }
    return shown.join(QLatin1Char('\n'));
  };
  // Then lines are taken from the middle, as few as need be, whole.
  constexpr qsizetype kWhole = std::numeric_limits<qsizetype>::max();
  qsizetype fewest = 2, most = lines.size();
  while (fewest < most) {
    const qsizetype kept = (fewest + most + 1) / 2;
    if (fits(shaped(kWhole, kept)))
      fewest = kept;
    else
      most = kept - 1;
  }
  if (fits(shaped(kWhole, fewest))) return shaped(kWhole, fewest);
  // Lines too long for the screen even so (a text from outside, thousands of characters):
  // they are cut in the middle, the longest length that fits halved each time, so that their
  // ends (the reason after a name) show.
  constexpr qsizetype kShortLine = 80;
  qsizetype longest = 0;
  for (const QString& line : lines) longest = qMax(longest, line.size());
  while (longest > kShortLine) {
    longest = qMax(kShortLine, longest / 2);
    if (fits(shaped(longest, fewest))) break;
  }
  return shaped(longest, fewest);
}

std::pair<QString, QString> WidgetUserInteraction::alertTexts(const Alert& alert, const QFont& font,
                                                              const QRect& area) {
  // The box is about half its screen wide (at most 500 pixels, its icon and margins aside) and
  // grows as high as its texts: they are fitted to the screen's height, less the room of the
  // buttons, margins and frame, a quarter of it for the message.
  const int width = qMin(area.width() / 2, 500) - 100;
  const int height = area.height() - 220;
  return {fittedText(shortenedRuns(displayedText(alert.messageText)), font, width, height / 4),
          // A word wider than the box (a server's message without spaces) wraps instead of
          // running off its edge.
          wrappableText(fittedText(shortenedRuns(displayedText(alert.informativeText)), font, width,
                                   height * 3 / 4))};
}

QString WidgetUserInteraction::wrappableText(const QString& text) {
  // A run of more than this many characters without a break opportunity is too wide for an
  // alert; it gets one after every `kStep` characters, so that its lines fill the alert.
  constexpr qsizetype kLongestRun = 40;
  constexpr qsizetype kStep = 16;
  auto breaks = breaksLine;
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
  QWidget* const parent = questionParent(alert.sheetParent);
  AlertBox box(parent);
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
  const auto [message, informative] = alertTexts(alert, box.font(), screenArea(parent));
  box.setText(message);
  box.setInformativeText(informative);
  // The message box leaves its informative label to guess the format (and opens links).
  for (QLabel* label : box.findChildren<QLabel*>()) {
    if (label->objectName() == QLatin1String("qt_msgbox_informativelabel")) {
      label->setTextFormat(Qt::PlainText);
      label->setOpenExternalLinks(false);
    }
  }
  if (parent) box.setWindowModality(Qt::WindowModal);
  const QStringList titles = buttonTitles(alert);
  QList<QAbstractButton*> buttons;
  for (int i = 0; i < titles.size(); ++i) {
    // The first button is the default. The roles only place the buttons: the message box would
    // also make a lone rejecting one its Escape, which the alert's escape button decides instead.
    QPushButton* b =
        box.addButton(titles[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    if (i == 0) box.setDefaultButton(b);
    buttons << b;
  }
  Alert shown = alert;
  shown.buttons = titles;
  if (const int escape = escapeButton(shown); escape >= 0)
    box.setEscapeButton(buttons[escape]);
  else
    box.escapeAnswers = false;
  // Taken back while it is up: closed with no button clicked (-1).
  if (alert.withdrawal) {
    if (alert.withdrawal->isWithdrawn()) return -1;
    alert.withdrawal->setClose([&box] { box.done(QDialog::Rejected); });
  }
  StaysInSight inSight(&box, parent);
  box.exec();
  if (alert.withdrawal) alert.withdrawal->setClose({});
  return static_cast<int>(buttons.indexOf(box.clickedButton()));
}

int WidgetUserInteraction::runTextPrompt(const TextPrompt& prompt, QString* text) {
  const Alert& alert = prompt.alert;
  QWidget* const parent = questionParent(alert.sheetParent);
  PromptDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("TextPrompt"));
  dialog.setWindowTitle(string::plainWindowTitle(displayedText(alert.messageText)));
  if (parent) dialog.setWindowModality(Qt::WindowModal);

  auto* grid = new QGridLayout(&dialog);
  grid->setHorizontalSpacing(16);
  auto* icon = new QLabel(&dialog);
  const int iconSize = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
  icon->setPixmap(dialog.style()->standardIcon(standardIcon(alert.style)).pixmap(iconSize));
  icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  grid->addWidget(icon, 0, 0, 3, 1);

  const QRect area = screenArea(parent);
  const int height = area.height() - 260;  // the field, the buttons, margins and frame
  QLabel* message = plainLabel(
      fittedText(shortenedRuns(displayedText(alert.messageText)), dialog.font(), 290, height / 4),
      &dialog);
  message->setObjectName(QStringLiteral("messageText"));
  QFont bold = message->font();
  bold.setBold(true);
  message->setFont(bold);
  grid->addWidget(message, 0, 1);
  QLabel* informative =
      plainLabel(wrappableText(fittedText(shortenedRuns(displayedText(alert.informativeText)),
                                          dialog.font(), 290, height * 3 / 4)),
                 &dialog);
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
  if (const int escape = escapeButton(prompt); escape >= 0 && escape < buttons.size())
    dialog.escape = [button = buttons[escape]] { button->click(); };
  field->setFocus();

  StaysInSight inSight(&dialog, parent);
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

bool WidgetUserInteraction::openInProgram(const QString& url) {
  const QUrl u = QUrl::fromUserInput(url);
  return u.isValid() && QDesktopServices::openUrl(u);
}

}  // namespace n2
