#pragma once
// Patient names as files store them, in the character sets DICOM defines, with the text every
// window, list and report shows for them: the host's tests (database list, viewer) and the
// framework's (report page header) read the same table. The names with code extensions are
// the standard's own examples (Japanese, Korean, Chinese); escape sequences designate
// JIS X 0208 ("ESC $ B"), JIS X 0212 ("ESC $ ( D"), KS X 1001 ("ESC $ ) C"), GB 2312
// ("ESC $ ) A") and take back ASCII ("ESC ( B") or JIS X 0201 Romaji ("ESC ( J").

#include <QByteArray>
#include <QString>
#include <vector>

namespace hosttesting {

struct PatientNameCase {
  const char* label;
  QByteArray characterSet;   // Specific Character Set as stored (empty: not written)
  QByteArray bytes;          // Patient Name as stored
  QString shown;             // the name in its display form
  bool undecodable = false;  // bytes shown as U+FFFD, which the log tells
};

inline std::vector<PatientNameCase> patientNameCases() {
  return {
      // What Qt reads as more than characters in a window title ("[*]") and a button ("&").
      {"ASCII with marks", "", "Doe [*] & Co^Jane", QStringLiteral("Doe [*] & Co Jane")},
      {"Latin-1", "ISO_IR 100", "Buc^J\xE9r\xF4me", QStringLiteral("Buc Jérôme")},
      {"Latin-2", "ISO_IR 101", "Dvo\xF8\xE1k^Anton\xEDn", QStringLiteral("Dvořák Antonín")},
      {"Latin-3", "ISO_IR 109",
       "\xA1"
       "abib^\xD5or\xF5",
       QStringLiteral("Ħabib Ġorġ")},
      {"Latin-4", "ISO_IR 110", "B\xBArzi\xF1\xB9^J\xE0nis", QStringLiteral("Bērziņš Jānis")},
      {"Latin-5", "ISO_IR 148", "Y\xFDlmaz^\xDE\xFCkr\xFC", QStringLiteral("Yılmaz Şükrü")},
      {"Latin-9", "ISO_IR 203",
       "\xBCuvray^\xB4"
       "aklin",
       QStringLiteral("Œuvray Žaklin")},
      {"Greek", "ISO_IR 126",
       "\xD0\xE1\xF0\xE1\xE4\xFC\xF0\xEF\xF5\xEB\xEF\xF2^\xC3\xE9\xFE\xF1\xE3\xEF\xF2",
       QStringLiteral("Παπαδόπουλος Γιώργος")},
      {"Cyrillic", "ISO_IR 144", "\xB8\xD2\xD0\xDD\xDE\xD2^\xB8\xD2\xD0\xDD",
       QStringLiteral("Иванов Иван")},
      {"Hebrew", "ISO_IR 138", "\xF9\xF8\xE5\xEF^\xE3\xE1\xE5\xF8\xE4",
       QStringLiteral("שרון דבורה")},
      {"Arabic", "ISO_IR 127", "\xE2\xC8\xC7\xE6\xEA^\xE4\xE6\xD2\xC7\xD1",
       QStringLiteral("قباني لنزار")},
      {"Thai", "ISO_IR 166", "\xCA\xC1\xAA\xD2\xC2^\xE3\xA8\xB4\xD5", QStringLiteral("สมชาย ใจดี")},
      {"UTF-8 Hebrew", "ISO_IR 192",
       "\xD7\xA9\xD7\xA8\xD7\x95\xD7\x9F^\xD7\x93\xD7\x91\xD7\x95\xD7\xA8\xD7\x94",
       QStringLiteral("שרון דבורה")},
      {"JIS X 0208, three groups", "\\ISO 2022 IR 87",
       "Yamada^Tarou=\x1B$B;3ED\x1B(B^\x1B$BB@O:\x1B(B=\x1B$B$d$^$@\x1B(B^\x1B$B$?$m$&\x1B(B",
       QStringLiteral("Yamada Tarou (山田 太郎)")},
      {"JIS X 0208, no alphabetic group", "\\ISO 2022 IR 87",
       "=\x1B$B;3ED\x1B(B^\x1B$B2V;R\x1B(B=\x1B$B$d$^$@\x1B(B^\x1B$B$O$J$3\x1B(B",
       QStringLiteral("山田 花子")},
      {"JIS X 0201", "ISO_IR 13", "\xD4\xCF\xC0\xDE^\xC0\xDB\xB3", QStringLiteral("ﾔﾏﾀﾞ ﾀﾛｳ")},
      {"JIS X 0201 and 0208", "ISO 2022 IR 13\\ISO 2022 IR 87",
       "\xD4\xCF\xC0\xDE^\xC0\xDB\xB3=\x1B$B;3ED\x1B(J^\x1B$BB@O:\x1B(J=\x1B$B$d$^$@\x1B(J^"
       "\x1B$B$?$m$&\x1B(J",
       QStringLiteral("ﾔﾏﾀﾞ ﾀﾛｳ (山田 太郎)")},
      {"JIS X 0212", "\\ISO 2022 IR 87\\ISO 2022 IR 159",
       "Yamada^Kou=\x1B$B;3ED\x1B(B^\x1B$(D0!\x1B(B", QStringLiteral("Yamada Kou (山田 丂)")},
      {"KS X 1001", "\\ISO 2022 IR 149",
       "Hong^Gildong=\x1B$)C\xFB\xF3^\x1B$)C\xD1\xCE\xD4\xD7=\x1B$)C\xC8\xAB^\x1B$)"
       "C\xB1\xE6\xB5\xBF",
       QStringLiteral("Hong Gildong (洪 吉洞)")},
      {"GB18030", "GB18030",
       "Wang^XiaoDong=\xCD\xF5^\xD0\xA1\xB6\xAB=", QStringLiteral("Wang XiaoDong (王 小东)")},
      {"GBK", "GBK", "Li^Ming=\xC0\xEE^\xC3\xF7", QStringLiteral("Li Ming (李 明)")},
      {"GB 2312", "\\ISO 2022 IR 58", "Zhang^XiaoDong=\x1B$)A\xD5\xC5^\x1B$)A\xD0\xA1\xB6\xAB=",
       QStringLiteral("Zhang XiaoDong (张 小东)")},
      // What cannot be decoded is shown as U+FFFD where it stands, the rest as it is.
      {"JIS X 0208 cut short", "\\ISO 2022 IR 87", "Yamada^Tarou=\x1B$B;3E\x1B(B",
       QStringLiteral("Yamada Tarou (山\uFFFD)"), true},
      {"UTF-8 with a stray byte", "ISO_IR 192", "Doe^J\xFFne", QStringLiteral("Doe J\uFFFDne"),
       true},
      {"a set nobody knows", "ISO_IR 999", "M\xFCller^Hans", QStringLiteral("M\uFFFDller Hans"),
       true},
      // Codes a converter gives a private-use character (a byte TIS 620 leaves undefined, a
      // pair of KS X 1001's user-defined rows) mean nothing agreed: they cannot be decoded.
      {"Thai with a byte TIS 620 leaves undefined", "ISO_IR 166", "\xCA\xC1\xAA\xD2\xC2^\xFF",
       QStringLiteral("สมชาย \uFFFD"), true},
      {"KS X 1001 user-defined pair", "\\ISO 2022 IR 149",
       "Hong^Gildong=\x1B$)C\xC9\xA1^\x1B$)C\xD1\xCE", QStringLiteral("Hong Gildong (\uFFFD 吉)"),
       true},
  };
}

}  // namespace hosttesting
