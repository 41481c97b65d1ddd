// Unpacking of a cabinet (.cab) that an update entry delivers, through libmspack.
#pragma once

#include <QString>
#include <QStringList>

#include <utility>

namespace updater {

// Why a cabinet was not unpacked: a fault of the cabinet (text), or a call of the system that
// failed on a file (file, error). Nothing failed when both are empty.
struct TCabError {
    static TCabError Fault(QString text) { return {std::move(text), {}, 0}; }
    static TCabError System(QString file, int error) { return {{}, std::move(file), error}; }

    QString text;
    QString file;  // the name of the file, without its folder
    int error = 0; // the system's error number

    bool Failed() const { return !text.isEmpty() || error != 0; }
};

// Unpacks every file of the cabinet into the folder intoDir under its own name. Refuses, before
// writing anything, a cabinet that cannot be read, a member name that is not a bare file name and
// members larger than maxTotal bytes together; a file counts as unpacked only when all of its bytes
// were written. names receives the members' names.
TCabError ExtractCab(const QString& cabPath, const QString& intoDir, qint64 maxTotal, QStringList& names);

} // namespace updater
