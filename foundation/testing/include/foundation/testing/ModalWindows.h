#pragma once
// For tests of alerts and panels shown with exec(): what to do with the modal window once it is
// up (the code that showed it blocks until it is answered). A key pressed as the user presses
// it goes to its window: QTest::keyClick(w->windowHandle(), ...), through the window system's
// path (shortcuts, then the focus widget).

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace n2::testing {

// Runs `act` on the modal window as soon as one is up and shown, looked at as the event loop
// turns (the modal window's own loop too).
inline void whenModal(std::function<void(QWidget*)> act) {
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [act, poll] {
    if (QWidget* w = QApplication::activeModalWidget(); w && w->isVisible()) {
      act(w);
      *poll = nullptr;  // the cycle through the capture ends here
      return;
    }
    QTimer::singleShot(10, *poll);
  };
  QTimer::singleShot(0, *poll);
}

}  // namespace n2::testing
