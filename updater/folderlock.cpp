/*
 * The constructor opens the folder itself and takes an exclusive, non-blocking flock on it,
 * keeping any failure as text; the destructor closes the descriptor, which releases the lock.
 */
#include "updater/folderlock.h"

#include "updater/visibletext.h"

#include <QFile>

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace updater {

TFolderLock::TFolderLock(const QString& folder) {
    fDescriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = fDescriptor < 0 ? errno : 0;
    if (!error && ::flock(fDescriptor, LOCK_EX | LOCK_NB) != 0) error = errno;
    // EWOULDBLOCK means another process holds the lock; any other errno, from open or from flock,
    // is reported with its text.
    if (error == EWOULDBLOCK)
        fError = QStringLiteral("папка %1 уже обновляется").arg(folder);
    else if (error)
        fError = QStringLiteral("папку %1 не удалось занять: %2")
                     .arg(folder, ErrorText({error, std::generic_category()}));
}

TFolderLock::~TFolderLock() {
    if (fDescriptor >= 0) ::close(fDescriptor); // closing frees the lock
}

} // namespace updater
