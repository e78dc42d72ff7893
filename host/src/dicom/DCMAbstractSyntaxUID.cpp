/*
 * Sorts SOP class UIDs into kinds by exact match or by the prefix of a UID branch, and gives the
 * storage class UIDs the host compares against or writes.
 */
#include "host/DCMAbstractSyntaxUID.h"

#include <QStringList>

bool DCMAbstractSyntaxUID::isStructuredReport(const QString& uid) {
  // Every SR storage class, the dose and key-object documents included, lies in this branch.
  return uid.startsWith(QLatin1String("1.2.840.10008.5.1.4.1.1.88."));
}

bool DCMAbstractSyntaxUID::isPDF(const QString& uid) {
  // Exact match only: another class of the same branch is not a PDF here, though isNonImage still
  // counts it.
  return uid == encapsulatedPDFStorage();
}

bool DCMAbstractSyntaxUID::isSecondaryCapture(const QString& uid) {
  // The base class itself, or any class whose UID continues its branch after a dot.
  return uid == secondaryCaptureImageStorage() ||
         uid.startsWith(QLatin1String("1.2.840.10008.5.1.4.1.1.7."));
}

bool DCMAbstractSyntaxUID::isNonImage(const QString& uid) {
  // A UID under none of these three branches counts as an image.
  return isStructuredReport(uid) || uid.startsWith(QLatin1String("1.2.840.10008.5.1.4.1.1.104.")) ||
         uid.startsWith(QLatin1String("1.2.840.10008.5.1.4.1.1.11."));
}

QString DCMAbstractSyntaxUID::comprehensiveSRStorage() {
  return QStringLiteral("1.2.840.10008.5.1.4.1.1.88.33");
}
QString DCMAbstractSyntaxUID::encapsulatedPDFStorage() {
  return QStringLiteral("1.2.840.10008.5.1.4.1.1.104.1");
}
QString DCMAbstractSyntaxUID::secondaryCaptureImageStorage() {
  return QStringLiteral("1.2.840.10008.5.1.4.1.1.7");
}
QString DCMAbstractSyntaxUID::mrImageStorage() {
  return QStringLiteral("1.2.840.10008.5.1.4.1.1.4");
}
