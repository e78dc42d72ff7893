#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class DicomImage;

// The order of a plug-in's saved states (the SR documents of its series in a study), the latest
// first, shared by every report window and the spine labelling:
//   1. states dated up to now before those dated after now (another workstation's clock may be
//      ahead: such a state must not hide the saves made here for ever);
//   2. states whose moment is known before those whose moment is not (a date and time that are no
//      moment: none, a day that does not exist, a time missing or malformed, several values; or
//      an offset from UTC that is not one): a state of unknown moment is never taken silently
//      over a sound one, nor ordered by another attribute's date or by midnight;
//   3. by moment: the content date and time at the file's offset from UTC, else in local time.
//      States of a stretch of local time the clocks went through twice (files without an offset)
//      cannot be told apart by their times: each counts as the stretch's first moment, so their
//      instance numbers order them;
//   4. by instance number, then by SOP instance UID (the same order at every run).
class SavedStateOrder {
 public:
  // The order at `nowMs` (milliseconds since the epoch).
  explicit SavedStateOrder(qint64 nowMs);

  // Sorts `states` latest first.
  void sort(QList<DicomImage*>& states) const;
  // Whether `a` and `b` are two states that only their SOP instance UIDs order.
  bool tie(const DicomImage* a, const DicomImage* b) const;
  // Whether `image` is dated after now (a state of unknown moment never is).
  bool isDatedAfter(const DicomImage* image) const;

  // Why the moment of `image` is uncertain.
  enum class Uncertainty {
    None,
    UnreadableOffset,  // its offset from UTC is not one: ordered after every state of known moment
    RepeatedTime,      // a local time the clocks went through twice: ordered by instance number
                       // among the states of that stretch
    UnreadableMoment,  // its date and time are no moment: ordered after every state of known
                       // moment (its date() is invalid)
  };
  static Uncertainty uncertainty(const DicomImage* image);
  // The offset from UTC the file of `image` gives, as written (read again from the file): what
  // the user is told of an offset that is not one.
  static QString declaredOffset(const DicomImage* image);
  // The date and time the file of `image` gives, as written with their attributes' names (read
  // again from the file): what the user is told of a date and time that are no moment.
  static QString declaredMoment(const DicomImage* image);

 private:
  struct Key;
  Key key(const DicomImage* image) const;

  qint64 m_now;
};
