/*
 * A progress panel with a message, a bar that counts in 1000 steps for a positive maximum and is
 * indeterminate otherwise, and a Cancel button that only sets a flag the caller polls through
 * aborted(). Each update pumps events, user input excluded, so the panel repaints while the caller
 * works. A file-wide count holds the panels made and not yet closed; close hides the panel and
 * deletes it later, and each panel leaves the count once, by close or by its destructor.
 */
#include "host/Wait.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
int g_openPanels = 0;
constexpr int kBarSteps = 1000;
}  // namespace

Wait* Wait::showWithString(const QString& text, double maxProgress, bool showCancel,
                           Qt::WindowModality modality) {
  auto* w = new Wait(text, maxProgress, showCancel, modality);
  w->show();
  w->raise();
  w->activateWindow();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return w;
}

Wait::Wait(const QString& text, double maxProgress, bool showCancel, Qt::WindowModality modality)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_maxProgress(maxProgress) {
  ++g_openPanels;
  setWindowModality(modality);
  auto* layout = new QVBoxLayout(this);
  m_label = new QLabel(text, this);
  m_bar = new QProgressBar(this);
  m_bar->setRange(0, maxProgress > 0 ? kBarSteps : 0);  // no maximum: an indeterminate bar
  m_bar->setTextVisible(false);
  m_cancel = new QPushButton(tr("Cancel"), this);
  m_cancel->setVisible(showCancel);
  connect(m_cancel, &QPushButton::clicked, this, [this] { m_aborted = true; });
  layout->addWidget(m_label);
  layout->addWidget(m_bar);
  layout->addWidget(m_cancel, 0, Qt::AlignRight);
  setMinimumWidth(360);
}

Wait::~Wait() {
  if (!m_closed) --g_openPanels;
}

void Wait::incrementBy(double amount) {
  m_progress += amount;
  refresh();
}

void Wait::setString(const QString& text) {
  m_label->setText(text);
  refresh();
}

void Wait::refresh() {
  if (m_maxProgress > 0) {
    // Progress 1 of maximum 4 gives 0.25, so the bar shows 250 of 1000 steps; beyond the maximum
    // it stays full.
    const double f = std::clamp(m_progress / m_maxProgress, 0.0, 1.0);
    m_bar->setValue(static_cast<int>(std::lround(f * kBarSteps)));
  }
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void Wait::reject() {
  // Escape: the dialog would hide itself while its work goes on unseen.
  if (!m_cancel->isHidden()) m_aborted = true;
}

void Wait::close() {
  if (m_closed) return;
  m_closed = true;
  --g_openPanels;
  hide();
  deleteLater();
}

int Wait::openPanelCount() {
  return g_openPanels;
}

#include "host/moc_Wait.cpp"
