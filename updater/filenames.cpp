#include "updater/filenames.h"

#include "platform/files.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <filesystem>
#include <vector>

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
    const std::filesystem::path path = QFile::encodeName(QDir(folder).filePath(name)).toStdString();
    QStringList found;
    std::vector<std::filesystem::path> reached;
    for (const std::filesystem::path& entry : platform::Spellings(path)) {
        const std::filesystem::path file = path.parent_path() / entry;
        const bool known =
            std::any_of(reached.cbegin(), reached.cend(), [&](const std::filesystem::path& other) {
                std::error_code unreachable;
                return std::filesystem::equivalent(file, other, unreachable);
            });
        if (known) continue;
        reached.push_back(file);
        found << QFile::decodeName(entry.c_str());
    }
    return found;
}

} // namespace updater
