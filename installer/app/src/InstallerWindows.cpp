/*
 * Builds the installer's two windows. InstallerWindow shows a heading, a plain-text detail and the
 * Install button, plus a menu with Installer Window and Quit items. It only emits signals, and
 * even its close control becomes closeRequested, so its owner decides whether to hide or quit.
 * ProgressPanel is a fixed-size dialog with a label and a busy bar that the user cannot close.
 */
#include "app/InstallerWindows.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "Localized.h"

namespace quillon {
InstallerWindow::InstallerWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("installerWindow"));
  auto* central = new QWidget(this);
  m_heading = new QLabel(central);
  QFont headingFont = m_heading->font();
  headingFont.setPointSizeF(headingFont.pointSizeF() * 1.6);
  headingFont.setBold(true);
  m_heading->setFont(headingFont);
  m_detail = new QLabel(central);
  m_detail->setWordWrap(true);
  // Plain text, so a root path containing < or & is shown as written and is never taken as rich
  // text.
  m_detail->setTextFormat(Qt::PlainText);
  m_install = new QPushButton(localized("Install"), central);
  m_install->setDefault(true);
  m_install->setAutoDefault(true);
  m_install->setMinimumWidth(120);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_install);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(28, 24, 28, 20);
  layout->setSpacing(14);
  layout->addWidget(m_heading);
  layout->addWidget(m_detail);
  layout->addStretch(1);
  layout->addLayout(buttons);
  setCentralWidget(central);

  m_menu = menuBar()->addMenu(localized("Quillon"));
  QAction* windowItem = m_menu->addAction(localized("Installer Window"));
  windowItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
  m_menu->addSeparator();
  QAction* quitItem = m_menu->addAction(localized("Quit Quillon"));
  quitItem->setShortcut(QKeySequence::Quit);

  connect(m_install, &QPushButton::clicked, this, &InstallerWindow::installRequested);
  connect(windowItem, &QAction::triggered, this, &InstallerWindow::windowMenuItemChosen);
  connect(quitItem, &QAction::triggered, this, &InstallerWindow::quitChosen);
  resize(540, 240);
}

void InstallerWindow::setHeading(const QString& text) {
  m_heading->setText(text);
}

void InstallerWindow::setDetail(const QString& text) {
  m_detail->setText(text);
}

void InstallerWindow::closeEvent(QCloseEvent* event) {
  // The close is refused here; the owner hides the window or ends the program when it gets
  // closeRequested.
  event->ignore();
  emit closeRequested();
}

ProgressPanel::ProgressPanel(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("installingPanel"));
  setWindowTitle(localized("Installing"));
  m_label = new QLabel(this);
  m_label->setTextFormat(Qt::PlainText);
  m_bar = new QProgressBar(this);
  m_bar->setRange(0, 0);  // busy: it turns for as long as the main loop runs
  m_bar->setTextVisible(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(12);
  layout->addWidget(m_label);
  layout->addWidget(m_bar);
  setFixedSize(440, 110);
}

void ProgressPanel::setText(const QString& text) {
  m_label->setText(text);
}

QString ProgressPanel::text() const {
  return m_label->text();
}

void ProgressPanel::closeEvent(QCloseEvent* event) {
  // Ignoring every close keeps the panel up while the sequence runs; the Installer hides it
  // through hideProgress.
  event->ignore();
}

}  // namespace quillon

#include "app/moc_InstallerWindows.cpp"
