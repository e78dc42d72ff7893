#pragma once
// Which preferences travel with the account. Window and table layouts never travel, and
// neither do the keys this client owns on this machine: the session, the learnt server
// addresses, the endpoints, the switches, the local subscription values, the machine's
// addresses and the server messages' memory. A download never changes the account's user.
//
// A download writes only the keys the sync owns (isSyncedPreferenceKey, the whole key): the
// reports' and the viewer's preferences that a user sets once and expects on every machine of
// the account, and only values of each key's kind and size. Anything else in a downloaded
// blob is left out, whatever its name.

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace quillon {

// "NSWindow Frame", "NSTableView", "NSSplitView", "DBWindowFrame", "QRAutoWindowFrame",
// "QRWindowFrame": removed in this order before upload and after download.
const QStringList& layoutKeyPrefixes();
bool isClientOwnedPreferenceKey(const QString& key);
// The keys a download may write: the reports' type and language, each report window's default
// conclusion, the PI-RADS auto-computation switch, the spine labelling's learnt terms and draw
// modes, and the viewer's millimetre display.
bool isSyncedPreferenceKey(const QString& key);

// What an upload sends: the defaults less layouts, client-owned keys and values a keyed
// archive cannot carry.
QVariantMap preferencesForUpload(const QVariantMap& defaults);
// What a download may write: the entries of the blob's dictionary whose keys the sync owns
// (never a layout, a client-owned key or "subscriptionUsername"), each only when its value is
// of the key's kind and size: the reports' type an integer; their language a text of at most
// 64 characters; a default conclusion a text of at most 65,536 characters; the two switches
// flags; the learnt terms a list within 65,536 characters of text; a draw mode 0 or 1. Each
// value refused is described in `refused` (its key, shown safely, and why).
QVariantMap preferencesFromDownload(const QVariantMap& blob, QStringList* refused = nullptr);

}  // namespace quillon
