#pragma once
// The window class of every host viewer: the 2D viewer (ViewerController), the MPR viewer
// (MPRController), the curved MPR viewer (CPRController) and the 3D viewer (VRController).
// Plug-ins find the viewer in front by going through HostApplication::orderedWindows() and
// taking the first visible window of this class (HostApplication::isWindowVisible).
// A viewer asks for the size it would like; shown, its frame is kept inside the screen's
// available area (ScreenPlacement: shrunk and moved as little as needed), placed again once the
// window system has framed it (the title bar's height is known only then) and again when the
// program resizes it later (a viewer read in the background takes its size once its images are
// in), so that a small screen shows the whole viewer. Main thread only.

#include <QMainWindow>

class CRVWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit CRVWindow(QWidget* parent = nullptr);
  ~CRVWindow() override;

  // The controller of the viewer: the window itself, which a plug-in tells apart with
  // qobject_cast<ViewerController*>, <MPRController*>, <CPRController*> or <VRController*>.
  virtual QObject* windowController();
};
