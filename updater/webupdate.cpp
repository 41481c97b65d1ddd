#include "updater/webupdate.h"

#include "updater/cabextract.h"
#include "updater/filenames.h"
#include "updater/visibletext.h"

#include "platform/cp1251.h"
#include "platform/filemove.h"
#include "platform/files.h"
#include "platform/inifile.h"
#include "platform/registry.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

namespace updater {
namespace {

constexpr std::u16string_view kLastURLKey = u"\\Software\\Ravindo\\Velta\\UpdateBase";
constexpr std::u16string_view kLastURL = u"LastURL";
constexpr qint64 kBlock = 64 * 1024;

// Only plain web addresses are followed.
bool IsWebURL(const QUrl& url) {
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty();
}

// An address as the user may see it: never with a user name or password in it.
QString Shown(const QUrl& url) {
    return url.toDisplayString(QUrl::RemoveUserInfo);
}

// Where a redirect that Qt did not follow went, and why Qt refused it.
QString Refused(const QUrl& url, const QNetworkReply& reply) {
    const QUrl target = url.resolved(QUrl(QString::fromUtf8(reply.rawHeader("Location"))));
    return QStringLiteral("перенаправление на %1 отклонено: %2").arg(Shown(target), reply.errorString());
}

// Downloads and unpacked cabinets wait beside their target folder's files, hidden, under names
// that no other program gives: what a killed run left is known by them alone (six letters or digits
// take the place of the X's).
const QString kDownloadPrefix = QStringLiteral(".ravindo_update_base-download.");
const QString kUnpackedPrefix = QStringLiteral(".ravindo_update_base-unpacked.");
// A replaced file waiting for its "_old" name, which follows the prefix: never a leftover to remove.
const QString kKeptPrefix = QStringLiteral(".ravindo_update_base-previous.");
const QString kUnique = QStringLiteral("XXXXXX");

bool IsLeftOver(const QString& name, const QString& prefix) {
    if (!name.startsWith(prefix) || name.size() != prefix.size() + kUnique.size()) return false;
    return std::all_of(name.cbegin() + prefix.size(), name.cend(),
                       [](QChar c) { return c.unicode() < 128 && (c.isLetter() || c.isDigit()); });
}

// Whether two files hold the same bytes; false when either cannot be read whole.
bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
    QFile one(FromNative(a));
    QFile other(FromNative(b));
    if (!one.open(QIODevice::ReadOnly) || !other.open(QIODevice::ReadOnly) || one.size() != other.size())
        return false;
    for (qint64 left = one.size(); left > 0;) {
        const QByteArray block = one.read(kBlock);
        if (block.isEmpty() || block != other.read(block.size())) return false;
        left -= block.size();
    }
    return one.atEnd() && other.atEnd();
}

// A body that is a web page (a maintenance or login page, a soft "not found") instead of the file
// asked for: served as HTML, or opening an HTML document. No control file or catalog begins so.
bool IsWebPage(const QByteArray& contentType, const QByteArray& start) {
    if (contentType.split(';').constFirst().trimmed().toLower() == "text/html") return true;
    QByteArray text = start;
    if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3); // a byte order mark
    text = text.trimmed().toLower();
    return text.startsWith("<!doctype html") || text.startsWith("<html");
}

// The start of a body that IsWebPage looks at.
constexpr qsizetype kStart = 1024;

// A reason about a file of an entry: the file's name comes first when it is not the entry's own.
QString About(const QString& entry, const QString& file, const QString& reason) {
    return file == entry ? reason : file + QStringLiteral(": ") + reason;
}

const QString kUnconfirmed = QStringLiteral("сервер не сообщил длину файла, его полнота не подтверждена");
const QString kWebPage = QStringLiteral("сервер прислал веб-страницу вместо файла");

// A short write is tried again, so that a full disk reports its own error.
bool WriteAll(QIODevice& file, const QByteArray& block) {
    for (qint64 done = 0; done < block.size();) {
        const qint64 written = file.write(block.constData() + done, block.size() - done);
        if (written <= 0) return false;
        done += written;
    }
    return true;
}

QString WriteError(const QIODevice& device) {
    const auto* file = qobject_cast<const QFileDevice*>(&device);
    return file && file->error() == QFileDevice::ResourceError
               ? ErrorText(std::make_error_code(std::errc::no_space_on_device))
               : device.errorString();
}

std::filesystem::perms NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return std::filesystem::perms(0666 & ~mask);
}

quint32 Crc(quint32 crc, const char* data, qint64 size) {
    return static_cast<quint32>(crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

// The CRC-32 of a file; nothing when it cannot be read.
std::optional<quint32> FileCrc(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    quint32 crc = 0;
    while (!file.atEnd()) {
        const QByteArray block = file.read(kBlock);
        if (block.isEmpty()) return std::nullopt;
        crc = Crc(crc, block.constData(), block.size());
    }
    return crc;
}

class IniReader {
public:
    explicit IniReader(const QByteArray& bytes) : fIni(platform::IniFile::OfBytes(bytes.toStdString())) {}
    bool Has(const QString& section) const { return fIni.SectionExists(Cp1251(section)); }
    QString Text(const QString& section, const char* key) const {
        return QString::fromStdString(platform::Cp1251ToUtf8(fIni.ReadString(Cp1251(section), key, "")));
    }
    // -1 when the key is missing or not a number.
    int Integer(const char* section, const char* key) const { return fIni.ReadInteger(section, key, -1); }

private:
    static std::string Cp1251(const QString& text) { return platform::Utf8ToCp1251(text.toStdString()); }

    platform::IniFile fIni;
};

QString EntrySection(int index) {
    return QStringLiteral("file%1").arg(index);
}

// The number of entries of a control file; nothing, with the reason in why, when the file is no
// control file: a page or an empty answer instead, or a count that names sections it lacks.
std::optional<int> EntryCount(const IniReader& ini, QString& why) {
    if (!ini.Has(QStringLiteral("files"))) {
        why = QStringLiteral("это не файл обновления: нет раздела [files]");
        return std::nullopt;
    }
    const int count = ini.Integer("files", "count");
    if (count < 0) {
        why = QStringLiteral("нет числа файлов (count) в разделе [files]");
        return std::nullopt;
    }
    if (count > TWebUpdate::kMaxEntries) {
        why = QStringLiteral("слишком много файлов в списке: %1").arg(count);
        return std::nullopt;
    }
    for (int i = 1; i <= count; ++i)
        if (!ini.Has(EntrySection(i))) {
            why = QStringLiteral("нет раздела [%1], хотя count=%2").arg(EntrySection(i)).arg(count);
            return std::nullopt;
        }
    return count;
}

} // namespace

bool TWebUpdateFile::IsCab() const {
    return QUrl(url).fileName().endsWith(u".cab", Qt::CaseInsensitive);
}

TWebUpdate::TWebUpdate(QObject* parent) : QObject(parent), fAppDir(QCoreApplication::applicationDirPath()) {}

TWebUpdate::~TWebUpdate() {
    Cancel();
}

QString TWebUpdate::LogFilePath() const {
    if (QFileInfo(fAppDir).isWritable()) return QDir(fAppDir).filePath(QStringLiteral("WUPDATE.LOG"));
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!state.startsWith(u'/')) state = QDir::home().filePath(QStringLiteral(".local/state"));
    return QDir(state).filePath(QStringLiteral("ravindo_update_base/WUPDATE.LOG"));
}

void TWebUpdate::DoUpdate() {
    if (fRunning) return;
    fRunning = true;
    fCancelled = false;
    fFailed = false;
    fRefusal.reset();
    fFiles.clear();
    fInstalled.clear();
    fLogFile = LogFilePath();
    QDir().mkpath(QFileInfo(fLogFile).path());
    const bool fetched = Run();
    fRunning = false;
    if (fCancelled) {
        Status(QStringLiteral("Обновление прервано"));
    } else if (fFailed) {
        Status(QStringLiteral("Обновление не завершено"));
    } else if (fetched) {
        Status(QStringLiteral("Обновление завершено"));
        if (OnSuccess) OnSuccess();
    }
}

void TWebUpdate::Cancel() {
    if (!fRunning) return;
    fCancelled = true;
    if (fReply) fReply->abort();
}

// True when the list held entries and each was tried; a failure on the way sets fFailed.
bool TWebUpdate::Run() {
    fControl = ControlURL();
    const QString controlName = Shown(fControl);
    if (!IsWebURL(fControl)) return Fail(0, controlName, {QStringLiteral("неверный адрес файла обновления")});
    Status(QStringLiteral("Загрузка списка файлов %1").arg(controlName));
    // Held in memory, bounded by its size limit: a killed run leaves no copy of it anywhere.
    QBuffer controlFile;
    controlFile.open(QIODevice::WriteOnly);
    Received got;
    Problem problem;
    switch (Fetch(fControl, controlFile, kMaxControlFile, {}, got, problem, fControlDeadline)) {
    case Outcome::Cancelled:
        return false;
    case Outcome::Failed:
        return Fail(0, controlName, problem);
    case Outcome::Done:
        break;
    }
    if (!got.announced && !got.chunked) return Fail(0, controlName, {kUnconfirmed});
    // A control file built on the fly is often served as HTML (a script's default): its content tells.
    if (IsWebPage({}, got.start)) return Fail(0, controlName, {kWebPage});
    ReadEntries(controlFile.data());
    if (fCancelled) return false;
    QStringList descriptions;
    for (const TWebUpdateFile& entry : fFiles)
        descriptions << entry.descr;
    if (fFiles.empty() && !fFailed) Status(QStringLiteral("Новых файлов нет"));
    if (OnGetFileList) OnGetFileList(descriptions);
    if (fFiles.empty()) return false;
    QStringList folders;
    for (const TWebUpdateFile& entry : fFiles)
        if (!folders.contains(entry.targetdir)) folders << entry.targetdir;
    for (const QString& folder : folders)
        RemoveLeftOvers(folder);
    for (std::size_t i = 0; i < fFiles.size() && !fCancelled; ++i) {
        const int index = static_cast<int>(i) + 1;
        const TWebUpdateFile& entry = fFiles[i];
        if (!entry.IsCab() && !Claim(index, entry.localversion, entry.targetdir, {entry.localversion}))
            continue;
        QString url = entry.url;
        if (OnBeforeFileDownload) OnBeforeFileDownload(index, entry.descr, url);
        if (!RefusedByHandler(index, entry.localversion)) Download(index, entry, url);
    }
    return true;
}

// Reads the entries into fFiles, keeping those the test finds new; an entry that has to be refused
// is reported as a failure.
void TWebUpdate::ReadEntries(const QByteArray& controlFile) {
    const IniReader ini(controlFile);
    QString why;
    const std::optional<int> count = EntryCount(ini, why);
    if (!count) {
        Fail(0, Shown(fControl), {why});
        return;
    }
    if (const QUrl next(ini.Text(QStringLiteral("action"), "updateURL")); !next.isEmpty()) {
        if (!IsWebURL(next)) {
            Status(QStringLiteral("Неверный адрес файла обновления: %1").arg(Shown(next)));
        } else {
            try {
                platform::OpenKeyForWriting(platform::RegistryHive::CurrentUser, kLastURLKey)
                    ->WriteString(kLastURL, next.toString().toStdU16String());
                Status(QStringLiteral("Новый адрес файла обновления: %1").arg(Shown(next)));
                if (OnNewURL) OnNewURL(Shown(next));
            } catch (const platform::RegistryError& error) {
                SystemError(QString::fromStdString(error.what()));
            }
        }
    }
    for (int i = 1; i <= *count; ++i) {
        const QString section = EntrySection(i);
        TWebUpdateFile entry;
        entry.url = ini.Text(section, "url");
        entry.localversion = ini.Text(section, "localversion");
        entry.descr = ini.Text(section, "descr");
        entry.targetdir = fAppDir;
        bool ok = false;
        if (const qint64 size = ini.Text(section, "newsize").toLongLong(&ok); ok && size >= 0)
            entry.newsize = size;
        if (const quint32 crc = ini.Text(section, "newchecksum").toUInt(&ok, 10); ok) entry.newchecksum = crc;
        if (const QDate date = QDate::fromString(ini.Text(section, "date"), u"d/M/yyyy"); date.isValid()) {
            const QTime time = QTime::fromString(ini.Text(section, "time"), u"h:m");
            entry.date = QDateTime(date, time.isValid() ? time : QTime(0, 0));
        }
        const QUrl url(entry.url);
        const QString arrives = url.fileName(QUrl::FullyDecoded);
        const QString name =
            entry.localversion.isEmpty() ? QStringLiteral("[%1]").arg(section) : entry.localversion;
        if (!IsBareFileName(entry.localversion) || !IsWebURL(url) || !IsBareFileName(arrives)) {
            Fail(0, name, {QStringLiteral("недопустимое имя файла или адрес: %1").arg(Shown(url))});
        } else if (arrives.compare(entry.localversion, Qt::CaseInsensitive) != 0) {
            // The previous copy is kept under the local name, while the download arrives under the
            // address's: the two must be one file.
            Fail(0, name, {QStringLiteral("в адресе другое имя файла: %1").arg(arrives)});
        } else if (IsNew(entry)) {
            fFiles.push_back(std::move(entry));
        }
    }
}

// New when the local file in the program's folder is missing or differs from what the control
// file gives; an entry that gives nothing to compare is always new.
bool TWebUpdate::IsNew(const TWebUpdateFile& entry) const {
    const QFileInfo local(QDir(fAppDir).filePath(entry.localversion));
    if (!local.isFile()) return true;
    bool compared = false;
    if (!entry.IsCab()) {
        if (entry.newsize) {
            compared = true;
            if (*entry.newsize != local.size()) return true;
        }
        if (entry.newchecksum) {
            compared = true;
            if (FileCrc(local.filePath()) != entry.newchecksum) return true;
        }
    }
    if (entry.date.isValid()) {
        compared = true;
        if (entry.date > local.lastModified()) return true;
    }
    return !compared;
}

// Receives the file beside its target under a temporary name and moves it into place only when it
// is complete and matches the control file.
bool TWebUpdate::Download(int index, const TWebUpdateFile& entry, const QString& urlText) {
    const QUrl url(urlText);
    const QString name = url.fileName(QUrl::FullyDecoded);
    if (!IsWebURL(url) || !IsBareFileName(name))
        return Fail(index, entry.localversion,
                    {QStringLiteral("недопустимое имя файла или адрес: %1").arg(Shown(url))});
    const QDir target(entry.targetdir);
    Status(QStringLiteral("Загрузка %1").arg(name));
    // The temporary name is short whatever the file's: a name at the file system's limit fails at
    // its own move, with the system's reason, and not earlier with another.
    QTemporaryFile part(target.filePath(kDownloadPrefix + kUnique));
    if (!part.open()) return Fail(index, name, {WriteError(part), true});
    Received got;
    Problem problem;
    switch (Fetch(url, part, kMaxFile, name, got, problem)) {
    case Outcome::Cancelled:
        return Fail(index, name, {QStringLiteral("загрузка прервана")});
    case Outcome::Failed:
        return Fail(index, name, problem);
    case Outcome::Done:
        break;
    }
    if (got.size == 0) return Fail(index, name, {QStringLiteral("файл пуст")});
    if (IsWebPage(got.type, got.start)) return Fail(index, name, {kWebPage});
    // Qt at times reports a chunked body cut between two chunks as complete: its last chunk proves nothing.
    if (!got.announced && !entry.newsize && !entry.newchecksum) return Fail(index, name, {kUnconfirmed});
    if (entry.newsize && got.size != *entry.newsize)
        return Fail(index, name, {QStringLiteral("размер %1 вместо %2").arg(got.size).arg(*entry.newsize)});
    if (entry.newchecksum && got.crc != *entry.newchecksum)
        return Fail(index, name, {QStringLiteral("контрольная сумма не совпадает")});
    if (!part.flush()) return Fail(index, name, {WriteError(part), true});
    if (!entry.IsCab()) return Place(index, name, part.fileName(), target.filePath(entry.localversion));

    QTemporaryDir unpacked(target.filePath(kUnpackedPrefix + kUnique));
    if (!unpacked.isValid())
        return Fail(index, name,
                    {QStringLiteral("архив не распакован: %1").arg(unpacked.errorString()), true});
    QStringList members;
    if (const TCabError error = ExtractCab(part.fileName(), unpacked.path(), kMaxFile, members);
        error.Failed()) {
        const QString why = error.error ? error.file + QStringLiteral(": ") +
                                              ErrorText({error.error, std::generic_category()})
                                        : error.text;
        return Fail(index, name,
                    {QStringLiteral("архив не распакован: %1").arg(why), error.error != 0, 0, error.error});
    }
    const QDir from(unpacked.path());
    // Every file of the cabinet is checked before the first of them replaces a file of the folder.
    for (const QString& member : members)
        if (QFileInfo(from.filePath(member)).size() == 0)
            return Fail(index, name, {QStringLiteral("файл %1 в архиве пуст").arg(member)});
    if (!Claim(index, name, entry.targetdir, members)) return false;
    for (const QString& member : members) {
        QString placed = member;
        if (OnBeforeCabFileMove) OnBeforeCabFileMove(index, placed);
        if (RefusedByHandler(index, name) ||
            !Place(index, name, from.filePath(member), target.filePath(placed)))
            return false;
    }
    return true;
}

// Takes the files' names in the folder for this run; refuses them all, taking none, when one of them
// is taken already or repeats, since the second file would replace what the run has just installed,
// or when the file it replaces is one the user may not write.
bool TWebUpdate::Claim(int index, const QString& name, const QString& folder, const QStringList& files) {
    QStringList claimed;
    for (const QString& file : files) {
        const QString path = QDir(folder).filePath(file);
        const QString key = path.toCaseFolded();
        if (IsPreviousCopyName(file))
            return Fail(
                index, name,
                {QStringLiteral("имя %1 оканчивается на _old, как имена прежних копий файлов").arg(file)});
        std::error_code unlisted;
        const std::vector<std::filesystem::path> spellings = platform::Spellings(Native(path), unlisted);
        if (unlisted)
            return Fail(index, name, {About(name, file, ErrorText(unlisted)), true, 0, unlisted.value()});
        if (spellings.size() > 1) {
            QStringList names;
            for (const std::filesystem::path& spelling : spellings)
                names << FromNative(spelling);
            return Fail(
                index, name,
                {QStringLiteral("в папке несколько написаний имени %1: %2, неясно, какой файл заменить")
                     .arg(file, names.join(QStringLiteral(" и ")))});
        }
        if (fInstalled.contains(key) || claimed.contains(key))
            return Fail(index, name, {QStringLiteral("имя %1 уже встречалось в этом обновлении").arg(file)});
        // What the move would refuse, refused before any file of the entry is moved. Links that
        // cannot be followed fail at the move, with the system's reason.
        const platform::NamedFile replaced = platform::FindFile(Native(path), platform::Access::Write);
        if (replaced.error == platform::Refusal::FileWriteProtected)
            return Fail(index, name,
                        {QStringLiteral("Файл защищён от записи: %1").arg(FromNative(replaced.file))});
        else if (platform::IsRefusal(replaced.error))
            return Fail(index, name, {About(name, file, ErrorText(replaced.error))});
        claimed << key;
    }
    fInstalled << claimed;
    return true;
}

// Installs as every safe write of the program does, so that the target path holds the old file or
// the whole new one at every moment, also after a power loss. A symbolic link stays a link: the file
// it leads to is replaced. The file waits in the target folder, the one this run holds, also where
// that file lies in another folder (a link to another file system fails at the move, saying why).
bool TWebUpdate::Place(int index, const QString& name, const QString& from, const QString& to) {
    const std::filesystem::path source = Native(from);
    // A file that is already in place replaces nothing, so no copy of it moves on.
    std::error_code error;
    if (const platform::NamedFile found = platform::FindFile(Native(to));
        found.exists && SameBytes(source, found.file)) {
        if (OnFileUnchanged) OnFileUnchanged(index, to);
        return true;
    }
    QString copy;
    if (OnBeforeFilePlace) OnBeforeFilePlace(index, to, copy);
    if (RefusedByHandler(index, name)) return false;
    // A file new to the folder keeps the mode the umask gives; one that replaces another takes its.
    std::filesystem::permissions(source, NewFileMode(), error);
    if (!error)
        error = copy.isEmpty()
                    ? platform::InstallFile(source, Native(to))
                    : platform::InstallKeeping(source, Native(to), Native(KeptName(copy)), fLink, fExchange);
    if (error)
        return Fail(index, name,
                    {About(name, QFileInfo(to).fileName(), ErrorText(error)), true, 0, error.value()});
    if (OnFilePlaced) OnFilePlaced(index, to);
    return !RefusedByHandler(index, name);
}

QString TWebUpdate::KeptName(const QString& copy) {
    const QFileInfo info(copy);
    return info.dir().filePath(kKeptPrefix + info.fileName());
}

// Removes what killed runs left in the folder: downloads and folders of unpacked files, and
// nothing else, not even a link of such a name. A replaced file a killed run kept takes its "_old"
// name first; a kept name that is only a second name of a download, or of the file in place, or
// holds its very bytes, was no step of that run yet and goes.
void TWebUpdate::RemoveLeftOvers(const QString& folder) {
    namespace fs = std::filesystem;
    const QDir dir(folder);
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    std::error_code error;
    const auto regular = [&](const QString& name) {
        return fs::is_regular_file(fs::symlink_status(Native(dir.filePath(name)), error));
    };
    for (const QString& name : names) {
        const QString copy = name.mid(kKeptPrefix.size());
        if (!name.startsWith(kKeptPrefix) || !IsPreviousCopyName(copy) || !regular(name)) continue;
        const fs::path kept = Native(dir.filePath(name));
        const platform::NamedFile current = platform::FindFile(Native(dir.filePath(copy.chopped(4))));
        const bool unfinished =
            std::any_of(names.cbegin(), names.cend(),
                        [&](const QString& other) {
                            return IsLeftOver(other, kDownloadPrefix) &&
                                   fs::equivalent(kept, Native(dir.filePath(other)), error);
                        }) ||
            (current.exists && SameBytes(kept, current.file));
        if (unfinished) {
            fs::remove(kept, error);
        } else if ((error = platform::MoveFileTo(kept, platform::FindFile(Native(dir.filePath(copy))).name,
                                                 platform::IfTargetExists::Replace))) {
            Status(QStringLiteral("Прежняя копия %1 не восстановлена: %2; она сохранена как %3")
                       .arg(dir.filePath(copy), ErrorText(error), dir.filePath(name)));
        } else {
            Status(QStringLiteral("Восстановлена прежняя копия %1").arg(dir.filePath(copy)));
        }
    }
    for (const QString& name : names) {
        const fs::path path = Native(dir.filePath(name));
        const fs::file_status status = fs::symlink_status(path, error);
        if (IsLeftOver(name, kDownloadPrefix) && fs::is_regular_file(status))
            fs::remove(path, error);
        else if (IsLeftOver(name, kUnpackedPrefix) && fs::is_directory(status))
            fs::remove_all(path, error);
    }
}

QString TWebUpdate::HiddenName(const QString& folder) {
    QString name;
    do
        name = QDir(folder).filePath(kDownloadPrefix +
                                     QString::number(QRandomGenerator::global()->bounded(1U << 30), 36)
                                         .rightJustified(kUnique.size(), u'0'));
    while (QFileInfo::exists(name) || QFileInfo(name).isSymLink());
    return name;
}

bool TWebUpdate::RefusedByHandler(int index, const QString& name) {
    if (!fRefusal) return false;
    Fail(index, name, {*std::exchange(fRefusal, std::nullopt)});
    return true;
}

bool TWebUpdate::Fail(int index, const QString& name, const Problem& problem) {
    fFailed = true;
    if (problem.system)
        SystemError(name + QStringLiteral(": ") + problem.reason, problem.error);
    else
        Status(QStringLiteral("Файл %1 не загружен: %2").arg(name, problem.reason), problem.code);
    if (OnFileFailed) OnFileFailed(index, name, problem.reason);
    return false;
}

TWebUpdate::Outcome TWebUpdate::Fetch(const QUrl& url, QIODevice& into, qint64 limit,
                                      const QString& progressName, Received& got, Problem& problem,
                                      int deadline) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("TWebUpdate"));
    // Lengths are checked against what arrives, so the body must come as the server counts it.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(fTimeout);
    if (fProxy.isEmpty()) {
        fManager.setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    } else {
        // The login is the proxy's: Qt answers its demand for one and sends it to no server.
        const QUrl proxy(fProxy.contains(u"://") ? fProxy : QStringLiteral("http://") + fProxy);
        fManager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, proxy.host(), quint16(proxy.port(80)),
                                        fUserID, fPassword));
    }

    QNetworkReply* reply = fManager.get(request);
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(
        reply, [](QNetworkReply* r) { r->deleteLater(); });
    reply->setReadBufferSize(kBlock);
    fReply = reply;
    bool failed = false;
    qint64 announced = -1;
    const auto fail = [&](Problem why) {
        problem = std::move(why);
        failed = true;
        // Not from inside the reply's own signal, where Qt may still report the same transfer.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    const auto receive = [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 || failed) return;
        bool known = false;
        if (const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            known) {
            announced = length;
            if (length > limit) return fail({QStringLiteral("файл больше допустимого: %1 b").arg(length)});
        }
        while (reply->bytesAvailable() > 0) {
            const QByteArray block = reply->read(kBlock);
            got.size += block.size();
            if (announced >= 0 && got.size > announced)
                return fail({QStringLiteral("получено больше данных, чем объявлено")});
            if (got.size > limit)
                return fail({QStringLiteral("файл больше допустимого: более %1 b").arg(limit)});
            if (got.start.size() < kStart) got.start += block.left(kStart - got.start.size());
            if (!WriteAll(into, block)) return fail({WriteError(into), true});
            got.crc = Crc(got.crc, block.constData(), block.size());
            if (!progressName.isEmpty() && OnFileProgress)
                OnFileProgress(progressName, got.size, std::max<qint64>(announced, 0));
            if (fCancelled) return;
        }
    };
    QEventLoop loop;
    connect(reply, &QNetworkReply::readyRead, &loop, receive);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A server that sends a byte now and then never meets the transfer timeout.
    QTimer overall;
    overall.setSingleShot(true);
    connect(&overall, &QTimer::timeout, &loop,
            [&] { fail({QStringLiteral("сервер передаёт его слишком долго")}); });
    if (deadline > 0) overall.start(deadline);
    if (!reply->isFinished()) loop.exec();
    receive();
    fReply = nullptr;

    if (fCancelled) return Outcome::Cancelled;
    if (failed) return Outcome::Failed;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400 && reply->error() != QNetworkReply::NoError) {
        problem = {Refused(url, *reply), false, status};
    } else if (status >= 300) {
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        problem = {QStringLiteral("Ошибка HTTP %1 %2").arg(status).arg(reason), false, status};
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        problem = {QStringLiteral("Сервер не отвечает: %1").arg(Shown(url)), true, 0, reply->error()};
    } else if (reply->error() != QNetworkReply::NoError) {
        problem = {reply->errorString(), true, 0, reply->error()};
    } else if (announced >= 0 && got.size != announced) {
        problem = {QStringLiteral("получено %1 b из %2 b").arg(got.size).arg(announced)};
    } else {
        got.announced = announced >= 0;
        got.type = reply->rawHeader("Content-Type");
        got.chunked = reply->rawHeader("Transfer-Encoding").toLower().contains("chunked");
        return Outcome::Done;
    }
    return Outcome::Failed;
}

QUrl TWebUpdate::ControlURL() const {
    try {
        if (const auto key = platform::OpenKeyReadOnly(platform::RegistryHive::CurrentUser, kLastURLKey);
            key && key->ValueExists(kLastURL))
            if (const std::u16string last = key->ReadString(kLastURL); !last.empty())
                return QUrl(QString::fromStdU16String(last));
    } catch (const platform::RegistryError&) {
        // A LastURL that cannot be read counts as none.
    }
    return QUrl(fURL);
}

void TWebUpdate::Status(const QString& text, int code, int error) {
    QFile log(fLogFile);
    if (log.open(QIODevice::Append | QIODevice::Text))
        log.write(QDateTime::currentDateTime().toString(u"dd.MM.yyyy hh:mm:ss ").toUtf8() + text.toUtf8() +
                  '\n');
    if (OnStatus) OnStatus(text, code, error);
}

void TWebUpdate::SystemError(const QString& message, int error) {
    Status(QStringLiteral("System error : ") + message, 0, error);
}

} // namespace updater
