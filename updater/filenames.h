// File names that arrive from outside (the control file, a cabinet).
#pragma once

#include <QString>
#include <QStringList>

namespace updater {

// True for a plain file name: not empty, not "." or "..", no path separator, no drive part and no
// control character, so that it can only name a file inside the folder it is joined to.
bool IsBareFileName(const QString& name);

// True for a name of the kind the window gives the previous copy of a file: ending in "_old", in
// any case.
bool IsPreviousCopyName(const QString& name);

} // namespace updater
