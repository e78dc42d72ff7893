// Resolves the localized-string markers of a small template with the bundled string tables,
// then writes a property list and reads it back.
//
// Usage: foundation_demo [language] [resource-folder]

#include "foundation/Bundle.h"
#include "foundation/CommandLine.h"
#include "foundation/LocalizedMarkers.h"
#include "foundation/PropertyList.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv) {
  n2::CommandLine commandLine(
      QStringLiteral("Resolves the localized-string markers of a small template with the bundled "
                     "string tables, then writes a property list and reads it back."));
  commandLine.addPositionalArgument(QStringLiteral("language"),
                                    QStringLiteral("The language of the markers (en)."),
                                    QStringLiteral("[language]"));
  commandLine.addPositionalArgument(QStringLiteral("resource-folder"),
                                    QStringLiteral("The folder of the string tables."),
                                    QStringLiteral("[resource-folder]"));
  // Zero to two positional arguments are accepted.
  commandLine.setArgumentCount(0, 2);
  // read() returns an exit code when the program should end at once; the command line is read
  // before the application object exists.
  if (const std::optional<int> ended = commandLine.read(argc, argv)) return *ended;
  QCoreApplication app(argc, argv);
  const QStringList args = commandLine.positionalArguments();
  // Missing arguments fall back to English and to the resource folder fixed at build time by
  // CORVIA_FOUNDATION_RESOURCES.
  const QString language = args.value(0, QStringLiteral("en"));
  const QString resources = args.value(1, QStringLiteral(CORVIA_FOUNDATION_RESOURCES));

  const n2::Bundle bundle(resources);
  if (!bundle.isValid()) {
    std::fprintf(stderr, "No resource folder at %s\n", qPrintable(resources));
    return 1;
  }
  // Made the main bundle, so lookups through Bundle::main() use these string tables too.
  n2::Bundle::setMain(bundle);

  QFile templateFile(bundle.pathForResource(QStringLiteral("demo"), QStringLiteral("html")));
  if (!templateFile.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "No demo.html in %s\n", qPrintable(resources));
    return 1;
  }
  const QString page = n2::resolveNSLocalizedStringsForLanguage(
      QString::fromUtf8(templateFile.readAll()), language, &bundle, false);
  std::printf("%s\n", page.toUtf8().constData());

  // Markup characters, a nested list of dictionaries, a real, an integer, a boolean and a UTC
  // date, so the round trip covers each kind of value.
  const QVariantMap state{
      {QStringLiteral("conclusion"), QStringLiteral("No lesion <found> & nothing to add.")},
      {QStringLiteral("lesions"),
       QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("A")},
                                {QStringLiteral("size"), 0.1},
                                {QStringLiteral("score"), 4},
                                {QStringLiteral("visible"), true}}}},
      {QStringLiteral("saved"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC)},
  };
  n2::PropertyListError error;
  // On failure the optional is empty and error holds the message printed below.
  const std::optional<QByteArray> xml = n2::PropertyList::toXml(state, &error);
  if (!xml) {
    std::fprintf(stderr, "Cannot write the property list: %s\n", qPrintable(error.message));
    return 1;
  }
  std::printf("%s", xml->constData());
  const std::optional<QVariant> back = n2::PropertyList::fromXml(*xml, &error);
  // Equal only when parsing succeeded and the structure read back matches; otherwise the exit code
  // is 1.
  const bool same = back && n2::PropertyList::equal(*back, state);
  std::printf("Round trip: %s\n", same ? "equal" : qPrintable(error.message));
  return same ? 0 : 1;
}
