#pragma once
// Fixtures of the TAVI tests: a private home for the process (XDG folders, user defaults, the
// host's main bundle), the plug-in's real resources as its bundle, pictures made on the spot and
// a capture of log lines.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <ostream>

#include "foundation/Log.h"
#include "foundation/testing/QStringPrinting.h"
#include "host/testing/TestProcess.h"
#include "kit/testing/PluginTest.h"

namespace tavitest {

// The private home of the test program (host/testing/TestProcess.h): setUpProcess first in main,
// before the application object; processFolder, removed at exit; uniqueFolder in it.
using hosttesting::processFolder;
using hosttesting::setUpProcess;
using hosttesting::uniqueFolder;

// The plug-in's resources folder in the source tree (string tables, template, diagram).
QString resourcesPath();

// A picture of `width` x `height` with a gradient and a mark in its top left corner, so that
// flips and crops show.
QImage testPicture(int width, int height);
// `picture` as JPEG bytes at quality 90.
QByteArray jpegBytes(const QImage& picture);

void setPrefersMillimetres(bool on);
void removePreference(const QString& key);

// Every test starts from absent TAVI settings, an English (US) locale, and captures log lines.
// (The plug-in finds its bundle through corviaPluginBundle, defined by this support.)
class TAVITest : public kit::testing::PluginSettingsTest {
 protected:
  TAVITest();
  bool logged(const QString& text) const { return !logLines.filter(text).isEmpty(); }
};

}  // namespace tavitest
