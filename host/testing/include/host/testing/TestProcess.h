#pragma once
// A private home for a test program that runs the host's windows (the framework's and the
// plug-ins' window tests): private XDG folders and user defaults, the host's main bundle, and
// databases and studies made on the spot in the program's own folder.

#include <QSize>
#include <QString>

#include "host/testing/StudyFixture.h"

class DicomDatabase;
class QScreen;
class DicomStudy;
class ViewerController;

namespace hosttesting {

// What the host's main bundle of a test program holds: the marker pattern of localized strings
// only, or that and the host's own string tables (for tests that read the host's texts).
enum class MainBundle { MarkerPattern, WithHostStringTables };

// Sets up the process before the application object: private XDG folders and user defaults in a
// new temporary folder (removed at exit), and the host's main bundle there. On the headless
// platform the program has, besides the screens that platform has (its own 800 x 800 one at the
// origin, or those of the configuration file it is given: a folder's test screen), a small one
// far to their right (smallScreen).
void setUpProcess(MainBundle mainBundle = MainBundle::MarkerPattern);
// What a window has of a 1024 x 768 screen once a desktop panel and its own title bar and borders
// are taken off.
inline constexpr QSize kSmallScreenRoom(1016, 700);
// The screen of that size; null on another platform than the headless one.
QScreen* smallScreen();
// The process's private folder (the system's temporary folder before setUpProcess).
QString processFolder();
// A new folder "<name>-<uuid>" in the process folder.
QString uniqueFolder(const QString& name);

// A new empty database in the process folder, made the active one and the browser's. Owned by
// the caller.
DicomDatabase* newDatabase();
// Writes `spec.images` images of a new study (a new study instance UID) and imports them; null
// when nothing was imported.
DicomStudy* addStudy(DicomDatabase* db, const StudySpec& spec = {});
// A new viewer, shown, on the first series of `study` when that is no structured report; null
// otherwise. Owned by the caller.
ViewerController* openViewer(DicomStudy* study);

}  // namespace hosttesting
