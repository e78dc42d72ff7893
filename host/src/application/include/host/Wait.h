#pragma once
// The host's progress panel: a small window with a text, a progress bar and an optional Cancel
// button, shown while the caller works on the main thread. Main thread only.

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

class Wait : public QDialog {
  Q_OBJECT
 public:
  // Shows a new panel and returns it. The panel belongs to itself: `close` hides it and deletes
  // it later (at the next event loop pass), so the caller must not use it after `close`. It
  // blocks every other window unless `modality` says otherwise. Escape is its Cancel (with none,
  // Escape does nothing: the panel stays until its work is over).
  static Wait* showWithString(const QString& text, double maxProgress, bool showCancel,
                              Qt::WindowModality modality = Qt::ApplicationModal);

  // Advances the bar and lets the panel repaint (the caller usually blocks the event loop).
  void incrementBy(double amount);
  void setString(const QString& text);
  double progress() const { return m_progress; }
  double maxProgress() const { return m_maxProgress; }
  // True once the user pressed Cancel.
  bool aborted() const { return m_aborted; }

  void close();

  // The number of panels shown and not yet closed (for tests).
  static int openPanelCount();

 protected:
  void reject() override;

 private:
  Wait(const QString& text, double maxProgress, bool showCancel, Qt::WindowModality modality);
  ~Wait() override;
  void refresh();

  QLabel* m_label;
  QProgressBar* m_bar;
  QPushButton* m_cancel;
  double m_progress = 0;
  double m_maxProgress;
  bool m_aborted = false;
  bool m_closed = false;
};
