#include "install/TemporaryFolder.h"

#include <QDateTime>
#include <QTemporaryFile>

#include "foundation/FileManagerExtensions.h"

namespace quillon {

bool privateTemporaryFolderWorks() {
  const QString dir = n2::fm::tmpDirPath();
  if (dir.isEmpty()) return false;
  QTemporaryFile file(dir + QStringLiteral("/test-XXXXXX.txt"));
  if (!file.open()) return false;
  const QByteArray text = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8();
  if (file.write(text) != text.size() || !file.flush() || !file.seek(0)) return false;
  return file.readAll() == text;
}

}  // namespace quillon
