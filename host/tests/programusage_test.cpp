// The program's usage and version on a machine without a display: they are answered before the
// application object exists (which would end the program with the platform's error), from the
// built program run as a process.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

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

}  // namespace
