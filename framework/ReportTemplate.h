#pragma once
// The marker language of report templates and the filling of a template with the values of a
// content dictionary. Pure text work: no files, no host, callable from tests directly.
//
// Markers: "<<KEY>>" is the key in upper case between double angle brackets; a repeated row
// block of the key "lesions" lies between two "<<LESIONS_ITEM>>" markers, and inside it stand
// the markers of the row dictionaries' keys.
//
// Values: a QString is text from DICOM or the user and is inserted HTML-escaped (printed as
// typed), its line breaks as "<br/>"; a ReportMarkup is inserted as it stands; a QVariantList of
// QVariantMap rows fills the row block; any other value is ignored and its marker stays.

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include "ReportFrameworkNamespace.h"
#include "ReportMarkup.h"
#include "foundation/Color.h"

namespace CORVIA_FW_NS {

class ReportTemplate {
 public:
  // "<<%@>>" with the key in upper case.
  static QString keyMarker(const QString& key);

  // & < > " ' escaped, then "\r\n", "\r", "\n" and U+0085 (next line, which the page's cleaning
  // would otherwise leave a mere blank) become "<br/>". Nothing of the text is markup: a "<br>"
  // the user typed is printed as typed.
  static QString htmlText(const QString& text);

  // The text inserted for one content value, or a null QString when the value is of a kind the
  // template ignores.
  static QString insertedText(const QVariant& value);

  // Every "<head>" (exactly that, lower case) becomes "<head><base href='file://DIR/'>" so the
  // page's relative links resolve in `folder`; DIR is `folder` percent-encoded (keeping '/'),
  // so blanks, quotes and '#' in the path cannot break the address or the attribute.
  static QString insertBaseAddress(const QString& html, const QString& folder);

  // Fills the markers and row blocks of `html` from `content`, keys in the map's order.
  // A row block whose item marker does not occur exactly twice is not filled: its item
  // markers are removed and the block text stays once.
  static QString fill(const QString& html, const QVariantMap& content);

  // "transparent" when alpha (as single precision) is not above 0, else
  // "rgba(%d, %d, %d, %g)" with each component times 255 truncated and the alpha.
  static QString cssColorString(const n2::Color& color);

  // "data:image/svg+xml;base64,..." without line breaks.
  static QString svgDataUri(const QByteArray& svg);
};

}  // namespace CORVIA_FW_NS
