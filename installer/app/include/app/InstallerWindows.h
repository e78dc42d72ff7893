#pragma once
// The installer's window (with the Install button and the menu that brings it back) and the
// progress panel shown while the install runs.

#include <QMainWindow>
#include <QWidget>

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;

namespace quillon {

class InstallerWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit InstallerWindow(QWidget* parent = nullptr);

  QPushButton* installButton() const { return m_install; }
  // The program's menu: "Installer Window" brings this window back, "Quit Quillon" quits.
  QMenu* programMenu() const { return m_menu; }
  void setHeading(const QString& text);
  void setDetail(const QString& text);

 signals:
  void installRequested();
  void windowMenuItemChosen();
  void quitChosen();
  void closeRequested();  // the window's close: the owner decides what follows

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QLabel* m_heading;
  QLabel* m_detail;
  QPushButton* m_install;
  QMenu* m_menu;
};

// A panel with the wait text and a busy bar that turns while the main loop runs. The user
// cannot close it: the install sequence orders it out.
class ProgressPanel : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressPanel(QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const;
  QProgressBar* bar() const { return m_bar; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QLabel* m_label;
  QProgressBar* m_bar;
};

}  // namespace quillon
