#pragma once
// The labelling panel: the spine region, the draw mode, the extra vertebra and the display of
// the labels (each shows the filter's value, follows it and sets it through the filter), Stop,
// Reset and the manual. Its visibility decides whether drawn ROIs are taken as input, and
// closing it in any way (close box, Stop, or the filter) stops the workflow, which stores the
// labelling: when that fails and the user keeps the panel open, the close is refused.
//
// The filter owns the controller; `plugin` points back without owning. The window comes from
// the form "VertalignWindowController.ui", loaded when it is first asked for; its frame is kept
// in the user defaults under the form's "frameAutosaveName". Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "foundation/Bundle.h"

class QWidget;

namespace Ui {
class VertalignWindowController;
}

namespace vertalign {

class VertalignFilter;

class VertalignWindowController : public QObject {
  Q_OBJECT
 public:
  static const QString kManualPage;  // the plug-in's manual on the maker's web site

  // `bundle` gives the panel's texts (the plug-in's string tables).
  explicit VertalignWindowController(const n2::Bundle& bundle = {});
  ~VertalignWindowController() override;

  // The panel, loaded on first use.
  QWidget* window();
  bool isWindowLoaded() const { return m_window != nullptr; }
  bool isWindowVisible() const;

  VertalignFilter* plugin() const { return m_plugin; }
  void setPlugin(VertalignFilter* plugin);

  // Closes the window when it is shown (which stops the workflow); nothing when it is closed.
  // False when the window stays open (the labelling could not be stored and the user kept it).
  bool close();

  // Actions of the buttons. Stop closes the window (which stops the workflow); without a shown
  // window it stops the workflow alone.
  void stopWorkFlow();
  void reset();
  void openHelp();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void windowDidLoad();
  // Stops the workflow and keeps the frame; false when the close is refused.
  bool windowWillClose();
  void refresh();
  QString text(const QString& key) const;

  n2::Bundle m_bundle;
  std::unique_ptr<QWidget> m_window;
  std::unique_ptr<Ui::VertalignWindowController> m_ui;
  QPointer<VertalignFilter> m_plugin;
  QMetaObject::Connection m_settingsConnection;
  QString m_frameAutosaveName;
};

}  // namespace vertalign
