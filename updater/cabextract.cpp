#include "updater/cabextract.h"

#include "updater/filenames.h"

#include "platform/cp1251.h"

#include <QDir>
#include <QFile>

#include <mspack.h>

#include <memory>

namespace updater {
namespace {

struct DecompressorDeleter {
    void operator()(mscab_decompressor* d) const { mspack_destroy_cab_decompressor(d); }
};

// A member's name: UTF-8 when the cabinet says so, else the Cyrillic code page the catalogs use.
QString MemberName(const mscabd_file& file) {
    if (file.attribs & MSCAB_ATTRIB_UTF_NAME) return QString::fromUtf8(file.filename);
    return QString::fromStdString(platform::Cp1251ToUtf8(file.filename));
}

} // namespace

QString ExtractCab(const QString& cabPath, const QString& intoDir, qint64 maxTotal, QStringList& names) {
    names.clear();
    const std::unique_ptr<mscab_decompressor, DecompressorDeleter> cabd(mspack_create_cab_decompressor(nullptr));
    if (!cabd) return QStringLiteral("нет памяти для распаковки");
    const QByteArray cabName = QFile::encodeName(cabPath);
    mscabd_cabinet* cab = cabd->open(cabd.get(), cabName.constData());
    if (!cab) return QStringLiteral("архив повреждён (код %1)").arg(cabd->last_error(cabd.get()));
    const auto closeCab = [&](mscabd_cabinet* c) { cabd->close(cabd.get(), c); };
    const std::unique_ptr<mscabd_cabinet, decltype(closeCab)> cabinet(cab, closeCab);

    qint64 total = 0;
    for (const mscabd_file* file = cab->files; file; file = file->next) {
        const QString name = MemberName(*file);
        if (!IsBareFileName(name)) return QStringLiteral("недопустимое имя файла в архиве: %1").arg(name);
        total += file->length;
        if (total > maxTotal) return QStringLiteral("архив больше допустимого");
        names << name;
    }
    qsizetype i = 0;
    for (mscabd_file* file = cab->files; file; file = file->next, ++i) {
        const QByteArray out = QFile::encodeName(QDir(intoDir).filePath(names[i]));
        if (const int error = cabd->extract(cabd.get(), file, out.constData()); error != MSPACK_ERR_OK)
            return QStringLiteral("ошибка распаковки %1 (код %2)").arg(names[i]).arg(error);
    }
    return {};
}

} // namespace updater
