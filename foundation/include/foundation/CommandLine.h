#pragma once
// A program's command line, read before anything else happens: before the application object
// (which a program with windows cannot make without a display) and before any file is touched.
// --help (-h) prints the usage on standard output and ends the program with status 0; a wrong
// use (an unknown option, an option without its value, too many or too few arguments, a value
// the program refuses) prints what is wrong and the usage on standard error and ends it with 2.
//
// A program with windows also takes Qt's own options ("-platform NAME", "-style NAME", ...),
// which pass through to its application object untouched, and answers --help-all with its
// usage followed by Qt's options, which only an application object of its kind can list.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

namespace n2 {

class CommandLine {
 public:
  explicit CommandLine(const QString& description);

  void addOption(const QCommandLineOption& option);
  void addOptions(const QList<QCommandLineOption>& options);
  void addPositionalArgument(const QString& name, const QString& description,
                             const QString& syntax = {});
  // How many positional arguments the program takes (none unless set).
  void setArgumentCount(qsizetype least, qsizetype most);
  // Qt's own options pass through, and --help-all lists them (readWithQtOptions).
  void acceptQtOptions();

  // Reads the command line. Nothing: the program runs on. A value: the status the program ends
  // with now, the usage printed. A program that accepts Qt's options calls readWithQtOptions.
  std::optional<int> read(int argc, char** argv);
  // read(), and for --help-all Qt's options listed by an `Application` made on the headless
  // platform just for that.
  template <class Application>
  std::optional<int> readWithQtOptions(int argc, char** argv);

  // A wrong use the program found itself (a value it refuses): `what` and the usage on
  // standard error. Returns the status to end with (2).
  int wrongUse(const QString& what) const;
  // The usage, as --help prints it.
  QString usage() const;
  // The option's value as a whole number of at least `least`; nothing when it is not one, the
  // mistake told as wrongUse tells it (the program then ends with 2).
  std::optional<int> wholeNumber(const QCommandLineOption& option, int least);

  bool isSet(const QCommandLineOption& option) const { return m_parser.isSet(option); }
  QString value(const QCommandLineOption& option) const { return m_parser.value(option); }
  QStringList values(const QCommandLineOption& option) const { return m_parser.values(option); }
  QStringList positionalArguments() const { return m_parser.positionalArguments(); }

 private:
  struct Positional {
    QString name, description, syntax;
  };
  // The same options and arguments in `parser`, for a listing of Qt's options.
  void describeTo(QCommandLineParser* parser) const;

  QCommandLineParser m_parser;
  QList<QCommandLineOption> m_options;
  QList<Positional> m_positionals;
  QCommandLineOption m_help;
  QCommandLineOption m_helpAll;
  QString m_program;
  qsizetype m_least = 0;
  qsizetype m_most = 0;
  bool m_qtOptions = false;
  bool m_listsQtOptions = false;  // readWithQtOptions lists them for --help-all
  bool m_helpAllAsked = false;
};

// The command line of a tool whose one argument is the folder its files go into, with Qt's own
// options: the folder goes to `folder`, made when missing once `checkOptions` (the tool's own
// option values, told with wrongUse) has found nothing wrong, so that a wrong use makes nothing.
// A value is the status the tool ends with now (the usage told, a wrong value, or the folder
// that cannot be made).
template <class Application>
std::optional<int> readOutputFolder(CommandLine& commandLine, int argc, char** argv,
                                    QString* folder,
                                    const std::function<std::optional<int>()>& checkOptions = {});

template <class Application>
std::optional<int> CommandLine::readWithQtOptions(int argc, char** argv) {
  m_listsQtOptions = true;
  const std::optional<int> ended = read(argc, argv);
  if (!m_helpAllAsked) return ended;
  // Qt lists its options only for the application object of the running program, and the
  // headless platform needs no display. The parser prints them and ends the program.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int count = 1;
  char* first[] = {argv[0], nullptr};
  Application application(count, first);
  QCommandLineParser parser;
  describeTo(&parser);
  parser.process(QStringList{QString::fromLocal8Bit(argv[0]), QStringLiteral("--help-all")});
  return 0;
}

template <class Application>
std::optional<int> readOutputFolder(CommandLine& commandLine, int argc, char** argv,
                                    QString* folder,
                                    const std::function<std::optional<int>()>& checkOptions) {
  commandLine.addPositionalArgument(QStringLiteral("output-folder"),
                                    QStringLiteral("Where the files go (made when missing)."));
  commandLine.setArgumentCount(1, 1);
  commandLine.acceptQtOptions();
  if (const std::optional<int> ended =
          commandLine.template readWithQtOptions<Application>(argc, argv))
    return ended;
  if (checkOptions)
    if (const std::optional<int> wrong = checkOptions()) return wrong;
  *folder = commandLine.positionalArguments().first();
  if (!QDir().mkpath(*folder)) {
    std::fprintf(stderr, "cannot create %s\n", qPrintable(*folder));
    return 1;
  }
  return std::nullopt;
}

}  // namespace n2
