// A saved TAVI state is read from a study's structured report: any bytes may arrive. Reads them
// as a property list and loads the dictionary through the window's own load sequence
// (TAVISavedState::load), then uses what comes back the way the window does: the views take the
// transforms and make the report's crop, the fields are shown, and the state is written again.

#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "TAVIImageTransform.h"
#include "TAVISavedState.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"
#include "host/CorviaPlugin.h"
#include "kit/fuzzing/StoredRecords.h"

// The plug-in's bundle: none here (texts come back as their keys).
n2::Bundle corviaPluginBundle() {
  return n2::Bundle();
}

namespace {

void setUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  static QTemporaryDir dir;
  n2::UserDefaults::setStandardStorageForTesting(dir.filePath(QStringLiteral("defaults.ini")));
  n2::setLogSink([](const QString&) {});
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "tavi_saved_state_fuzz";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUpOnce();
  const auto stored = kit::fuzzing::storedState(data, size);
  if (!stored || stored->root.typeId() != QMetaType::QVariantMap) return 0;
  kit::Result<tavi::TAVISavedState::Restored> loaded =
      tavi::TAVISavedState::load(stored->root.toMap(), stored->reading);
  if (!loaded) return 0;
  tavi::TAVIWindowState& state = loaded.value().state;
  for (auto& view : state.views) {
    if (!view) continue;
    tavi::TAVIImageTransform transform;
    transform.fit(QSizeF(view->image.size()), QSizeF(480, 360));
    if (view->transform) transform.setFromDictionary(*view->transform);
    (void)transform.crop(QSizeF(480, 360));
    view->transform = transform.dictionary();
  }
  for (int i = 0; i < tavi::kTAVIFindingCount; ++i) {
    if (const auto& finding = state.findings[size_t(i)])
      (void)tavi::TAVISavedState::fieldTexts(tavi::TAVIFinding(i), *finding);
  }
  (void)n2::PropertyList::toXml(tavi::TAVISavedState::dictionaryRepresentation(state));
  return 0;
}
