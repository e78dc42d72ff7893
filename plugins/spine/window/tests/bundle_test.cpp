// The bundle as the host loads it: its entry, its one menu entry, its principal object, its
// panel texts and the C function it offers beside the entry.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "foundation/testing/IsolatedEnvironment.h"
#include "host/PluginFilter.h"
#include "host/PluginManager.h"

namespace {

TEST(VertalignBundleTest, LoadsWithItsEntryAndOffersTheSegmentPlaneIntersection) {
  QTemporaryDir root;
  n2::testing::isolateProcessEnvironment(root.path());
  int argc = 1;
  char name[] = "bundle_test";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  PluginManager manager;
  QString error;
  const LoadedPlugin* plugin = manager.loadBundle(QStringLiteral(VERTALIGN_BUNDLE_DIR), &error);
  ASSERT_TRUE(plugin) << error.toStdString();
  EXPECT_EQ(plugin->name, QStringLiteral("Vertalign"));
  EXPECT_EQ(plugin->menuTitles, QStringList{QStringLiteral("Labels")});
  ASSERT_TRUE(plugin->filter);
  EXPECT_STREQ(plugin->filter->metaObject()->className(), "vertalign::VertalignFilter");
  const auto french = plugin->filter->bundle().languageBundle(QStringLiteral("fr"));
  ASSERT_TRUE(french);  // the panel's string tables sit in the bundle
  EXPECT_EQ(french->localizedString(QStringLiteral("Stop")), QStringLiteral("Terminer"));

  void* library = dlopen(plugin->libraryPath.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_TRUE(library);
  using Intersect = int (*)(const float*, const float*, const float*, const float*, float*);
  auto intersect = reinterpret_cast<Intersect>(dlsym(library, "intersect3D_SegmentPlane"));
  ASSERT_TRUE(intersect);
  const float p0[3] = {0, 0, -5}, p1[3] = {0, 0, 5}, n[3] = {0, 0, 1}, v0[3] = {3, 3, 1};
  float crossing[3] = {};
  EXPECT_EQ(intersect(p0, p1, n, v0, crossing), 1);
  EXPECT_EQ(crossing[2], 1.0f);
  EXPECT_FALSE(dlsym(library, "_ZN9vertalign15VertalignFilter5resetEv"));  // hidden
  dlclose(library);
  manager.unloadAll();
}

}  // namespace
