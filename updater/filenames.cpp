#include "updater/filenames.h"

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

} // namespace updater
