// Qt's own texts (standard buttons, the texts of its boxes and dialogs) in Russian, like every
// other text of the windows, whatever the user's locale.
#pragma once

class QCoreApplication;

namespace editor {

// Installs Qt's Russian translations into aApplication, once however often it is called; false
// when they cannot be loaded (Qt's texts then stay English).
bool InstallRussianTranslations(QCoreApplication& aApplication);

} // namespace editor
