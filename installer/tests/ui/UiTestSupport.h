#pragma once
// What the account windows' tests share: the application object made before any test (the
// web engine needs it first), the main bundle on the installer's resources, and ways to act
// on a modal window while it runs.

#include "AccountTestSupport.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace quillon::testing {

// Runs `act` on the first modal window that `accept` takes, as soon as it is up.
inline void whenModal(
    std::function<void(QWidget*)> act,
    std::function<bool(QWidget*)> accept = [](QWidget*) { return true; }) {
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [act, accept, poll] {
    QWidget* w = QApplication::activeModalWidget();
    if (w && w->isVisible() && accept(w)) {
      act(w);
      return;
    }
    QTimer::singleShot(10, *poll);
  };
  QTimer::singleShot(0, *poll);
}

template <typename T>
void whenModalOf(std::function<void(T*)> act) {
  whenModal([act](QWidget* w) { act(qobject_cast<T*>(w)); },
            [](QWidget* w) { return qobject_cast<T*>(w) != nullptr; });
}

}  // namespace quillon::testing
