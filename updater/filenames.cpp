#include "updater/filenames.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <filesystem>

namespace updater {

bool IsBareFileName(const QString& name) {
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control) return false;
    return true;
}

bool IsPreviousCopyName(const QString& name) {
    return name.endsWith(u"_old", Qt::CaseInsensitive);
}

QStringList Spellings(const QString& folder, const QString& name) {
    const auto path = [&](const QString& entry) {
        return QFile::encodeName(QDir(folder).filePath(entry)).toStdString();
    };
    QStringList found;
    for (const QString& entry : QDir(folder).entryList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        if (entry.compare(name, Qt::CaseInsensitive) != 0) continue;
        const bool known = std::any_of(found.cbegin(), found.cend(), [&](const QString& other) {
            std::error_code unreachable;
            return std::filesystem::equivalent(path(entry), path(other), unreachable);
        });
        if (!known) found << entry;
    }
    return found;
}

} // namespace updater
