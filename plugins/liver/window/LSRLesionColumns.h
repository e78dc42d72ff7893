#pragma once
// The liver lesion fields, once, for the three places that list them (kit/Columns.h): the
// window's lesion table, the CSV export and the report rows.
//
//   identifier           table header      CSV header               report key        text
//   "index"              "Index"           "Index"                  "index"           "%d"
//   12 characteristics   their names       their names ("Wash-Out") -                 "%d" (0/1)
//   "size"               "Size" [unit]     -                        "size"            formatter
//   "sizeInCentimeters"  -                 "Size [cm]"              -                 number or ""
//   "iconSize"           -                 "Icon Size"              -                 "%f"
//   "characteristics"    -                 -                        "characteristics" their names
//   "diagnostic"         "Diagnostic"      "Diagnostic"             "diagnostic"      its name
//   "diagnosticComment"  "Comment"         "Diagnostic Comment"     "diagnostic_comment"  as typed
// Headers are the plug-in's own (user-interface) texts; diagnostic and characteristic names
// follow the report language. Numbers in the CSV are written in the C locale; the CSV size is
// the stored centimetres whatever the unit in force. A size never given (0), a diagnostic outside
// the four, and a lesion without comment, give "".
//
// Table cells: a characteristic answers its check state (Qt::CheckStateRole) and takes a
// boolean; the diagnostic answers its value in the edit role (for the colour-dot choice
// delegate) and its name for display; the size shows and reads through the lesion's size
// formatter in the unit in force. Edits go through the lesion's checked setValue, which also
// asks for the diagram to be redrawn.
//
// Main thread only.

#include <QString>

#include "kit/Columns.h"

namespace lsr {

class LSRLesion;

class LSRLesionColumns {
 public:
  static kit::ColumnTable<LSRLesion> table();

  // "%f" in the C locale.
  static QString csvNumber(double value);
  // Why a size typed in the unit in force is refused (not a plain number, or larger than a liver
  // holds), in the user's words; empty when it is not.
  static QString sizeRefusal(const QString& text);
  // Whether `identifier` names one of the twelve check columns.
  static bool isCharacteristicColumn(const QString& identifier);
};

}  // namespace lsr
