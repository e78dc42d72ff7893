#pragma once
// The texts of one DICOM data set as Unicode, decoded with the character set the data set
// declares in Specific Character Set (0008,0005): "ISO_IR 192" as UTF-8, "ISO_IR 100" and no
// declaration as Latin-1 (a superset of the default repertoire, so files that put Latin-1 bytes
// there without declaring them read as they always did), every other set, code extensions
// (ISO 2022) included, through DCMTK's conversion (DcmSpecificCharacterSet). Person names keep
// their component and group delimiters ("^", "=") while their groups change character sets.
//
// A declared set that cannot be converted (unknown, or no conversion library) is logged once
// per data set and its values are read as Latin-1: a name is never dropped. Not thread-safe: one
// decoder per data set and thread.

#include <QString>
#include <memory>

class DcmElement;
class DcmItem;
class DcmSpecificCharacterSet;
class DcmTagKey;

class DicomTextDecoder {
 public:
  // The decoder of `dataset`'s declared character set. `where` names the data set (a file path)
  // in the log line of a set that cannot be converted.
  explicit DicomTextDecoder(DcmItem& dataset, const QString& where = QString());
  // The decoder of a Specific Character Set value as it stands in a file ("ISO_IR 192",
  // "\ISO 2022 IR 87", empty for the default repertoire).
  explicit DicomTextDecoder(const QString& specificCharacterSet, const QString& where = QString());
  ~DicomTextDecoder();
  DicomTextDecoder(const DicomTextDecoder&) = delete;
  DicomTextDecoder& operator=(const DicomTextDecoder&) = delete;

  // The value of `element`, decoded, with spaces trimmed at both ends. Empty for a null element
  // or one whose value cannot be read.
  QString text(DcmElement* element) const;
  // The value of `key` in `item` (not in its sequences), as text() decodes it; empty when
  // absent.
  QString text(DcmItem& item, const DcmTagKey& key) const;
  // `length` bytes of a value in the declared set; `personName` keeps "^" and "=" as
  // delimiters (code extensions are reset at each).
  QString decode(const char* bytes, size_t length, bool personName = false) const;

  // The declared set, normalized (no leading or trailing spaces).
  QString characterSet() const { return m_characterSet; }

 private:
  enum class Kind { Latin1, Utf8, Converted };
  QString m_characterSet;
  Kind m_kind = Kind::Latin1;
  std::unique_ptr<DcmSpecificCharacterSet> m_converter;
};
