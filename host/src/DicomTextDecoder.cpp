/*
 * Turns the byte values of one DICOM data set into QString by the character set the data set
 * declares. The constructor picks one of three ways once: Latin-1, UTF-8, or a DCMTK converter to
 * UTF-8. decode() then applies that way to every value. text() reads an element's string through
 * DCMTK, cuts it at its own length and decodes it, marking person names so the converter resets at
 * their delimiters. A set DCMTK cannot select falls back to Latin-1, with one log line per
 * decoder.
 */
#include "DicomTextDecoder.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcspchrs.h>

#include "foundation/Log.h"

namespace {

// Empty when the data set has no Specific Character Set or it cannot be read; the constructor
// takes empty as the default repertoire.
QString declaredCharacterSet(DcmItem& dataset) {
  OFString value;
  // The whole value: with code extensions it has several, separated by backslashes.
  if (dataset.findAndGetOFStringArray(DCM_SpecificCharacterSet, value, OFFalse).bad()) return {};
  return QString::fromLatin1(value.c_str(), qsizetype(value.length()));
}

}  // namespace

DicomTextDecoder::DicomTextDecoder(DcmItem& dataset, const QString& where)
    : DicomTextDecoder(declaredCharacterSet(dataset), where) {}

DicomTextDecoder::DicomTextDecoder(const QString& specificCharacterSet, const QString& where)
    : m_characterSet(specificCharacterSet.trimmed()) {
  const QString set = m_characterSet;
  // ISO_IR 6, ISO_IR 100 and no declaration all decode as plain Latin-1 without DCMTK, and UTF-8
  // likewise needs no converter.
  if (set.isEmpty() || set == QLatin1String("ISO_IR 6") || set == QLatin1String("ISO_IR 100")) {
    m_kind = Kind::Latin1;
    return;
  }
  if (set == QLatin1String("ISO_IR 192")) {
    m_kind = Kind::Utf8;
    return;
  }
  // Any other value, including several sets joined by backslashes for code extensions, goes to
  // DCMTK with ISO_IR 192 (UTF-8) as the destination; the converter is kept only when that
  // selection succeeds.
  auto converter = std::make_unique<DcmSpecificCharacterSet>();
  const OFCondition selected =
      converter->selectCharacterSet(OFString(set.toLatin1().constData()), "ISO_IR 192");
  if (selected.good()) {
    m_kind = Kind::Converted;
    m_converter = std::move(converter);
    return;
  }
  // Read rather than dropped: Latin-1 keeps every byte visible.
  n2::logLine(QStringLiteral("***** Specific Character Set \"%1\" cannot be converted (%2)%3; "
                             "its texts are read as Latin-1")
                  .arg(set, QString::fromLatin1(selected.text()),
                       where.isEmpty() ? QString() : QStringLiteral(" in ") + where));
  m_kind = Kind::Latin1;
}

DicomTextDecoder::~DicomTextDecoder() = default;

QString DicomTextDecoder::decode(const char* bytes, size_t length, bool personName) const {
  if (!bytes || length == 0) return {};
  switch (m_kind) {
    case Kind::Utf8:
      return QString::fromUtf8(bytes, qsizetype(length));
    case Kind::Latin1:
      return QString::fromLatin1(bytes, qsizetype(length));
    case Kind::Converted: {
      OFString utf8;
      // Code extensions switch back to the first set at each delimiter.
      const OFString delimiters = personName ? "\\^=" : "\\";
      if (m_converter->convertString(bytes, length, utf8, delimiters).good())
        return QString::fromUtf8(utf8.c_str(), qsizetype(utf8.length()));
      // A value the converter rejects still comes back as its Latin-1 bytes rather than as an
      // empty string.
      return QString::fromLatin1(bytes, qsizetype(length));
    }
  }
  return {};
}

QString DicomTextDecoder::text(DcmElement* element) const {
  if (!element) return {};
  char* value = nullptr;
  // An element without a string value, or one DCMTK cannot give as a string, yields an empty
  // result before any decoding.
  if (element->getString(value).bad() || !value) return {};
  // The value's own length: a value may hold NUL bytes before its end, which are not text.
  const size_t length = qstrnlen(value, element->getLength());
  return decode(value, length, element->getVR() == EVR_PN).trimmed();
}

QString DicomTextDecoder::text(DcmItem& item, const DcmTagKey& key) const {
  DcmElement* element = nullptr;
  if (item.findAndGetElement(key, element, OFFalse).bad()) return {};
  return text(element);
}
