// What the program and its window tests set up once the application object exists.
#pragma once

class QApplication;

namespace updater {

// Keeps number texts free of the user's decimal comma, shows Qt's own texts (the standard buttons)
// in Russian, the program's language, and makes the program's title its display name.
void SetUpApplication(QApplication& app);

} // namespace updater
