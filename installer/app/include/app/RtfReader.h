#pragma once
// A reader of the small part of RTF that the installer's agreement uses, into a QTextDocument
// (Qt reads no RTF).
//
// Read: paragraphs (\par, a backslash before a line end), line breaks (\line), tabs, bold and
// italic (\b, \b0, \i, \i0, \plain), characters by code (\'hh in Windows code page 1252, \uN
// with \ucN fallback characters skipped) and the escaped \{ \} \\ \~ \_ \-. Groups keep and
// restore the character format. Skipped: ignorable destinations (\*), the font, colour and
// style tables, document information, pictures, objects, headers, footers and footnotes, the
// text of table rows (\trowd ... \row, paragraphs marked \intbl), \binN data. Other control
// words are ignored. Field results (\fldrslt) are shown as plain text.
//
// Input is untrusted: it must begin with "{\rtf"; size and group depth are capped; a file that
// ends inside open groups is read up to its end.

#include <QByteArray>
#include <QString>

class QTextDocument;

namespace quillon {

struct RtfLimits {
  qint64 maxBytes = 4 * 1024 * 1024;
  int maxGroupDepth = 200;
};

// Fills `document` (cleared first) from the RTF bytes. On failure the document is left empty,
// false is returned and `error` (when given) says why.
bool readRtf(const QByteArray& rtf, QTextDocument* document, QString* error = nullptr,
             const RtfLimits& limits = {});

// The same from a file. A missing, unreadable or oversized file is a failure too.
bool readRtfFile(const QString& path, QTextDocument* document, QString* error = nullptr,
                 const RtfLimits& limits = {});

}  // namespace quillon
