// Writes the report's nine lesion-type pictures into a folder (the bundle's resources):
//   breast_type_pictures <folder>
#include <QDir>
#include <QFile>
#include <cstdio>

#include "BSRLesionTypePictures.h"
#include "foundation/CommandLine.h"

// Nothing happens to any folder until the command line has been read and accepted.
int main(int argc, char** argv) {
  n2::CommandLine commandLine(
      QStringLiteral("Writes the report's nine lesion-type pictures into a folder."));
  commandLine.addPositionalArgument(QStringLiteral("folder"),
                                    QStringLiteral("An existing folder (the bundle's resources)."));
  commandLine.setArgumentCount(1, 1);
  // When read hands back a status, main returns it at once, before any file is opened.
  if (const std::optional<int> ended = commandLine.read(argc, argv)) return *ended;
  const QDir folder(commandLine.positionalArguments().first());
  for (qint64 type = 0; type < bsr::BSRLesionIcons::kTypeCount; ++type) {
    QFile file(folder.filePath(QStringLiteral("BSRLesionType%1.svg").arg(type)));
    // WriteOnly empties a file already there. The first failure ends the run and leaves the files
    // already written. A type with no picture writes zero bytes, which is not below zero, so it
    // leaves an empty file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bsr::lesionTypePicture(type)) < 0) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
      return 1;
    }
  }
  return 0;
}
