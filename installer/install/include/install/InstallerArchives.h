#pragma once
// The downloaded installer archives that lie beside the installer program, removed once the
// install is done.

#include <QString>
#include <QStringList>

namespace quillon {

// The names this installer and its companion installer are downloaded under.
QStringList defaultInstallerArchiveNames();

// Removes, as the user, every regular file in `folder` whose name begins (letter case
// significant) with one of `installerNames` and whose extension is "zip" in any letter case.
// Links, folders and other files stay. Returns the names removed, in listing order; an
// unreadable folder removes nothing.
QStringList removeInstallerArchives(const QString& folder, const QStringList& installerNames);

}  // namespace quillon
