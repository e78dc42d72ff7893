// The program's start: when its database window's first frame is out, the process maps none of
// the libraries that only later features need (DCMTK's data library with what it brings, its
// codecs and structured reports with the image libraries they bring, VTK, poppler and cairo,
// libcrypto), nor the modules holding them.
// The built program runs as a process on an empty database.

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

TEST(ProgramStartTest, MapsNoLateLoadedLibraryWhenItsFirstWindowAnswers) {
  int argc = 1;
  char name[] = "programstart_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("CORVIA_PLUGIN_PATH"), QString());
  for (const char* folder : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
    env.insert(QString::fromLatin1(folder), home.path());
  QProcess program;
  program.setProcessEnvironment(env);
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

}  // namespace
