// File names that arrive from outside (the control file, a cabinet), and paths as the platform
// layer takes them.
#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>

namespace updater {

// True for a plain file name: not empty, not "." or "..", no path separator, no drive part and no
// control character, so that it can only name a file inside the folder it is joined to.
bool IsBareFileName(const QString& name);

// True for a name of the kind the window gives the previous copy of a file: ending in "_old", in
// any case.
bool IsPreviousCopyName(const QString& name);

// A path as the system names it, for the platform layer.
std::filesystem::path Native(const QString& path);
// A path of the platform layer as Qt text.
QString FromNative(const std::filesystem::path& path);

} // namespace updater
