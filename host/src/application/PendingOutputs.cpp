#include "host/PendingOutputs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/Alerts.h"
#include "foundation/Log.h"
#include "host/HostApplication.h"
#include "host/Wait.h"

namespace {

// The names of the outputs, one a line, a long list cut after a few.
QString listed(const QStringList& names) {
  constexpr qsizetype kListed = 8;
  QStringList lines;
  for (qsizetype i = 0; i < std::min(names.size(), kListed); ++i)
    lines << QStringLiteral("\u2022 ") + names[i];
  if (names.size() > kListed)
    lines << HostApplication::localizedString(QStringLiteral("\u2026 and %@ more."))
                 .replace(QStringLiteral("%@"), QString::number(names.size() - kListed));
  return lines.join(QLatin1Char('\n'));
}

QString waitText(qsizetype count) {
  return HostApplication::localizedString(
             QStringLiteral("Finishing the reports being written (%@)\u2026"))
      .replace(QStringLiteral("%@"), QString::number(count));
}

}  // namespace

PendingOutputs& PendingOutputs::shared() {
  static PendingOutputs* outputs = new PendingOutputs();
  return *outputs;
}

quint64 PendingOutputs::begin(const QString& description, std::function<void()> cancel) {
  const quint64 number = m_next++;
  m_outputs.emplace(number, Output{description, std::move(cancel)});
  emit changed();
  return number;
}

void PendingOutputs::end(quint64 number) {
  if (m_outputs.erase(number) > 0) emit changed();
}

QStringList PendingOutputs::descriptions() const {
  QStringList names;
  for (const auto& [number, output] : m_outputs) names << output.description;
  return names;
}

void PendingOutputs::cancelAll() {
  std::vector<quint64> numbers;
  for (const auto& [number, output] : m_outputs) numbers.push_back(number);
  for (const quint64 number : numbers) {
    const auto it = m_outputs.find(number);
    if (it == m_outputs.end()) continue;  // ended by another's cancel
    n2::logLine(QStringLiteral("***** report not written: the program quit before it was "
                               "finished: %1")
                    .arg(it->second.description));
    // The output's own cancel ends it; one that has none is let go by the program's end.
    if (const std::function<void()> cancel = it->second.cancel) cancel();
    end(number);
  }
}

bool PendingOutputs::finishBeforeQuit(bool mayStay, int patienceMs) {
  if (isEmpty()) return true;
  n2::logLine(QStringLiteral("--- the quit waits for %1 report(s) being written: %2")
                  .arg(m_outputs.size())
                  .arg(descriptions().join(QStringLiteral("; "))));
  // The panel is a window: its closing must not end the program's loop as a last window would.
  const bool quitOnLastWindow = QGuiApplication::quitOnLastWindowClosed();
  QGuiApplication::setQuitOnLastWindowClosed(false);
  // A program without widgets (none shows a window) waits without the panel. The panel blocks
  // no window: a save panel or an alert of an output is answered while it waits.
  Wait* wait =
      qobject_cast<QApplication*>(QCoreApplication::instance())
          ? Wait::showWithString(waitText(qsizetype(m_outputs.size())), 0, mayStay, Qt::NonModal)
          : nullptr;
  // Wakes the waiting at least this often (the panel's Cancel, the patience).
  QTimer tick;
  tick.start(100);
  QElapsedTimer patience;
  patience.start();
  // The question up, taken back when the last output ends.
  std::shared_ptr<n2::AlertWithdrawal> question;
  const QMetaObject::Connection ended = connect(this, &PendingOutputs::changed, this, [&] {
    if (isEmpty() && question) question->withdraw();
  });
  bool quit = true;
  while (!isEmpty()) {
    if (wait && wait->aborted()) {
      quit = false;
      break;
    }
    if (patience.elapsed() >= patienceMs) {
      n2::Alert alert;
      alert.style = n2::AlertStyle::Warning;
      alert.messageText =
          HostApplication::localizedString(QStringLiteral("Reports are still being written."));
      alert.informativeText = listed(descriptions()) + QStringLiteral("\n\n") +
                              HostApplication::localizedString(QStringLiteral(
                                  "Quitting now leaves them unwritten. Wait for them to finish?"));
      alert.buttons = {HostApplication::localizedString(QStringLiteral("Wait")),
                       HostApplication::localizedString(QStringLiteral("Quit Without Them"))};
      if (mayStay) alert.buttons << HostApplication::localizedString(QStringLiteral("Don't Quit"));
      // Escape never lets the reports go: it stays, or waits when there is nothing to stay in.
      alert.cancelButton = mayStay ? 2 : 0;
      question = std::make_shared<n2::AlertWithdrawal>();
      alert.withdrawal = question;
      const int answer = n2::userInteraction().runAlert(alert);
      question.reset();
      if (isEmpty()) break;  // done while the question was up
      if (answer == 1) {
        // Nothing of them is written from now on.
        cancelAll();
        break;
      }
      if (answer == 2 && mayStay) {
        quit = false;
        break;
      }
      patience.restart();
      continue;
    }
    // The outputs go on in the event loop: a page prints, a save panel or an alert may come up.
    // Events are taken here rather than in a loop of its own, which a quit asked meanwhile (the
    // last window closed) would end at once, again and again.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (wait) wait->setString(waitText(qsizetype(m_outputs.size())));
  }
  disconnect(ended);
  if (wait) wait->close();
  QGuiApplication::setQuitOnLastWindowClosed(quitOnLastWindow);
  if (!quit) n2::logLine(QStringLiteral("--- quit cancelled while reports were being written"));
  return quit;
}

#include "host/moc_PendingOutputs.cpp"
