/*
 * Wraps QCommandLineParser to read a program's arguments, print its usage and check how many
 * positional arguments it gets. Options and positional arguments are registered with the parser
 * and also kept in lists, so describeTo can replay them into another parser. When acceptQtOptions
 * has been called, read first takes Qt's own options, with their values, out of the arguments.
 * read returns an exit code when the program should end (0 after help, 2 after wrong use) and
 * nothing when it should go on.
 */
#include "foundation/CommandLine.h"

#include <cstdio>

namespace n2 {
namespace {

// Qt's own options of a program with windows (QGuiApplication's and QApplication's, the X11
// ones included): those that take the next word as their value, and those that take none.
const QStringList& qtOptionsWithValue() {
  // Each of these takes the argument after it as its value, and read drops that argument together
  // with the option.
  static const QStringList names{QStringLiteral("platform"),
                                 QStringLiteral("platformpluginpath"),
                                 QStringLiteral("platformtheme"),
                                 QStringLiteral("plugin"),
                                 QStringLiteral("qwindowgeometry"),
                                 QStringLiteral("qwindowicon"),
                                 QStringLiteral("qwindowtitle"),
                                 QStringLiteral("session"),
                                 QStringLiteral("display"),
                                 QStringLiteral("geometry"),
                                 QStringLiteral("style"),
                                 QStringLiteral("stylesheet"),
                                 QStringLiteral("title"),
                                 QStringLiteral("name"),
                                 QStringLiteral("icon")};
  return names;
}

const QStringList& qtSwitches() {
  static const QStringList names{QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                 QStringLiteral("nograb"),  QStringLiteral("dograb"),
                                 QStringLiteral("sync"),    QStringLiteral("testability")};
  return names;
}

// The name of `argument` when it is one of Qt's options ("-platform", "--platform"), else null.
QString qtOptionName(const QString& argument) {
  // Accepts one or two dashes, so "-platform" and "--platform" both give "platform". The debugger
  // option keeps its whole "qmljsdebugger=..." text. A lone "-" is not an option.
  if (!argument.startsWith(QLatin1Char('-')) || argument.size() < 2) return QString();
  const QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
  if (name.startsWith(QStringLiteral("qmljsdebugger="))) return name;
  if (qtOptionsWithValue().contains(name) || qtSwitches().contains(name)) return name;
  return QString();
}

}  // namespace

// -h and --help are always registered; --help-all is added only by acceptQtOptions.
CommandLine::CommandLine(const QString& description)
    : m_help({QStringLiteral("h"), QStringLiteral("help")},
             QStringLiteral("Displays this help and ends.")),
      m_helpAll(QStringLiteral("help-all"),
                QStringLiteral("Displays this help with Qt's own options and ends.")) {
  m_parser.setApplicationDescription(description);
  // "-platform" is one option, never six one-letter ones.
  m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  m_parser.addOption(m_help);
}

void CommandLine::addOption(const QCommandLineOption& option) {
  m_parser.addOption(option);
  m_options << option;
}

void CommandLine::addOptions(const QList<QCommandLineOption>& options) {
  for (const QCommandLineOption& option : options) addOption(option);
}

void CommandLine::addPositionalArgument(const QString& name, const QString& description,
                                        const QString& syntax) {
  m_parser.addPositionalArgument(name, description, syntax);
  m_positionals.append({name, description, syntax});
}

void CommandLine::setArgumentCount(qsizetype least, qsizetype most) {
  m_least = least;
  m_most = most;
}

// A repeated call changes nothing, so --help-all is registered once.
void CommandLine::acceptQtOptions() {
  if (m_qtOptions) return;
  m_qtOptions = true;
  m_parser.addOption(m_helpAll);
}

// The other parser gets its own standard help option rather than this class's, and never
// --help-all.
void CommandLine::describeTo(QCommandLineParser* parser) const {
  parser->setApplicationDescription(m_parser.applicationDescription());
  parser->addHelpOption();
  for (const QCommandLineOption& option : m_options) parser->addOption(option);
  for (const Positional& p : m_positionals)
    parser->addPositionalArgument(p.name, p.description, p.syntax);
}

QString CommandLine::usage() const {
  QString text = m_parser.helpText();
  // Without an application object the usage line has no program name of its own.
  text.replace(QStringLiteral("<executable_name>"), m_program);
  return text;
}

// Prints the program, the message and the usage to stderr; 2 is the exit code for wrong use.
int CommandLine::wrongUse(const QString& what) const {
  std::fputs(QStringLiteral("%1: %2\n\n%3").arg(m_program, what, usage()).toLocal8Bit().constData(),
             stderr);
  return 2;
}

// A value that is not an int, or is below `least`, is reported through wrongUse and gives nothing,
// so the caller should end. A value of "0" with least 1 fails this way.
std::optional<int> CommandLine::wholeNumber(const QCommandLineOption& option, int least) {
  bool read = false;
  const int number = value(option).toInt(&read);
  if (read && number >= least) return number;
  wrongUse(QStringLiteral("--%1 takes a whole number of at least %2, not \"%3\"")
               .arg(option.names().last())
               .arg(least)
               .arg(value(option)));
  return std::nullopt;
}

std::optional<int> CommandLine::read(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  m_program = arguments.value(0);
  // Qt's options are the application object's: they are taken out of what is read here.
  QStringList own;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    // The program name is never taken for a Qt option. Example: "prog -platform xcb file" leaves
    // "prog file" for the parser.
    const QString name = i > 0 && m_qtOptions ? qtOptionName(arguments[i]) : QString();
    if (name.isNull()) {
      own << arguments[i];
    } else if (qtOptionsWithValue().contains(name)) {
      if (i + 1 >= arguments.size())
        return wrongUse(QStringLiteral("the option %1 needs a value").arg(arguments[i]));
      ++i;
    }
  }
  const bool read = m_parser.parse(own);
  // Help first: "--help --wrong" helps.
  if (m_parser.isSet(m_help) || (m_qtOptions && m_parser.isSet(m_helpAll))) {
    if (m_qtOptions && m_parser.isSet(m_helpAll) && m_listsQtOptions) {
      m_helpAllAsked = true;
      return std::nullopt;  // readWithQtOptions lists them
    }
    std::fputs(usage().toLocal8Bit().constData(), stdout);
    return 0;
  }
  if (!read) return wrongUse(m_parser.errorText());
  const qsizetype count = m_parser.positionalArguments().size();
  // The counts are checked only after a successful parse.
  if (count < m_least)
    return wrongUse(m_least == 1 ? QStringLiteral("an argument is missing")
                                 : QStringLiteral("%1 arguments are needed").arg(m_least));
  // With m_most 2, the zero-based index 2 is the third positional argument, the first one too
  // many, and the message names it.
  if (count > m_most)
    return wrongUse(QStringLiteral("unexpected argument \"%1\"")
                        .arg(m_parser.positionalArguments().value(m_most)));
  return std::nullopt;
}

}  // namespace n2
