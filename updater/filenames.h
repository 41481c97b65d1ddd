// File names that arrive from outside (the control file, a cabinet) and the case-insensitive
// matching of names in a folder that the catalog folder's old copies rely on.
#pragma once

#include <QString>

namespace updater {

// True for a plain file name: not empty, not "." or "..", no path separator, no drive part and no
// control character, so that it can only name a file inside the folder it is joined to.
bool IsBareFileName(const QString& name);

// The path of the file in the folder whose name equals name without regard to case (the exact
// spelling first), as the catalog folder's file system on Windows treats names; empty when none.
QString FindFileNoCase(const QString& folder, const QString& name);

} // namespace updater
