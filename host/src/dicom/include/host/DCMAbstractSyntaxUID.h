#pragma once

#include <QString>

// Tests on SOP class UIDs.
class DCMAbstractSyntaxUID {
 public:
  // True for the storage SOP classes of structured reports (the 1.2.840.10008.5.1.4.1.1.88 family
  // and the other SR-based storage classes).
  static bool isStructuredReport(const QString& sopClassUID);
  static bool isPDF(const QString& sopClassUID);
  static bool isSecondaryCapture(const QString& sopClassUID);
  // Storage classes that hold no image (reports, documents, presentation states...).
  static bool isNonImage(const QString& sopClassUID);

  static QString comprehensiveSRStorage();
  static QString encapsulatedPDFStorage();
  static QString secondaryCaptureImageStorage();
  static QString mrImageStorage();
};
