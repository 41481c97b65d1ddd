#include "updater/webupdate.h"

#include "updater/cabextract.h"
#include "updater/filenames.h"

#include "platform/cp1251.h"
#include "platform/filemove.h"
#include "platform/inifile.h"
#include "platform/registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUrl>

#include <zlib.h>

#include <algorithm>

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
    explicit IniReader(const QString& path) : fIni(QFile::encodeName(path).toStdString()) {}
    QString Text(const QString& section, const char* key) const {
        return QString::fromStdString(platform::Cp1251ToUtf8(
            fIni.ReadString(platform::Utf8ToCp1251(section.toStdString()), key, "")));
    }
    int Integer(const char* section, const char* key) const { return fIni.ReadInteger(section, key, 0); }

private:
    platform::IniFile fIni;
};

} // namespace

bool TWebUpdateFile::IsCab() const {
    return QUrl(url).fileName().endsWith(u".cab", Qt::CaseInsensitive);
}

TWebUpdate::TWebUpdate(QObject* parent)
    : QObject(parent), fAppDir(QCoreApplication::applicationDirPath()) {}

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
    fFiles.clear();
    fLogFile = LogFilePath();
    QDir().mkpath(QFileInfo(fLogFile).path());
    const bool complete = Run();
    fRunning = false;
    if (fCancelled) {
        Status(QStringLiteral("Обновление прервано"));
    } else if (complete) {
        Status(QStringLiteral("Обновление завершено"));
        if (OnSuccess) OnSuccess();
    }
}

void TWebUpdate::Cancel() {
    if (!fRunning) return;
    fCancelled = true;
    if (fReply) fReply->abort();
}

bool TWebUpdate::Run() {
    const QUrl control = ControlURL();
    if (!IsWebURL(control)) {
        Status(QStringLiteral("Неверный адрес файла обновления: %1").arg(Shown(control)));
        return false;
    }
    Status(QStringLiteral("Загрузка списка файлов %1").arg(Shown(control)));
    QTemporaryFile controlFile(QDir::temp().filePath(QStringLiteral("pribor_lib.XXXXXX.INF")));
    if (!controlFile.open()) {
        SystemError(controlFile.errorString());
        return false;
    }
    Received got;
    if (Fetch(control, controlFile, kMaxControlFile, {}, got) != Outcome::Done) return false;
    controlFile.close();
    bool complete = ReadEntries(controlFile.fileName());
    if (fCancelled) return false;
    QStringList descriptions;
    for (const TWebUpdateFile& entry : fFiles) descriptions << entry.descr;
    if (fFiles.empty()) Status(QStringLiteral("Новых файлов нет"));
    if (OnGetFileList) OnGetFileList(descriptions);
    if (fFiles.empty()) return false;
    for (std::size_t i = 0; i < fFiles.size() && !fCancelled; ++i) {
        const int index = static_cast<int>(i) + 1;
        QString url = fFiles[i].url;
        if (OnBeforeFileDownload) OnBeforeFileDownload(index, fFiles[i].descr, url);
        if (!Download(fFiles[i], url)) {
            complete = false;
            if (OnFileFailed) OnFileFailed(index);
        }
    }
    if (!complete && !fCancelled) Status(QStringLiteral("Обновление не завершено: загружены не все файлы"));
    return complete;
}

// Reads the entries into fFiles, keeping those the test finds new; false when an entry had to be
// refused, so that the run does not count as complete.
bool TWebUpdate::ReadEntries(const QString& controlFile) {
    const IniReader ini(controlFile);
    if (const QUrl next(ini.Text(QStringLiteral("action"), "updateURL")); !next.isEmpty()) {
        if (!IsWebURL(next)) {
            Status(QStringLiteral("Неверный адрес файла обновления: %1").arg(Shown(next)));
        } else {
            try {
                platform::OpenKeyForWriting(platform::RegistryHive::CurrentUser, kLastURLKey)
                    ->WriteString(kLastURL, next.toString().toStdU16String());
            } catch (const platform::RegistryError& error) {
                SystemError(QString::fromStdString(error.what()));
            }
        }
    }
    const int count = ini.Integer("files", "count");
    if (count <= 0) return true;
    if (count > kMaxEntries) {
        Status(QStringLiteral("Слишком много файлов в списке обновления: %1").arg(count));
        return false;
    }
    bool sound = true;
    for (int i = 1; i <= count; ++i) {
        const QString section = QStringLiteral("file%1").arg(i);
        TWebUpdateFile entry;
        entry.url = ini.Text(section, "url");
        entry.localversion = ini.Text(section, "localversion");
        entry.descr = ini.Text(section, "descr");
        entry.targetdir = fAppDir;
        bool ok = false;
        if (const qint64 size = ini.Text(section, "newsize").toLongLong(&ok); ok && size >= 0) entry.newsize = size;
        if (const quint32 crc = ini.Text(section, "newchecksum").toUInt(&ok, 10); ok) entry.newchecksum = crc;
        if (const QDate date = QDate::fromString(ini.Text(section, "date"), u"d/M/yyyy"); date.isValid()) {
            const QTime time = QTime::fromString(ini.Text(section, "time"), u"h:m");
            entry.date = QDateTime(date, time.isValid() ? time : QTime(0, 0));
        }
        const QUrl url(entry.url);
        if (!IsBareFileName(entry.localversion) || !IsWebURL(url) || !IsBareFileName(url.fileName(QUrl::FullyDecoded))) {
            Status(QStringLiteral("Недопустимый файл в списке обновления: %1 (%2)").arg(entry.localversion, Shown(url)));
            sound = false;
        } else if (IsNew(entry)) {
            fFiles.push_back(std::move(entry));
        }
    }
    return sound;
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
bool TWebUpdate::Download(const TWebUpdateFile& entry, const QString& urlText) {
    const QUrl url(urlText);
    const QString name = url.fileName(QUrl::FullyDecoded);
    if (!IsWebURL(url) || !IsBareFileName(name)) {
        Status(QStringLiteral("Недопустимый файл в списке обновления: %1").arg(Shown(url)));
        return false;
    }
    const QDir target(entry.targetdir);
    Status(QStringLiteral("Загрузка %1").arg(name));
    QTemporaryFile part(target.filePath(QStringLiteral(".%1.XXXXXX").arg(name)));
    if (!part.open()) {
        SystemError(part.errorString());
        return false;
    }
    Received got;
    switch (Fetch(url, part, kMaxFile, name, got)) {
    case Outcome::Cancelled: return false;
    case Outcome::Failed: Status(QStringLiteral("Файл %1 не загружен").arg(name)); return false;
    case Outcome::Done: break;
    }
    if (entry.newsize && got.size != *entry.newsize) {
        Status(QStringLiteral("Файл %1 не загружен: размер %2 вместо %3").arg(name).arg(got.size).arg(*entry.newsize));
        return false;
    }
    if (entry.newchecksum && got.crc != *entry.newchecksum) {
        Status(QStringLiteral("Файл %1 не загружен: контрольная сумма не совпадает").arg(name));
        return false;
    }
    if (!part.flush()) {
        SystemError(part.errorString());
        return false;
    }
    if (!entry.IsCab()) return Place(part.fileName(), target.filePath(name));

    QTemporaryDir unpacked(target.filePath(QStringLiteral(".%1.XXXXXX").arg(name)));
    QStringList members;
    QString error = unpacked.isValid() ? ExtractCab(part.fileName(), unpacked.path(), kMaxFile, members)
                                       : unpacked.errorString();
    if (!error.isEmpty()) {
        Status(QStringLiteral("Файл %1 не распакован: %2").arg(name, error));
        return false;
    }
    return std::all_of(members.cbegin(), members.cend(), [&](const QString& member) {
        return Place(QDir(unpacked.path()).filePath(member), target.filePath(member));
    });
}

bool TWebUpdate::Place(const QString& from, const QString& to) {
    const std::error_code error = platform::MoveFileTo(QFile::encodeName(from).toStdString(),
                                                       QFile::encodeName(to).toStdString(),
                                                       platform::IfTargetExists::Replace);
    if (error) SystemError(QString::fromLocal8Bit(error.message()), error.value());
    return !error;
}

TWebUpdate::Outcome TWebUpdate::Fetch(const QUrl& url, QFile& into, qint64 limit, const QString& progressName,
                                      Received& got) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("TWebUpdate"));
    // Lengths are checked against what arrives, so the body must come as the server counts it.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(fTimeout);
    if (!fUserID.isEmpty() || !fPassword.isEmpty()) {
        request.setRawHeader("Authorization", "Basic " + (fUserID + u':' + fPassword).toUtf8().toBase64());
        // The credentials are for the update server alone.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    }
    if (fProxy.isEmpty()) {
        fManager.setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    } else {
        const QUrl proxy(fProxy.contains(u"://") ? fProxy : QStringLiteral("http://") + fProxy);
        fManager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, proxy.host(), quint16(proxy.port(80))));
    }

    QNetworkReply* reply = fManager.get(request);
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) { r->deleteLater(); });
    reply->setReadBufferSize(kBlock);
    fReply = reply;
    QString failure;
    qint64 announced = -1;
    const auto fail = [&](const QString& text) {
        failure = text;
        // Not from inside the reply's own signal, where Qt may still report the same transfer.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    const auto receive = [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 || !failure.isEmpty()) return;
        bool known = false;
        if (const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known); known) {
            announced = length;
            if (length > limit) return fail(QStringLiteral("Файл больше допустимого: %1 b").arg(length));
        }
        while (reply->bytesAvailable() > 0) {
            const QByteArray block = reply->read(kBlock);
            got.size += block.size();
            if (got.size > limit || (announced >= 0 && got.size > announced))
                return fail(QStringLiteral("Получено больше данных, чем объявлено"));
            if (into.write(block) != block.size()) return fail(QStringLiteral("System error : ") + into.errorString());
            got.crc = Crc(got.crc, block.constData(), block.size());
            if (!progressName.isEmpty() && OnFileProgress) OnFileProgress(progressName, got.size, std::max<qint64>(announced, 0));
            if (fCancelled) return;
        }
    };
    QEventLoop loop;
    connect(reply, &QNetworkReply::readyRead, &loop, receive);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    receive();
    fReply = nullptr;

    if (fCancelled) return Outcome::Cancelled;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!failure.isEmpty()) {
        Status(failure);
    } else if (status >= 300) {
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        Status(QStringLiteral("Ошибка HTTP %1 %2: %3").arg(status).arg(reason, Shown(url)), status);
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        SystemError(QStringLiteral("Сервер не отвечает: %1").arg(Shown(url)), reply->error());
    } else if (reply->error() != QNetworkReply::NoError) {
        SystemError(reply->errorString(), reply->error());
    } else if (announced >= 0 && got.size != announced) {
        Status(QStringLiteral("Получено %1 b из %2 b: %3").arg(got.size).arg(announced).arg(Shown(url)));
    } else {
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
        log.write(QDateTime::currentDateTime().toString(u"dd.MM.yyyy hh:mm:ss ").toUtf8() + text.toUtf8() + '\n');
    if (OnStatus) OnStatus(text, code, error);
}

void TWebUpdate::SystemError(const QString& message, int error) {
    Status(QStringLiteral("System error : ") + message, 0, error);
}

} // namespace updater
