// A bare Qt window program, the yardstick of the start-up benchmark: a main window with a menu,
// an empty tree and a status bar, shown the way `corvia` shows its database window, saying so with
// the line the benchmark waits for once its first frame is out and the event loop has turned after
// it (as the program does). It sets the shared OpenGL contexts as the program does (the web engine
// needs them): the application object makes a GL context then, and without one (a window system
// without GL) this is no yardstick for the program and it ends.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QOpenGLContext>
#include <QStatusBar>
#include <QTreeWidget>
#include <QWindow>
#include <cstdio>

#include "foundation/CommandLine.h"

namespace {

// Posts the line when the window is first exposed: the frame is painted and flushed while the
// expose event is handled, and the posted call runs after.
class FirstFrame : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = static_cast<QWindow*>(watched);
    if (event->type() == QEvent::Expose && window->isExposed()) {
      window->removeEventFilter(this);
      QMetaObject::invokeMethod(
          this,
          [] {
            std::fprintf(stderr, "--- database window shown: 0 studies, 0 images\n");
            std::fflush(stderr);
          },
          Qt::QueuedConnection);
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  n2::CommandLine commandLine(
      QStringLiteral("A bare Qt window, the yardstick of the start-up benchmark."));
  commandLine.acceptQtOptions();
  if (const std::optional<int> ended = commandLine.readWithQtOptions<QApplication>(argc, argv))
    return *ended;
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  if (!QOpenGLContext::globalShareContext() || !QOpenGLContext::globalShareContext()->isValid()) {
    std::fprintf(stderr, "bare window: no GL context on %s\n",
                 qPrintable(QGuiApplication::platformName()));
    return 1;
  }
  QMainWindow window;
  auto* tree = new QTreeWidget(&window);
  tree->setHeaderLabels({"Patient", "Study Description", "Date", "Modality", "Images"});
  window.setCentralWidget(tree);
  window.menuBar()->addMenu("&File")->addAction("&Quit", &app, &QApplication::quit);
  window.statusBar()->showMessage("0 studies");
  window.resize(900, 420);
  FirstFrame firstFrame;
  window.show();
  // Made by show(); exposed later, by the window system.
  window.windowHandle()->installEventFilter(&firstFrame);
  return app.exec();
}
