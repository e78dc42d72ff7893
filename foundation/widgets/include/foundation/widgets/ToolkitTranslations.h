#pragma once

namespace n2 {

// Loads Qt's own texts (standard buttons, file panels, the context menus of text fields) in the
// language the main bundle's texts are shown in: Bundle::main().userLanguage(), English when the
// bundle has none of the user's languages, so that a panel never mixes two languages. Replaces
// what an earlier call loaded. Without Qt's translation of that language the texts stay in
// English, and a log line says so. Call once the application object exists.
void installToolkitTranslations();

}  // namespace n2
