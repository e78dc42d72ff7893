/*
 * Implements the shared helpers: uidFor hashes a name into a fixed UID, and saveNew writes a DICOM
 * file through a temporary beside the destination, which SafeFile::publish then moves into place.
 */
#include "SyntheticSupport.h"
#include "SyntheticModuleParts.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QCryptographicHash>
#include <QFile>
#include <string>

#include "host/SafeFile.h"

namespace corviadicom {

namespace synthetic {

QString uidFor(const QString& name) {
  // The first 16 bytes of the SHA-1 digest, read big-endian, form the 128-bit value.
  const QByteArray h = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1);
  unsigned __int128 v = 0;
  for (int i = 0; i < 16; ++i) v = (v << 8) | static_cast<unsigned char>(h.at(i));
  // Bits 76..79, the high nibble of byte 6, are set to 5.
  v &= ~(static_cast<unsigned __int128>(0xF000) << 64);  // version nibble: name-based (5)
  v |= static_cast<unsigned __int128>(0x5000) << 64;
  std::string digits;
  // Digits are built by repeated division by 10, at most 39 of them, so the UID stays within 44
  // characters.
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  return QStringLiteral("2.25.") + QString::fromStdString(digits);
}

bool saveNew(DcmFileFormat& file, const QString& path, QString* error) {
  const QString temp = SafeFile::temporaryPathNextTo(path);
  const QByteArray local = QFile::encodeName(temp);
  const OFCondition c = file.saveFile(OFFilename(local.constData()), EXS_LittleEndianExplicit);
  QString why;
  if (c.bad()) {
    QFile::remove(temp);
    why = QString::fromLatin1(c.text());
  } else if (SafeFile::publish(temp, path, &why)) {
    return true;
  }
  if (error) *error = QStringLiteral("%1: %2").arg(path, why);
  return false;
}

}  // namespace synthetic

}  // namespace corviadicom
