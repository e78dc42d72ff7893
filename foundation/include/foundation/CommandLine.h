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
#include <QString>
#include <QStringList>
#include <cstdlib>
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

}  // namespace n2
