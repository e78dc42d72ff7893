#pragma once
// The texts of one DICOM data set as Unicode, decoded with the character set the data set
// declares in Specific Character Set (0008,0005). Every set DICOM defines is read:
// - no declaration and "ISO_IR 100" as Latin-1 (a superset of the default repertoire, so files
//   that put Latin-1 bytes there without declaring them read as they always did), "ISO_IR 192"
//   as UTF-8, both by Qt;
// - the other single-byte sets (ISO 8859 parts 2 to 9 and 15, TIS 620) and "GB18030" / "GBK"
//   through ICU's converters, the value whole;
// - "ISO_IR 13" and every declaration with code extensions ("ISO 2022 IR ...", several values)
//   by this decoder's own reading of the escape sequences, which designate the G0 and G1 sets
//   (JIS X 0201, 0208 and 0212, KS X 1001, GB 2312 and the single-byte sets); each run of bytes
//   of one set goes through ICU's converter for it. The sets designated go back to the
//   declared ones at each value delimiter and control (and, in person names, at each "^" and
//   "=", the component and group delimiters, which are kept).
// Bytes that cannot be decoded (a set nobody knows, a code the set does not have, a code ICU
// maps to a private-use character: a user-defined area, which means nothing agreed) show as
// U+FFFD, never as another text and never dropped, and the decoder logs one line for its data
// set. An escape sequence DICOM does not define is one U+FFFD, and so is each byte after it up
// to the next delimiter or escape sequence: the set it designates is unknown. Not thread-safe: one
// decoder per data set and thread.

#include <QString>
#include <memory>

class DcmElement;
class DcmItem;
class DcmTagKey;

namespace corviadicom {

class DicomTextDecoder {
 public:
  // The decoder of `dataset`'s declared character set. `where` names the data set (a file path)
  // in its log lines.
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
  // delimiters (code extensions are reset at each). `undecodable`, when given, tells whether
  // some of the bytes could not be decoded (and stand as U+FFFD in the text).
  QString decode(const char* bytes, size_t length, bool personName = false,
                 bool* undecodable = nullptr) const;

  // The declared set, normalized (no leading or trailing spaces).
  QString characterSet() const { return m_characterSet; }
  // Whether values are read as Latin-1 (the default repertoire, or ISO_IR 100): bytes to text
  // and nothing else, never logged.
  bool decodesAsLatin1() const { return m_kind == Kind::Latin1; }

 private:
  enum class Kind { Latin1, Utf8, Whole, Extensions };
  struct Converters;

  QString decodeWithExtensions(const char* bytes, size_t length, bool personName,
                               int* replaced) const;
  void logUndecodable(int replaced) const;

  QString m_characterSet, m_where;
  Kind m_kind = Kind::Latin1;
  // Extensions: the sets in G0 and G1 at the start of each value (CodeSet values).
  int m_initialG0 = 0, m_initialG1 = 0;
  std::unique_ptr<Converters> m_converters;
  mutable bool m_loggedUndecodable = false;
};

}  // namespace corviadicom
