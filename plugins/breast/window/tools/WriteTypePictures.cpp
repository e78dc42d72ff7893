// Writes the report's nine lesion-type pictures into a folder (the bundle's resources):
//   breast_type_pictures <folder>
#include <QDir>
#include <QFile>
#include <cstdio>

#include "BSRLesionTypePictures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: breast_type_pictures <folder>\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  for (qint64 type = 0; type < bsr::BSRLesionIcons::kTypeCount; ++type) {
    QFile file(folder.filePath(QStringLiteral("BSRLesionType%1.svg").arg(type)));
    if (!file.open(QIODevice::WriteOnly) || file.write(bsr::lesionTypePicture(type)) < 0) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
      return 1;
    }
  }
  return 0;
}
