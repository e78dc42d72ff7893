#include "SavedStateLoading.h"

#include "foundation/Log.h"

namespace vertalign {

LoadedState loadSavedState(const QByteArray& bytes, const PlanesCheck& check,
                           const PlanesWords& words) {
  LoadedState loaded;
  loaded.state = SavedStateCodec::decode(bytes, &loaded.why, &loaded.unread, words);
  if (!loaded.state) return loaded;
  SavedState& state = *loaded.state;
  if (state.intervertebralPlanes && check) {
    if (const std::optional<PlanesFault> fault = check(*state.intervertebralPlanes)) {
      // Planes that cannot label a spine would name discs after others: they are not read, and
      // what else the state holds stays (the region and the setting they were drawn in).
      const QString line = QStringLiteral("the planes, since %1").arg(fault->description);
      n2::logLine(
          QStringLiteral("***** Vertalign: stored planes read in part: %1; taken as not set")
              .arg(line));
      state.intervertebralPlanes.reset();
      loaded.unread << (fault->told.isEmpty() ? line : fault->told);
    }
  }
  if (!loaded.unread.isEmpty() && state.isEmpty()) {
    // Nothing of it could be read: it has nothing to show.
    loaded.why = loaded.unread.join(QStringLiteral("; "));
    loaded.state.reset();
    loaded.unread.clear();
  }
  return loaded;
}

}  // namespace vertalign
