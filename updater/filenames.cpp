/*
 * Checks names that come from outside, and converts paths between Qt text and the system's bytes
 * with QFile's encodeName and decodeName.
 */
#include "updater/filenames.h"

#include <QFile>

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

std::filesystem::path Native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString FromNative(const std::filesystem::path& path) {
    return QFile::decodeName(path.c_str());
}

} // namespace updater
