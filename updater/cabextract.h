// Unpacking of a cabinet (.cab) that an update entry delivers, through libmspack.
#pragma once

#include <QString>
#include <QStringList>

namespace updater {

// Unpacks every file of the cabinet into the folder intoDir under its own name. Refuses, before
// writing anything, a cabinet that cannot be read, a member name that is not a bare file name and
// members larger than maxTotal bytes together. Returns the error text, empty on success; names
// receives the members' names.
QString ExtractCab(const QString& cabPath, const QString& intoDir, qint64 maxTotal, QStringList& names);

} // namespace updater
