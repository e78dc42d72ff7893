// Shows one server message with a quit timer of half a second and leaves it alone: the quit
// timer must end the program with status 0 and "didQuitNormally" written.
//   ui_quit_timer_probe <defaults.ini> <message URL>

#include "account/AccountContext.h"
#include "account/MemorySecretStore.h"
#include "ui/WebViewAlert.h"

#include "foundation/UserDefaults.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: ui_quit_timer_probe <defaults.ini> <message URL>\n");
    return 2;
  }
  QTemporaryDir suite;
  n2::UserDefaults defaults(QString::fromLocal8Bit(argv[1]));
  n2::UserDefaults hostSuite(suite.filePath("host.ini"));
  quillon::MemorySecretStore secrets;
  quillon::AccountContext context(defaults, hostSuite, secrets);
  quillon::WebViewAlert::setTiming({5, 0.5});
  const QUrl url(QString::fromLocal8Bit(argv[2]));
  // Nobody answers: only the quit timer ends the window, and with it the program.
  QTimer::singleShot(0, [&] { quillon::WebViewAlert::alertWithURL(context, url); });
  return app.exec();
}
