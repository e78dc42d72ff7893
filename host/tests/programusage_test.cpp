// The programs' usage and version on a machine without a display: they are answered before the
// application object exists (which would end the program with the platform's error), from the
// built programs run as processes.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace {

const QString kProgram = QStringLiteral(CORVIA_BINARY_DIR "/host/corvia");

class ProgramUsageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "programusage_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) app = new QCoreApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app;
    app = nullptr;
  }
  static inline QCoreApplication* app = nullptr;
};

TEST_F(ProgramUsageTest, HelpAndVersionNeedNoDisplay) {
  const QString usage = QStringLiteral("Usage: ") + kProgram + QStringLiteral(" [options]");
  const struct {
    QStringList arguments;
    QString expected;  // a pattern the whole standard output must match
  } cases[] = {
      {{"--help"}, QRegularExpression::escape(usage) + ".*--database <DIR>.*--run-plugin <NAME>.*"},
      {{"-h"}, QRegularExpression::escape(usage) + ".*--import <DIR>.*"},
      // A platform named on the command line cannot be reached either.
      {{"-platform", "xcb", "--help"}, QRegularExpression::escape(usage) + ".*"},
      {{"--version"}, "Corvia \\d+\\.\\d+\\S*\n"},
      {{"-v"}, "Corvia \\d+\\.\\d+\\S*\n"},
  };
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    env.remove(QString::fromLatin1(name));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(kProgram, c.arguments);
    ASSERT_TRUE(program.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(c.expected),
                                   QRegularExpression::DotMatchesEverythingOption)
                    .match(out)
                    .hasMatch())
        << out.toStdString();
    EXPECT_EQ(err, QString());
  }
}

// Every other program of the build: --help prints its usage and ends it with 0, a wrong option
// prints what is wrong and the usage on standard error and ends it with 2, and neither starts
// anything, asks for a display or writes a file.
TEST_F(ProgramUsageTest, EveryProgramAnswersHelpAndAWrongOptionAndTouchesNothing) {
  const QStringList programs =
      QStringLiteral(CORVIA_USAGE_PROGRAMS).split(QLatin1Char('|'), Qt::SkipEmptyParts);
  ASSERT_GT(programs.size(), 10);
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    env.remove(QString::fromLatin1(name));
  for (const char* name :
       {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
    env.insert(QString::fromLatin1(name), home.path());
  auto touched = [&] {
    return QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  };
  // Every program at once with the same arguments; each one's status and what it wrote.
  struct Ran {
    int status = -1;
    QString out, err;
  };
  auto runAll = [&](const QStringList& arguments) {
    std::vector<std::unique_ptr<QProcess>> running;
    for (const QString& program : programs) {
      running.push_back(std::make_unique<QProcess>());
      running.back()->setProcessEnvironment(env);
      running.back()->setWorkingDirectory(home.path());
      running.back()->start(program, arguments);
    }
    std::vector<Ran> ran;
    for (auto& p : running) {
      Ran r;
      if (p->waitForFinished(120000) && p->exitStatus() == QProcess::NormalExit)
        r.status = p->exitCode();
      else
        p->kill();
      r.out = QString::fromLocal8Bit(p->readAllStandardOutput());
      r.err = QString::fromLocal8Bit(p->readAllStandardError());
      ran.push_back(r);
    }
    return ran;
  };

  const std::vector<Ran> helped = runAll({"--help"});
  EXPECT_EQ(touched(), QStringList());
  const std::vector<Ran> refused = runAll({"--no-such-option"});
  EXPECT_EQ(touched(), QStringList());
  // A wrong value (here a region of three numbers, for the tools that take one) is a wrong use
  // too: told before the output folder is made.
  const std::vector<Ran> wrongValue = runAll({"--region", "0,0,1", "out"});
  EXPECT_EQ(touched(), QStringList());
  for (qsizetype i = 0; i < programs.size(); ++i) {
    SCOPED_TRACE(programs[i].toStdString());
    const QString name = QFileInfo(programs[i]).fileName();
    const Ran& help = helped[std::size_t(i)];
    EXPECT_EQ(help.status, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith("Usage: ")) << help.out.left(200).toStdString();
    EXPECT_TRUE(help.out.section('\n', 0, 0).contains(name)) << help.out.left(200).toStdString();
    EXPECT_EQ(help.err, QString());
    const Ran& wrong = refused[std::size_t(i)];
    EXPECT_EQ(wrong.status, 2) << wrong.err.toStdString();
    EXPECT_EQ(wrong.out, QString());
    EXPECT_TRUE(wrong.err.contains("no-such-option")) << wrong.err.left(300).toStdString();
    EXPECT_TRUE(wrong.err.contains("Usage: ")) << wrong.err.left(300).toStdString();
    EXPECT_EQ(wrongValue[std::size_t(i)].status, 2) << wrongValue[std::size_t(i)].err.toStdString();
  }
}

// corvia-synth writes as many slices as asked for, or refuses a count beyond what its study takes
// (before it makes the folder), and --help says the limits.
TEST_F(ProgramUsageTest, TheStudyWriterWritesTheSlicesAskedForOrRefusesBeyondItsLimit) {
  const QString synth = QStringLiteral(CORVIA_BINARY_DIR "/host/corvia-synth");
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  const auto run = [&](const QStringList& arguments, QString* out, QString* err) {
    QProcess program;
    program.start(synth, arguments);
    if (!program.waitForFinished(120000)) return -1;
    *out = QString::fromLocal8Bit(program.readAllStandardOutput());
    *err = QString::fromLocal8Bit(program.readAllStandardError());
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  };
  QString out, err;
  ASSERT_EQ(run({"--help"}, &out, &err), 0) << err.toStdString();
  const QString help = out.simplified();  // its lines broken anywhere
  for (const char* limit : {"1 to 1000", "2 to 4000", "16 to 1024"})
    EXPECT_TRUE(help.contains(QLatin1String(limit))) << limit << "\n" << out.toStdString();

  const struct {
    QStringList arguments;
    int status;
    int files;  // written under the output folder (-1: the folder is never made)
  } cases[] = {
      {{"--slices", "1001", "--size", "16"}, 2, -1},
      {{"--slices", "2000"}, 2, -1},
      {{"--kind", "cta", "--slices", "4001", "--size", "16"}, 2, -1},
      {{"--kind", "cta", "--slices", "1"}, 2, -1},
      {{"--size", "8"}, 2, -1},
      {{"--size", "1025"}, 2, -1},
      {{"--slices", "7", "--size", "16"}, 0, 7},
      {{"--slices", "1000", "--size", "16"}, 0, 1000},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const QString folder = work.filePath(QString::number(++n));
    EXPECT_EQ(run(QStringList{"--out", folder} + c.arguments, &out, &err), c.status)
        << err.toStdString();
    if (c.files < 0) {
      EXPECT_FALSE(QFileInfo::exists(folder));
      EXPECT_TRUE(err.contains(QLatin1String("to"))) << err.toStdString();
      continue;
    }
    const QStringList written =
        QDir(folder + QStringLiteral("/study1/T2_AX")).entryList(QDir::Files);
    EXPECT_EQ(written.size(), c.files);
    EXPECT_TRUE(out.startsWith(QString::number(c.files) + QLatin1String(" files written")))
        << out.toStdString();
  }
}

// Qt's own options are listed by --help-all of the programs with windows, and only there.
TEST_F(ProgramUsageTest, HelpAllListsQtsOptions) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    env.remove(QString::fromLatin1(name));
  QProcess program;
  program.setProcessEnvironment(env);
  for (const QStringList& arguments : {QStringList{"--help"}, QStringList{"--help-all"}}) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    program.start(kProgram, arguments);
    ASSERT_TRUE(program.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(out.contains("--database <DIR>")) << out.toStdString();
    EXPECT_TRUE(out.contains("--help-all"));
    const bool all = arguments.first() == "--help-all";
    for (const char* qt : {"-platform", "-qwindowgeometry"})
      EXPECT_EQ(out.contains(QString::fromLatin1(qt) + " "), all) << qt << "\n"
                                                                  << out.toStdString();
  }
}

}  // namespace
