#pragma once
// Facts about the running host application that plug-ins ask for: its short version text, its
// appearance, its own strings and the order of its windows. Main thread only.

#include <QList>
#include <QString>
#include <optional>

class QWidget;

// Operations of the plug-in interface that a plug-in may probe before relying on them. This host
// offers all of them; tests withdraw one to stand for an older host.
enum class HostCapability {
  Point3DArchiving,     // patient points can be stored in a plug-in's saved state
  PixBodyPartExamined,  // DCMPix::bodyPartExamined
  ROIKeyImagesFlag,     // ROI::dontDisplayInKeyImagesWindow
  ROIStringTags,        // ROI::stringTags
  ROIResamplePoints,    // ROI::resamplePoints
};

// The host's dark-appearance flag: true while the host draws with its dark appearance. Plug-ins
// read it at every drawing. Change it with HostApplication::setDarkAppearance (which repaints).
extern bool gDarkAppearance;

class HostApplication {
 public:
  // What a process that starts as the program does sets before its application object exists:
  // the shared OpenGL contexts that the report plug-ins' web engine needs, and the application's
  // name and version. The program calls it first thing, and so do the processes that stand for
  // it (benchmarks).
  static void prepareProcess();
  // What the program sets once its application object exists, before its first window: a style
  // (the application's own, behind a proxy) whose menu bar and toolbar overflow icons are read
  // from their image files only when first drawn. Reading them at once made Qt load every image
  // format plug-in with the first menu bar, long before any overflow shows. Idempotent; needs the
  // QApplication.
  static void prepareApplication();

  // The host's short version text (the platform's "CFBundleShortVersionString"), "9.0" unless
  // changed. Tests change it to exercise the plug-ins' version checks.
  static QString shortVersionString();
  static void setShortVersionString(const QString& version);

  // The version test of the report plug-ins, on a short version text: the first two
  // "."-separated components joined with nothing between them, read as an integer from their
  // leading digits (optional sign; 0 when there is none; saturated to the 32-bit range).
  // "7.4.1" -> 74, "10.2" -> 102, "7.10" -> 710, "a.b" -> 0. std::nullopt when the text has
  // fewer than two components ("7", "").
  static std::optional<int> versionNumber(const QString& shortVersion);

  static bool darkAppearance() { return gDarkAppearance; }
  // Sets gDarkAppearance and repaints every widget.
  static void setDarkAppearance(bool dark);

  // The text of `key` in the host's own string table, in the user's language (the main
  // bundle's lookup: the first of the system's preferred languages that the host has a table
  // for, then English); the key itself when no table has an entry.
  static QString localizedString(const QString& key);

  // The application's windows, front-most first: every top-level window and dialog, shown or
  // hidden, minimised or not. Qt keeps no stacking order, so the host records it from the show
  // and activation events of every window once the first viewer window exists (or the first
  // call here); windows never shown or activated since then come last. Test a window with
  // isWindowVisible before taking it for the one in front.
  static QList<QWidget*> orderedWindows();
  // True for a window that is shown and not minimised (Qt calls a minimised window visible).
  static bool isWindowVisible(const QWidget* window);
  // Starts recording the window order (idempotent; needs the QApplication).
  static void startWindowOrderTracking();
  // Restores `window` when it is minimised, raises and activates it, and counts it as the
  // front-most window at once: the window system activates it later, and a caller that goes on
  // to ask for the window in front (to place a panel over it) must get this one.
  static void bringToFront(QWidget* window);

  // Whether the host offers `capability` (true unless a test withdrew it).
  static bool supports(HostCapability capability);
  static void setSupports(HostCapability capability, bool offered);
};
