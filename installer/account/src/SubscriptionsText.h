#pragma once
// Texts shared by the account session's sources.

#include "foundation/Alerts.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace quillon {

// The phone number as the two-step prompt shows it.
QString maskedPhoneNumber(const QString& phone);
// Every word with a capital first letter and the rest in lower case.
QString capitalizedWords(const QString& text);
// The text from the main bundle's string table (the text itself when it has none).
QString localized(const char* text);
// Runs an alert through the alert interface; the index of the chosen button.
int runAccountAlert(n2::AlertStyle style, const QString& title, const QString& text,
                    const QStringList& buttons);
// The text under `key` of a reply that is a map; empty otherwise.
QString loginMessageFromReply(const QVariant& reply, const char* key);

}  // namespace quillon
