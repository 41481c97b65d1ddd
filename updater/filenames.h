// File names that arrive from outside (the control file, a cabinet).
#pragma once

#include <QString>

namespace updater {

// True for a plain file name: not empty, not "." or "..", no path separator, no drive part and no
// control character, so that it can only name a file inside the folder it is joined to.
bool IsBareFileName(const QString& name);

} // namespace updater
