#include "DicomTextDecoder.h"
#include "DicomModuleParts.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <QStringDecoder>
#include <QStringList>
#include <array>
#include <cstring>
#include <string>

#include "foundation/Log.h"

namespace corviadicom {

namespace {

// The graphic character sets DICOM's code extensions designate (and the single-byte sets
// without them).
enum CodeSet : int {
  kNoSet,
  kAscii,        // ISO-IR 6
  kJisRoman,     // ISO-IR 14, JIS X 0201 Romaji (G0)
  kJisKatakana,  // ISO-IR 13, JIS X 0201 Katakana (G1)
  kLatin1,
  kLatin2,
  kLatin3,
  kLatin4,
  kCyrillic,
  kArabic,
  kGreek,
  kHebrew,
  kLatin5,
  kLatin9,
  kThai,
  kJis0208,  // ISO-IR 87, two bytes in G0
  kJis0212,  // ISO-IR 159, two bytes in G0
  kKsx1001,  // ISO-IR 149, two bytes in G1
  kGb2312,   // ISO-IR 58, two bytes in G1
  kGb18030,  // no code extensions
  kGbk,      // no code extensions
  kSetCount
};

struct SetInfo {
  CodeSet set;
  const char* term;    // "IR 100" in "ISO_IR 100" and "ISO 2022 IR 100"; null: no term of its own
  const char* escape;  // the escape sequence designating it, after ESC
  bool g1;             // designated into G1 (else G0)
  const char* icu;     // ICU's converter; null: decoded here
};

constexpr SetInfo kSets[] = {
    {kAscii, "IR 6", "(B", false, nullptr},
    {kJisRoman, nullptr, "(J", false, nullptr},
    {kJisKatakana, "IR 13", ")I", true, nullptr},
    {kLatin1, "IR 100", "-A", true, "ISO-8859-1"},
    {kLatin2, "IR 101", "-B", true, "ISO-8859-2"},
    {kLatin3, "IR 109", "-C", true, "ISO-8859-3"},
    {kLatin4, "IR 110", "-D", true, "ISO-8859-4"},
    {kCyrillic, "IR 144", "-L", true, "ISO-8859-5"},
    {kArabic, "IR 127", "-G", true, "ISO-8859-6"},
    {kGreek, "IR 126", "-F", true, "ISO-8859-7"},
    {kHebrew, "IR 138", "-H", true, "ISO-8859-8"},
    {kLatin5, "IR 148", "-M", true, "ISO-8859-9"},
    {kLatin9, "IR 203", "-b", true, "ISO-8859-15"},
    {kThai, "IR 166", "-T", true, "TIS-620"},
    // JIS X 0208 and 0212 go through EUC-JP, whose code sets 1 and 3 they are (bytes with the
    // high bit set; 0212's with a single shift 3 before each character).
    {kJis0208, "IR 87", "$B", false, "EUC-JP"},
    {kJis0212, "IR 159", "$(D", false, "EUC-JP"},
    // KS X 1001 and GB 2312 in G1 are EUC-KR and EUC-CN as they stand.
    {kKsx1001, "IR 149", "$)C", true, "EUC-KR"},
    {kGb2312, "IR 58", "$)A", true, "GB2312"},
    {kGb18030, nullptr, nullptr, false, "GB18030"},
    {kGbk, nullptr, nullptr, false, "GBK"},
};

const SetInfo* infoOf(int set) {
  for (const SetInfo& s : kSets)
    if (s.set == set) return &s;
  return nullptr;
}

// The set a defined term names ("ISO_IR 144", "ISO 2022 IR 144"); kNoSet when none.
CodeSet setOfTerm(const QString& term, bool* extensions) {
  *extensions = term.startsWith(QLatin1String("ISO 2022 "));
  if (term == QLatin1String("GB18030")) return kGb18030;
  if (term == QLatin1String("GBK")) return kGbk;
  QString ir;
  if (term.startsWith(QLatin1String("ISO_IR ")))
    ir = term.mid(4);
  else if (*extensions)
    ir = term.mid(9);
  if (ir.isEmpty()) return kNoSet;
  for (const SetInfo& s : kSets)
    if (s.term && ir == QLatin1String(s.term)) return s.set;
  return kNoSet;
}

bool twoBytes(int set) {
  return set == kJis0208 || set == kJis0212 || set == kKsx1001 || set == kGb2312;
}

constexpr char16_t kReplacement = 0xFFFD;

// Counts what ICU cannot decode and puts U+FFFD in its place (ICU's own substitution gives
// U+001A for some single-byte sets).
void U_CALLCONV countAndReplace(const void* context, UConverterToUnicodeArgs* args,
                                const char* /*codeUnits*/, int32_t /*length*/,
                                UConverterCallbackReason reason, UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;
  ++*static_cast<int*>(const_cast<void*>(context));
  *error = U_ZERO_ERROR;
  const UChar replacement = kReplacement;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

}  // namespace

// ICU's converters of the sets met so far, opened when first needed.
struct DicomTextDecoder::Converters {
  std::array<UConverter*, kSetCount> open{};
  int replaced = 0;  // bytes (or sequences) ICU could not decode, counted by the callback

  ~Converters() {
    for (UConverter* c : open)
      if (c) ucnv_close(c);
  }

  // `bytes` in `set` (as ICU takes them); U+FFFD for each byte when ICU has no converter.
  QString convert(int set, const char* bytes, size_t length) {
    if (length == 0) return {};
    const SetInfo* s = infoOf(set);
    UConverter*& c = open[size_t(set)];
    if (!c && s && s->icu) {
      UErrorCode error = U_ZERO_ERROR;
      c = ucnv_open(s->icu, &error);
      if (U_SUCCESS(error))
        ucnv_setToUCallBack(c, countAndReplace, &replaced, nullptr, nullptr, &error);
      if (U_FAILURE(error)) {
        if (c) ucnv_close(c);
        c = nullptr;
        n2::logLine(QStringLiteral("***** ICU has no converter \"%1\" (%2)")
                        .arg(QLatin1String(s->icu), QLatin1String(u_errorName(error))));
      }
    }
    if (!c) {
      replaced += int(length);
      return QString(qsizetype(length), QChar(kReplacement));
    }
    // Never more UTF-16 units than bytes in these sets; room to spare all the same.
    QString out(qsizetype(length) * 2 + 2, Qt::Uninitialized);
    UErrorCode error = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(c, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                                    bytes, int32_t(length), &error);
    if (U_FAILURE(error)) {
      replaced += int(length);
      return QString(qsizetype(length), QChar(kReplacement));
    }
    out.truncate(n);
    replacePrivateUse(out);
    return out;
  }

  // Codes the converter maps to private-use characters (a user-defined area of the set, a byte
  // its standard leaves undefined) stand for nothing agreed: they are bytes that cannot be
  // decoded, and shown and counted as such. Each such character, one unit or a surrogate pair
  // (planes 15 and 16), becomes one U+FFFD.
  void replacePrivateUse(QString& text) {
    qsizetype to = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
      const char16_t c = text.at(i).unicode();
      const bool high =
          c >= 0xDB80 && c <= 0xDBFF && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
      if ((c >= 0xE000 && c <= 0xF8FF) || high) {
        text[to++] = QChar(kReplacement);
        ++replaced;
        if (high) ++i;
        continue;
      }
      text[to++] = text.at(i);
    }
    text.truncate(to);
  }
};

namespace {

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
    : m_characterSet(specificCharacterSet.trimmed()), m_where(where) {
  const QString set = m_characterSet;
  if (set.isEmpty() || set == QLatin1String("ISO_IR 6") || set == QLatin1String("ISO_IR 100")) {
    m_kind = Kind::Latin1;
    return;
  }
  const QStringList values = set.split(QLatin1Char('\\'));
  // UTF-8 takes no code extensions: whatever follows it is not looked at.
  if (values.first().trimmed() == QLatin1String("ISO_IR 192")) {
    m_kind = Kind::Utf8;
    return;
  }
  QStringList unknown;
  bool extensions = values.size() > 1;
  const QString first = values.first().trimmed();
  bool firstExtends = false;
  const CodeSet firstSet = first.isEmpty() ? kAscii : setOfTerm(first, &firstExtends);
  extensions = extensions || firstExtends;
  for (qsizetype i = 1; i < values.size(); ++i) {
    const QString value = values[i].trimmed();
    bool ignored = false;
    if (!value.isEmpty() && setOfTerm(value, &ignored) == kNoSet) unknown << value;
  }
  if (firstSet == kNoSet) unknown.prepend(first);
  m_converters = std::make_unique<Converters>();

  if (firstSet == kGb18030 || firstSet == kGbk) {
    // Sets that cannot take code extensions: the value whole, whatever follows.
    m_kind = Kind::Whole;
    m_initialG0 = firstSet;
  } else if (!extensions && firstSet != kNoSet && firstSet != kJisKatakana && !twoBytes(firstSet)) {
    m_kind = firstSet == kLatin1 ? Kind::Latin1 : Kind::Whole;
    m_initialG0 = firstSet;
  } else {
    // The default repertoire in G0 and, of a single-byte first set, its upper half in G1 (for
    // ISO-IR 13, JIS X 0201's two halves); escape sequences change them within a value.
    m_kind = Kind::Extensions;
    m_initialG0 = firstSet == kJisKatakana ? kJisRoman : kAscii;
    const SetInfo* s = infoOf(firstSet);
    m_initialG1 = s && s->g1 && !twoBytes(firstSet) ? firstSet : kNoSet;
  }
  if (!unknown.isEmpty()) {
    n2::logLine(QStringLiteral("***** Specific Character Set \"%1\": no character set \"%2\"%3; "
                               "what it would decode is shown as replacement characters")
                    .arg(set, unknown.join(QStringLiteral("\", \"")),
                         where.isEmpty() ? QString() : QStringLiteral(" in ") + where));
  }
}

DicomTextDecoder::~DicomTextDecoder() = default;

void DicomTextDecoder::logUndecodable(int replaced) const {
  if (replaced == 0 || m_loggedUndecodable) return;
  m_loggedUndecodable = true;
  n2::logLine(
      QStringLiteral("***** %1 bytes of a text in Specific Character Set \"%2\"%3 cannot "
                     "be decoded; they are shown as replacement characters")
          .arg(replaced)
          .arg(m_characterSet, m_where.isEmpty() ? QString() : QStringLiteral(" in ") + m_where));
}

QString DicomTextDecoder::decode(const char* bytes, size_t length, bool personName,
                                 bool* undecodable) const {
  if (undecodable) *undecodable = false;
  if (!bytes || length == 0) return {};
  switch (m_kind) {
    case Kind::Latin1:
      return QString::fromLatin1(bytes, qsizetype(length));
    case Kind::Utf8: {
      QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
      QString out = utf8.decode(QByteArrayView(bytes, qsizetype(length)));
      if (utf8.hasError()) {
        logUndecodable(int(out.count(QChar(kReplacement))));
        if (undecodable) *undecodable = true;
      }
      return out;
    }
    case Kind::Whole: {
      m_converters->replaced = 0;
      QString out = m_converters->convert(m_initialG0, bytes, length);
      logUndecodable(m_converters->replaced);
      if (undecodable) *undecodable = m_converters->replaced > 0;
      return out;
    }
    case Kind::Extensions: {
      int replaced = 0;
      QString out = decodeWithExtensions(bytes, length, personName, &replaced);
      logUndecodable(replaced);
      if (undecodable) *undecodable = replaced > 0;
      return out;
    }
  }
  return {};
}

QString DicomTextDecoder::decodeWithExtensions(const char* bytes, size_t length, bool personName,
                                               int* replaced) const {
  Converters& converters = *m_converters;
  converters.replaced = 0;
  int g0 = m_initialG0, g1 = m_initialG1;
  QString out;
  out.reserve(qsizetype(length));
  // Bytes of one set waiting for its converter, as the converter takes them.
  std::string run;
  int runSet = kNoSet;
  size_t runCodes = 0;  // bytes of a two-byte G0 set in the run (to pair them)
  const auto flush = [&] {
    if (!run.empty()) out += converters.convert(runSet, run.data(), run.size());
    run.clear();
    runCodes = 0;
  };
  const auto replace = [&] {
    out += QChar(kReplacement);
    ++*replaced;
  };
  const auto take = [&](int set) {
    if (runSet != set) flush();
    runSet = set;
  };

  // After an escape sequence DICOM does not define, the set of what follows is unknown: every
  // byte is replaced up to the next delimiter (where the declared sets return) or escape.
  bool unknownSet = false;
  const auto isDelimiter = [personName](unsigned char c) {
    return c == '\\' || c == '\r' || c == '\n' || c == '\t' || c == '\f' ||
           (personName && (c == '^' || c == '='));
  };
  size_t i = 0;
  while (i < length) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1B) {
      flush();
      const SetInfo* designated = nullptr;
      for (const SetInfo& s : kSets) {
        const size_t n = s.escape ? std::strlen(s.escape) : 0;
        if (n > 0 && i + 1 + n <= length && std::memcmp(bytes + i + 1, s.escape, n) == 0) {
          designated = &s;
          break;
        }
      }
      if (!designated) {
        // The sequence itself (ESC, intermediate bytes, a final byte) stands for one
        // replacement character.
        replace();
        ++i;
        while (i < length && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;
        if (i < length && bytes[i] >= 0x30 && bytes[i] <= 0x7E) ++i;
        unknownSet = true;
        continue;
      }
      unknownSet = false;
      (designated->g1 ? g1 : g0) = designated->set;
      i += 1 + std::strlen(designated->escape);
      continue;
    }
    if (unknownSet) {
      if (isDelimiter(c)) {
        out += QChar(c);
        g0 = m_initialG0;
        g1 = m_initialG1;
        unknownSet = false;
      } else {
        replace();
      }
      ++i;
      continue;
    }
    if (c < 0x80) {
      if (twoBytes(g0) && c > 0x20 && c < 0x7F) {
        // A byte of a two-byte character in G0 (delimiters included: "^" and "=" can be one).
        take(g0);
        if (g0 == kJis0212 && runCodes % 2 == 0) run += char(0x8F);
        run += char(c | 0x80);
        ++runCodes;
        ++i;
        continue;
      }
      flush();
      out += g0 == kJisRoman && c == 0x7E ? QChar(0x203E) : QChar(c);
      ++i;
      if (isDelimiter(c)) {
        g0 = m_initialG0;
        g1 = m_initialG1;
      }
      continue;
    }
    // The upper half: G1.
    if (g1 == kJisKatakana) {
      flush();
      if (c >= 0xA1 && c <= 0xDF)
        out += QChar(0xFF61 + (c - 0xA1));
      else
        replace();
      ++i;
      continue;
    }
    if (g1 == kNoSet) {
      flush();
      replace();
      ++i;
      continue;
    }
    take(g1);
    run += char(c);
    ++i;
  }
  flush();
  *replaced += converters.replaced;
  return out;
}

QString DicomTextDecoder::text(DcmElement* element) const {
  if (!element) return {};
  char* value = nullptr;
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

}  // namespace corviadicom
