#pragma once
// A note in the window, right under a findings table or a field, that says why what the user
// typed was not taken (a length beyond what the organ holds, text that is not a number, a text
// longer than its cell holds). It stays until the user acts: its dismiss button, or the next edit
// taken (dismiss). A tool tip vanishes as soon as the editor closes and takes the focus with it;
// this note does not, and it survives the editor it speaks of.
//
// It never moves anything in the window: it takes its room from the bottom of the view or text
// field it is under, whose place in the layout stays what it was (its top and its rows stay
// where the user is about to click; when the field is at its least height the note covers its
// bottom). Only under a field that cannot be made lower (one line) does the layout make room for
// it. Hidden it takes no room, so the window looks as it did before anything was refused. Whoever
// tells it logs the reason.
//
// A note told while its window is shown but not in front (the typing was taken as the focus left
// for another window) is not seen yet, until its window is activated or markSeen: the window
// keeps it in front of the user before it goes (EditsInProgress::mayGo). Main thread only.

#include <QFrame>
#include <QLayout>
#include <QPointer>
#include <QString>

#include "ReportFrameworkNamespace.h"

class QLabel;
class QToolButton;

namespace CORVIA_FW_NS {

class NotePlace;

class EditRefusalBanner : public QFrame {
  Q_OBJECT
 public:
  // Placed at the bottom of the place of `below` in the box or grid layout holding it (at the end
  // of the parent's layout otherwise). `dismissText` is the dismiss button's tool tip (the
  // user's language).
  EditRefusalBanner(QWidget* below, const QString& dismissText);
  ~EditRefusalBanner() override;

  // Shows `why`, in place of what it showed.
  void tell(const QString& why);
  // Hides the note (the user acted).
  void dismiss();
  // What the note says ("" when hidden).
  QString text() const;
  // Counts every tell, so that a caller can see whether something was told since a moment.
  quint64 toldCount() const { return m_told; }
  // Told while its window was shown but not in front, and not seen since (see above).
  bool isToldUnseen() const { return m_unseen && !isHidden(); }
  void markSeen() { m_unseen = false; }

 protected:
  bool event(QEvent* event) override;

 private:
  NotePlace* placeInLayout() const;

  QLabel* m_label = nullptr;
  QToolButton* m_dismiss = nullptr;
  // Where it shows, shared with the layout; null when it is merely at the end of one.
  NotePlace* m_place = nullptr;
  QPointer<QLayout> m_holder;
  quint64 m_told = 0;
  bool m_unseen = false;
};

}  // namespace CORVIA_FW_NS
