/*
 * Unpacks a cabinet with libmspack through file callbacks built on the system's own calls.
 * ExtractCab creates a FileSystem whose first member is the callback table given to the library.
 * Each callback casts the table pointer back to reach the shared error slot, where the first
 * failing call leaves its errno and its bare file name. A first pass checks every member's name
 * and sums the sizes before anything is written. A second pass extracts each member and compares
 * the size on disk with the size the cabinet gives.
 */
#include "updater/cabextract.h"

#include "updater/filenames.h"

#include "platform/cp1251.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mspack.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace updater {
namespace {

// Lets unique_ptr destroy the decompressor on every return path of ExtractCab.
struct DecompressorDeleter {
    void operator()(mscab_decompressor* d) const { mspack_destroy_cab_decompressor(d); }
};

// The library's file access through the system's own calls, so that the first call that fails is
// known by its file and its reason; the library itself reduces them to a code.
struct FileSystem {
    mspack_system calls; // first: the library hands its address back
    QString file;
    int error = 0;

    void Failed(const char* path) {
        // Only the first failure is kept, so a later close or read cannot replace the reason that
        // started the trouble.
        if (error) return;
        error = errno;
        file = QFileInfo(QFile::decodeName(path)).fileName();
    }
};

// Each handle the library receives is one of these: the descriptor, the path for error reports,
// and the shared FileSystem.
struct OpenFile {
    FileSystem* system;
    int descriptor;
    QByteArray path;
};

OpenFile* Of(mspack_file* file) {
    return reinterpret_cast<OpenFile*>(file);
}

mspack_file* Open(mspack_system* self, const char* path, int mode) {
    // This cast is valid only because calls is FileSystem's first member, the address the library
    // hands back.
    auto* system = reinterpret_cast<FileSystem*>(self);
    // Indexed by the library's open modes: read, write (create and truncate), update, append.
    static constexpr int kFlags[] = {O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC, O_RDWR, O_RDWR | O_APPEND};
    // A mode out of range fails without recording an error.
    if (mode < 0 || mode > MSPACK_SYS_OPEN_APPEND) return nullptr;
    const int descriptor = ::open(path, kFlags[mode] | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        system->Failed(path);
        return nullptr;
    }
    // Freed by Close, which the library calls for every file it opened.
    return reinterpret_cast<mspack_file*>(
        std::make_unique<OpenFile>(OpenFile{system, descriptor, path}).release());
}

void Close(mspack_file* file) {
    const std::unique_ptr<OpenFile> open(Of(file));
    if (::close(open->descriptor) != 0) open->system->Failed(open->path.constData());
}

int Read(mspack_file* file, void* buffer, int bytes) {
    OpenFile& open = *Of(file);
    ssize_t done;
    // Interrupted reads are retried; 0 means end of file and is not reported as a failure.
    while ((done = ::read(open.descriptor, buffer, std::size_t(bytes))) < 0 && errno == EINTR) {
    }
    if (done < 0) open.system->Failed(open.path.constData());
    return int(done);
}

// All the bytes, or the reason why not: the library takes a short write for a failure.
int Write(mspack_file* file, void* buffer, int bytes) {
    OpenFile& open = *Of(file);
    for (int done = 0; done < bytes;) {
        const ssize_t written =
            ::write(open.descriptor, static_cast<char*>(buffer) + done, std::size_t(bytes - done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write of zero bytes sets no errno, so EIO is set to give the report a reason.
            if (written == 0) errno = EIO;
            open.system->Failed(open.path.constData());
            return -1;
        }
        // With 4096 bytes asked and 1000 written, the next call writes the remaining 3096 starting
        // at offset 1000.
        done += int(written);
    }
    return bytes;
}

int Seek(mspack_file* file, off_t offset, int mode) {
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (mode < 0 || mode > MSPACK_SYS_SEEK_END) return -1;
    // The library expects 0 or -1 here, not the new offset.
    return ::lseek(Of(file)->descriptor, offset, kWhence[mode]) < 0 ? -1 : 0;
}

off_t Tell(mspack_file* file) {
    return ::lseek(Of(file)->descriptor, 0, SEEK_CUR);
}

// Library messages are dropped.
void Message(mspack_file*, const char*, ...) {}

void* Alloc(mspack_system*, std::size_t bytes) {
    return std::malloc(bytes);
}

void Free(void* pointer) {
    std::free(pointer);
}

void Copy(void* from, void* to, std::size_t bytes) {
    std::memcpy(to, from, bytes);
}

// A member's name: UTF-8 when the cabinet says so, else the Cyrillic code page the catalogs use.
QString MemberName(const mscabd_file& file) {
    if (file.attribs & MSCAB_ATTRIB_UTF_NAME) return QString::fromUtf8(file.filename);
    return QString::fromStdString(platform::Cp1251ToUtf8(file.filename));
}

} // namespace

TCabError ExtractCab(const QString& cabPath, const QString& intoDir, qint64 maxTotal, QStringList& names) {
    names.clear();
    // The initialiser follows the field order of mspack_system; the final null fills its last
    // pointer field.
    FileSystem system{{Open, Close, Read, Write, Seek, Tell, Message, Alloc, Free, Copy, nullptr}, {}, 0};
    const std::unique_ptr<mscab_decompressor, DecompressorDeleter> cabd(
        mspack_create_cab_decompressor(&system.calls));
    if (!cabd) return TCabError::Fault(QStringLiteral("нет памяти для распаковки"));
    const QByteArray cabName = QFile::encodeName(cabPath);
    mscabd_cabinet* cab = cabd->open(cabd.get(), cabName.constData());
    if (!cab) {
        // A failed system call is reported before the library's code, because it names the file
        // and the reason.
        if (system.error) return TCabError::System(system.file, system.error);
        return TCabError::Fault(QStringLiteral("архив повреждён (код %1)").arg(cabd->last_error(cabd.get())));
    }
    // cabinet is declared after cabd, so it is destroyed first and closes the cabinet while the
    // decompressor still exists.
    const auto closeCab = [&](mscabd_cabinet* c) { cabd->close(cabd.get(), c); };
    const std::unique_ptr<mscabd_cabinet, decltype(closeCab)> cabinet(cab, closeCab);

    qint64 total = 0;
    for (const mscabd_file* file = cab->files; file; file = file->next) {
        const QString name = MemberName(*file);
        // Because this check runs before any extraction, a name such as "../x" never writes
        // outside intoDir.
        if (!IsBareFileName(name))
            return TCabError::Fault(QStringLiteral("недопустимое имя файла в архиве: %1").arg(name));
        // With maxTotal 100 and members of 60 and 50 bytes, the second member brings the total to
        // 110, and the cabinet is refused before anything is written.
        total += file->length;
        if (total > maxTotal) return TCabError::Fault(QStringLiteral("архив больше допустимого"));
        names << name;
    }
    qsizetype i = 0;
    // The list is walked again in the same order, so names[i] belongs to file.
    for (mscabd_file* file = cab->files; file; file = file->next, ++i) {
        const QString path = QDir(intoDir).filePath(names[i]);
        const QByteArray out = QFile::encodeName(path);
        const int error = cabd->extract(cabd.get(), file, out.constData());
        if (system.error) return TCabError::System(system.file, system.error);
        if (error != MSPACK_ERR_OK)
            return TCabError::Fault(QStringLiteral("ошибка распаковки %1 (код %2)").arg(names[i]).arg(error));
        // Catches an extraction that reports success but leaves a short file.
        if (QFileInfo(path).size() != qint64(file->length))
            return TCabError::Fault(QStringLiteral("файл %1 распакован не полностью").arg(names[i]));
    }
    return {};
}

} // namespace updater
