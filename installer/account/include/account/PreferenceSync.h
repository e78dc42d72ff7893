#pragma once
// Which preferences travel with the account. Window and table layouts never travel, and
// neither do the keys this client owns on this machine: the session, the learnt server
// addresses, the endpoints, the switches, the local subscription values, the machine's
// addresses and the server messages' memory. A download never changes the account's user.

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace quillon {

// "NSWindow Frame", "NSTableView", "NSSplitView", "DBWindowFrame", "QRAutoWindowFrame",
// "QRWindowFrame": removed in this order before upload and after download.
const QStringList& layoutKeyPrefixes();
bool isClientOwnedPreferenceKey(const QString& key);

// What an upload sends: the defaults less layouts, client-owned keys and values a keyed
// archive cannot carry.
QVariantMap preferencesForUpload(const QVariantMap& defaults);
// What a download may write: the blob's dictionary less layouts, client-owned keys and
// "subscriptionUsername".
QVariantMap preferencesFromDownload(const QVariantMap& blob);

}  // namespace quillon
