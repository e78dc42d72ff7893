// A bare Qt window program, the yardstick of the start-up benchmark: a main window with a menu,
// an empty tree and a status bar, shown headless the way `corvia` shows its database window,
// saying so at the first turn of its event loop with the line the benchmark waits for. It sets the
// shared OpenGL contexts as the program does (the web engine needs them), which Qt acts on when
// the application object is made.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QMainWindow window;
  auto* tree = new QTreeWidget(&window);
  tree->setHeaderLabels({"Patient", "Study Description", "Date", "Modality", "Images"});
  window.setCentralWidget(tree);
  window.menuBar()->addMenu("&File")->addAction("&Quit", &app, &QApplication::quit);
  window.statusBar()->showMessage("0 studies");
  window.resize(900, 420);
  window.show();
  QTimer::singleShot(0, &window, [] {
    std::fprintf(stderr, "--- database window shown: 0 studies, 0 images\n");
    std::fflush(stderr);
  });
  return app.exec();
}
