#pragma once
// The class-wide "current view" of a diagram (a class operation such as `+view` that answers the
// diagram view created last), as a guarded pointer: the view sets itself when it is made and
// clears itself when it goes, and a destroyed view reads as none even if it forgot to clear.
//
// View-side only: views, their tests and view-side helpers may ask for it; models, lists and
// report code never do (they get what they need passed in, or emit signals the window
// connects). One pointer per View type and per plug-in (each plug-in has its own copy of the
// kit). Main thread only.

#include <QObject>
#include <QPointer>
#include <type_traits>

namespace kit {

template <class View>
class CurrentView {
  static_assert(std::is_base_of_v<QObject, View>, "a current view is a QObject");

 public:
  // The view set last, or nullptr when there is none (any more).
  static View* get() { return pointer().data(); }
  // Makes `view` the current one (its constructor calls it).
  static void set(View* view) { pointer() = view; }
  // Forgets `view` when it is the current one (its destructor calls it).
  static void clear(const View* view) {
    if (pointer().data() == view) pointer().clear();
  }

 private:
  static QPointer<View>& pointer() {
    static QPointer<View> current;
    return current;
  }
};

}  // namespace kit
