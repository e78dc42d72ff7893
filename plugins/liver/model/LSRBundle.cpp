/*
 * Keeps the plug-in bundle in a function-local static, built on first use. setPluginBundle
 * replaces it by assignment, and both text lookups read whatever bundle is stored when they are
 * called.
 */
#include "LSRBundle.h"

#include "kit/Strings.h"

namespace lsr {

namespace {
n2::Bundle& bundleStorage() {
  static n2::Bundle bundle;
  return bundle;
}
}  // namespace

const n2::Bundle& pluginBundle() {
  return bundleStorage();
}

void setPluginBundle(const n2::Bundle& bundle) {
  bundleStorage() = bundle;
}

QString reportLocalizedString(const QString& key) {
  return kit::reportLocalizedString(pluginBundle(), key);
}

QString localizedString(const QString& key) {
  return kit::localizedString(pluginBundle(), key);
}

}  // namespace lsr
