// The program's start: when its database window's first frame is out, the process maps none of
// the libraries that only later features need (DCMTK's data library with what it brings, its
// codecs and structured reports with the image libraries they bring, VTK, poppler and cairo,
// libcrypto), nor the modules holding them. And a start that asks for a screenshot ends
// whatever its first series does, and whatever alert comes before its window. And the end of
// its application object waits for long work still under way.
// The built program runs as a process on a database of the test's own.

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "HostWorkers.h"
#include "foundation/testing/SmallDisk.h"
#include "host/testing/StudyFixture.h"

namespace {

// Before any thread: the full disk below is a small disk of this program's own.
const bool kProgramStartPrivateMounts = n2::testing::SmallDisk::enterPrivateMountNamespace();

// The program started headless, as on a bare machine: without a display, which the headless
// platform would take for its OpenGL context (mapping the GL driver and what it brings at start,
// whatever the program itself loads).
QProcessEnvironment privateEnvironment(const QTemporaryDir& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY"})
    env.remove(QString::fromLatin1(display));
  env.insert(QStringLiteral("CORVIA_PLUGIN_PATH"), QString());
  for (const char* folder : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
    env.insert(QString::fromLatin1(folder), home.path());
  return env;
}

// Runs the program with `arguments` to its end: false, the program killed, when it has not ended
// within minutes (not a measure of speed: without its end it would wait for ever). `output` has
// what it wrote.
bool runsToItsEnd(QProcess& program, const QStringList& arguments, QString* output) {
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(QStringLiteral(CORVIA_BINARY_DIR "/host/corvia"), arguments);
  if (!program.waitForStarted(30000)) {
    *output = QStringLiteral("not started: ") + program.errorString();
    return false;
  }
  const bool ended = program.waitForFinished(180000);
  *output = QString::fromUtf8(program.readAll());
  if (!ended) {
    program.kill();
    program.waitForFinished(10000);
  }
  return ended;
}

TEST(ProgramStartTest, MapsNoLateLoadedLibraryWhenItsFirstWindowAnswers) {
  int argc = 1;
  char name[] = "programstart_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  QTemporaryDir home;
  QProcess program;
  program.setProcessEnvironment(privateEnvironment(home));
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(QStringLiteral(CORVIA_BINARY_DIR "/host/corvia"),
                {QStringLiteral("--database"), home.filePath(QStringLiteral("db"))});
  ASSERT_TRUE(program.waitForStarted(30000));
  QString output;
  for (QDeadlineTimer deadline(60000);
       !output.contains(QStringLiteral("--- database window shown"));) {
    ASSERT_FALSE(deadline.hasExpired()) << output.toStdString();
    ASSERT_EQ(program.state(), QProcess::Running) << output.toStdString();
    program.waitForReadyRead(200);
    output += QString::fromUtf8(program.readAll());
  }
  QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  const QByteArray mapped = maps.readAll();
  ::kill(pid_t(program.processId()), SIGTERM);
  EXPECT_TRUE(program.waitForFinished(30000));

  ASSERT_TRUE(mapped.contains("libcorviahost.so"));  // the maps are the program's
  for (const char* library : {"libcorviahost_dicom.so",
                              "libcorviahost_codecs.so",
                              "libcorviahost_sr.so",
                              "libcorviahost_vtk.so",
                              "libcorviahost_pdf.so",
                              "libdcmdata",
                              "liboflog",
                              "libofstd",
                              "libxml2",
                              "libdcmjpeg",
                              "libdcmjpls",
                              "libijg8",
                              "libijg12",
                              "libijg16",
                              "libdcmtkcharls",
                              "libdcmsr",
                              "libdcmimage",
                              "libdcmimgle",
                              "libtiff",
                              "libcrypto",
                              "libvtk",
                              "libpoppler",
                              "libcairo"})
    EXPECT_FALSE(mapped.contains(library)) << library;
}

// `--import DIR --screenshot F` whose first series has no image that can be shown (files without
// pixel data): the viewer closes and an alert says why, and the picture is taken with the alert
// in it and the program ends, as it does once a viewer shows its images.
TEST(ProgramStartTest, AScreenshotEndsTheProgramWhateverItsFirstSeriesDoes) {
  int argc = 1;
  char name[] = "programstart_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  QTemporaryDir home;
  hosttesting::StudySpec spec;
  spec.images = 2;
  spec.pixels = false;
  ASSERT_EQ(hosttesting::writeStudy(home.filePath(QStringLiteral("study")), spec).size(), 2);
  QProcess program;
  program.setProcessEnvironment(privateEnvironment(home));
  const QString shot = home.filePath(QStringLiteral("shot.png"));
  QString output;
  ASSERT_TRUE(runsToItsEnd(program,
                           {QStringLiteral("--database"), home.filePath(QStringLiteral("db")),
                            QStringLiteral("--import"), home.filePath(QStringLiteral("study")),
                            QStringLiteral("--screenshot"), shot},
                           &output))
      << output.toStdString();
  EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(QFile::exists(shot)) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("--- imported 2 images"))) << output.toStdString();
}

// `--screenshot F` whose database folder brings an alert before the window (a full disk: its
// folder cannot be written into; its data folder a link: it cannot be opened): the picture is
// taken with the alert in it and the program ends, as it does at an alert after the window.
TEST(ProgramStartTest, AScreenshotEndsTheProgramAtAnAlertBeforeItsWindow) {
  int argc = 1;
  char name[] = "programstart_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  const struct {
    const char* name;
    bool fullDisk;  // else DATABASE is a link
    int exitCode;
  } cases[] = {
      {"a full disk", true, 0},
      {"a data folder that is a link", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir home;
    const QString base = home.filePath(QStringLiteral("db"));
    std::unique_ptr<n2::testing::SmallDisk> disk;
    if (c.fullDisk) {
      if (!n2::testing::SmallDisk::available()) {
        std::printf("skipped: %s\n", qPrintable(n2::testing::SmallDisk::unavailableReason()));
        continue;
      }
      disk = std::make_unique<n2::testing::SmallDisk>(base, 64 * 1024);
      ASSERT_TRUE(disk->isMounted()) << disk->error().toStdString();
      disk->fill();
    } else {
      ASSERT_TRUE(QDir().mkpath(base));
      ASSERT_TRUE(QFile::link(home.path(), QDir(base).filePath(QStringLiteral("DATABASE"))));
    }
    QProcess program;
    program.setProcessEnvironment(privateEnvironment(home));
    const QString shot = home.filePath(QStringLiteral("shot.png"));
    QString output;
    ASSERT_TRUE(runsToItsEnd(
        program, {QStringLiteral("--database"), base, QStringLiteral("--screenshot"), shot},
        &output))
        << output.toStdString();
    EXPECT_EQ(program.exitCode(), c.exitCode) << output.toStdString();
    EXPECT_TRUE(QFile::exists(shot)) << output.toStdString();
  }
}

// The application object's end (the program's, once the quit has closed its windows) waits for
// long work still under way: what such a work lets go at its end (a 3D preparation its scene)
// would otherwise meet the libraries' own ends after main has returned, and crash the program at
// its quit.
TEST(ProgramStartTest, TheApplicationsEndWaitsForLongWorkUnderWay) {
  const auto ended = std::make_shared<std::atomic<bool>>(false);
  {
    int argc = 1;
    char name[] = "programstart_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    hostworkers::LongWork::start([ended](const hostworkers::LongWork&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      *ended = true;
    });
  }
  EXPECT_TRUE(*ended);
}

}  // namespace
