// One update run at a time in a target folder, among all processes of the user's machine.
#pragma once

#include <QString>

namespace updater {

// Holds the folder while it lives: an advisory lock (flock) on the folder itself, so that no file
// is left in it that could pass for a catalog, and a run that is killed frees it with its process.
class TFolderLock {
public:
    // Tries once to take the folder; Held tells whether that worked.
    explicit TFolderLock(const QString& folder);
    ~TFolderLock();
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

    bool Held() const { return fDescriptor >= 0 && fError.isEmpty(); }
    // Why the folder is not held; empty when it is.
    const QString& Error() const { return fError; }

private:
    int fDescriptor = -1;
    QString fError;
};

} // namespace updater
