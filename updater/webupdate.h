// The web-update component: fetches the INI control file, keeps the entries that its test finds
// new, downloads them with progress into their target folders and raises its events in the order
// its caller relies on. DoUpdate is synchronous for the caller: it returns when the run has ended,
// while a local event loop keeps the caller's windows painting and taking input.
//
// Control file: section "files" key "count" (a file without them, or without a section the count
// names, is no control file and fails the run); sections "file1", "file2" ... with "url", "localversion"
// (a bare file name), "descr" and, to tell whether an entry is new, "newsize" (bytes), "newchecksum"
// (CRC-32 as a decimal number), "date" (dd/mm/yyyy) and "time" (hh:nn); section "action" key
// "updateURL" names the control file's address for later runs. An entry whose url ends in ".cab"
// is a cabinet whose files are unpacked into the target folder (its size and checksum are those
// of the cabinet).
//
// A file is moved into place, over the one it replaces and with that file's mode, only when its
// whole length arrived: the length the server announced, or else the size or checksum the control
// file gives (Qt at times reports a chunked body cut between two chunks as complete). A file whose
// bytes are those of the file in place replaces nothing. An empty file is never moved into place,
// nor is a web page (a body served as HTML or opening an HTML document); a control file is no such
// page either, whatever type it is served as (a script that builds one is often served as HTML).
// A control file may come in chunks without a length, bounded by its size limit and deadline: cut
// short, it lacks sections its count names, or its last entry gives a name or value that the checks
// of the download refuse.
//
// A run installs each name in a folder once, names that differ only in case being one file: a later
// entry or cabinet file of a name the run already installs is refused before anything of it is done.
// So is an entry whose file (or a file of whose cabinet) the user may not write, is a folder, ends in
// "_old" like the previous copies the caller keeps, or is spelt in more than one way in the folder.
//
// The caller holds each target folder for the run (TFolderLock): before the downloads the run
// removes what killed runs left there, hidden downloads and folders of unpacked cabinets, and puts
// back under its "_old" name a replaced file that a killed run kept hidden (KeptName).
#pragma once

#include "platform/files.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

class QIODevice;
class QNetworkReply;
class QUrl;

namespace updater {

// One entry of the control file.
struct TWebUpdateFile {
    QString url;
    // The file's name in the target folder, where the download arrives; the OnBeforeFileDownload
    // handler may give it another spelling of the same name, the one the folder holds it under.
    QString localversion;
    QString descr;
    QString targetdir; // the program's folder until the OnGetFileList handler sets it
    std::optional<qint64> newsize;
    std::optional<quint32> newchecksum;
    QDateTime date; // invalid when the control file gives none

    bool IsCab() const;
};

class TWebUpdate : public QObject {
    Q_OBJECT
public:
    // Bounds on what the server may send.
    static constexpr qint64 kMaxControlFile = 64 * 1024;
    static constexpr int kMaxEntries = 100;
    static constexpr qint64 kMaxFile = 256LL * 1024 * 1024;

    explicit TWebUpdate(QObject* parent = nullptr);
    ~TWebUpdate() override;

    // The control file's address, used while the registry holds no LastURL.
    const QString& URL() const { return fURL; }
    void SetURL(QString value) { fURL = std::move(value); }
    // A non-empty proxy ("host[:port]", port 80 when none) carries every request; empty leaves the
    // connection to the application's proxy settings.
    const QString& Proxy() const { return fProxy; }
    void SetProxy(QString value) { fProxy = std::move(value); }
    // The port of FTP servers; an HTTP run does not use it.
    int Port() const { return fPort; }
    void SetPort(int value) { fPort = value; }
    // The login of the proxy given in Proxy: the answer to the proxy's demand for one, and never
    // sent to a server.
    const QString& UserID() const { return fUserID; }
    void SetUserID(QString value) { fUserID = std::move(value); }
    const QString& Password() const { return fPassword; }
    void SetPassword(QString value) { fPassword = std::move(value); }
    // The folder of the new-entry test and of the log file "WUPDATE.LOG"; the program's folder.
    const QString& AppDir() const { return fAppDir; }
    void SetAppDir(QString value) { fAppDir = std::move(value); }
    // Milliseconds without a byte received after which a transfer fails.
    void SetTimeout(int milliseconds) { fTimeout = milliseconds; }
    // Milliseconds the whole control file may take to arrive.
    void SetControlDeadline(int milliseconds) { fControlDeadline = milliseconds; }
    // Where the log file goes: the program's folder, or the user's state folder when that folder
    // cannot be written.
    QString LogFilePath() const;

    // The entries of the current run that its test found new, in control-file order.
    std::vector<TWebUpdateFile>& FileList() { return fFiles; }

    // Performs a whole run; does nothing while a run is in progress.
    void DoUpdate();
    // Ends the run in progress: the current transfer is aborted and nothing more is fetched.
    void Cancel();
    // Called from a handler of OnBeforeFileDownload, OnBeforeCabFileMove or OnFilePlaced: the entry
    // fails with the reason, and the file is not fetched or moved into place where it is not yet.
    void Refuse(const QString& Reason) { fRefusal = Reason; }
    // A free hidden name in the folder for a file a handler keeps there while the run lasts, of the
    // kind the run's own downloads take, so that a later run removes it where a killed run left it.
    static QString HiddenName(const QString& folder);
    // The hidden name under which a replaced file waits for its "_old" name `copy` (a path): a run
    // that finds it left by a killed run gives it that name, and never removes it as a leftover.
    static QString KeptName(const QString& copy);
    // How the file in place and the one arriving swap names in one step, where the system can; a
    // parameter so that tests can make it fail as file systems without it do.
    void SetExchangeStep(platform::ExchangeStep step) { fExchange = step; }
    // How a second name of a file is made where the names cannot be swapped; a failing step forces
    // a copy, as on file systems without hard links.
    void SetLinkStep(platform::LinkStep step) { fLink = step; }
    bool Running() const { return fRunning; }

    std::function<void(QStringList& List)> OnGetFileList;
    std::function<void(int FileIdx, const QString& FileDescription, QString& URL)> OnBeforeFileDownload;
    std::function<void(const QString& FileName, qint64 Pos, qint64 Size)> OnFileProgress;
    std::function<void(const QString& StatusStr, int StatusCode, int ErrCode)> OnStatus;
    std::function<void()> OnSuccess;
    // A file failed, or the run was cancelled during it, with the reason: FileIdx is the entry's
    // position in the file list, or 0 for the control file or an entry refused before the list. An
    // entry that failed moved nothing into place but the files of its cabinet moved before the
    // failure, or the file whose placement the OnFilePlaced handler refused.
    std::function<void(int FileIdx, const QString& FileName, const QString& Reason)> OnFileFailed;
    // The control file named the address of the control file for later runs, which is now stored.
    std::function<void(const QString& URL)> OnNewURL;
    // Before a file unpacked from the entry's cabinet is moved into the target folder; the handler
    // may give FileName another spelling of the same name, the one the folder holds it under.
    std::function<void(int FileIdx, QString& FileName)> OnBeforeCabFileMove;
    // A file of the entry FileIdx has just replaced (or newly taken) its name in the target folder:
    // FileName is the full path placed. Raised once for a plain entry and once per cabinet file,
    // right after its move succeeded.
    std::function<void(int FileIdx, const QString& FileName)> OnFilePlaced;
    // Right before a file of the entry replaces the file in place at FileName: the handler may name
    // in Copy the "_old" path that the file replaced is to take. The file replaced, the very one in
    // place at that instant, is then left under KeptName(Copy). Not raised for a file that replaces
    // nothing (OnFileUnchanged).
    std::function<void(int FileIdx, const QString& FileName, QString& Copy)> OnBeforeFilePlace;
    // A file of the entry arrived with exactly the bytes of the file in place at FileName: that file
    // stays, and OnFilePlaced is not raised.
    std::function<void(int FileIdx, const QString& FileName)> OnFileUnchanged;

private:
    enum class Outcome { Done, Failed, Cancelled };
    struct Received {
        qint64 size = 0;
        quint32 crc = 0;
        bool announced = false; // the server announced the length, and that much arrived
        bool chunked = false;   // the body came in chunks, whose last one ends it
        QByteArray type;        // the Content-Type the server gave
        QByteArray start;       // the first bytes of the body
    };
    // Why a transfer or a file failed; system for a failure of the connection or of the system.
    struct Problem {
        QString reason;
        bool system = false;
        int code = 0; // the HTTP status
        int error = 0;
    };

    bool Run();
    // deadline: milliseconds for the whole transfer, 0 for no bound.
    Outcome Fetch(const QUrl& url, QIODevice& into, qint64 limit, const QString& progressName, Received& got,
                  Problem& problem, int deadline = 0);
    void ReadEntries(const QByteArray& controlFile);
    bool IsNew(const TWebUpdateFile& entry) const;
    bool Download(int index, const TWebUpdateFile& entry, const QString& url);
    bool Place(int index, const QString& name, const QString& from, const QString& to);
    void RemoveLeftOvers(const QString& folder);
    bool Claim(int index, const QString& name, const QString& folder, const QStringList& files);
    // Whether a handler refused the file; reports the failure.
    bool RefusedByHandler(int index, const QString& name);
    // Reports the failure in a status text and through OnFileFailed; always false.
    bool Fail(int index, const QString& name, const Problem& problem);
    QUrl ControlURL() const;
    void Status(const QString& text, int code = 0, int error = 0);
    void SystemError(const QString& message, int error = 0);

    QString fURL;
    QString fProxy;
    int fPort = 21;
    QString fUserID;
    QString fPassword;
    QString fAppDir;
    int fTimeout = 30000;
    int fControlDeadline = 60000;
    platform::ExchangeStep fExchange = platform::ExchangeNames;
    platform::LinkStep fLink = platform::HardLink;

    QNetworkAccessManager fManager;
    QUrl fControl; // the control file of the current run
    std::vector<TWebUpdateFile> fFiles;
    QStringList fInstalled; // the files this run installs, folded to one case
    QPointer<QNetworkReply> fReply;
    QString fLogFile;
    bool fRunning = false;
    bool fCancelled = false;
    bool fFailed = false;
    std::optional<QString> fRefusal;
};

} // namespace updater
