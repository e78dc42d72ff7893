#pragma once
// The fields of the liver CSV export: 17 per lesion, in the list's arranged order
// (LSRLesionColumns): "Index", the twelve characteristics (0 or 1), "Size [cm]" (the stored
// centimetres whatever the unit in force; empty for a size never given), "Icon Size",
// "Diagnostic", "Diagnostic Comment".
// Header texts are the plug-in's user-interface texts; the diagnostic name follows the report
// language. The framework quotes and joins them (CSVStringWithHeaders). Main thread only.

#include <QList>
#include <QStringList>

namespace lsr {

class LSRLesion;

class LSRLesionsCSV {
 public:
  static constexpr int kFieldCount = 17;

  static QStringList headers();
  static QList<QStringList> rows(const QList<LSRLesion*>& lesions);
};

}  // namespace lsr
