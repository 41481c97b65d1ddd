#include "updater/webupdate.h"

#include "platform/files.h"
#include "platform/registry.h"
#include "tests/platform/usersandbox.h"
#include "tests/updater/cabwriter.h"
#include "tests/updater/testserver.h"
#include "tests/updater/updatertest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using testenv::ReadFile;
using testenv::TestHttpServer;
using testenv::TestResponse;
using testenv::WriteFile;
using updater::TWebUpdate;
namespace fs = std::filesystem;

namespace {

QString Folder(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The system's words for an error.
QString Message(std::errc error) {
    return QString::fromStdString(std::make_error_code(error).message());
}

// A body sent as chunks, without a length.
TestResponse Chunked(const QByteArray& body) {
    QByteArray chunks;
    for (qsizetype at = 0; at < body.size(); at += 1000)
        chunks += QByteArray::number(qMin<qsizetype>(1000, body.size() - at), 16) + "\r\n" +
                  body.mid(at, 1000) + "\r\n";
    return {200, chunks + "0\r\n\r\n", -1, false, false, {}, "Transfer-Encoding: chunked\r\n"};
}

QByteArray Crc(const QByteArray& bytes) {
    return QByteArray::number(
        quint32(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()))));
}

// One control file entry: its section's lines after "url=" and "localversion=".
struct Entry {
    QByteArray url;
    QByteArray localversion;
    QByteArray extra; // further "key=value" lines
};

class WebUpdateTest : public ::testing::Test {
protected:
    WebUpdateTest() {
        QDir().mkpath(appDir);
        QDir().mkpath(target);
        update.SetURL(server.Url("/pribor_lib.INF"));
        update.SetAppDir(appDir);
        update.SetTimeout(1000);
        update.OnGetFileList = [this](QStringList& list) {
            events.push_back("list:" + list.join(u',').toStdString());
            for (auto& entry : update.FileList())
                entry.targetdir = target;
        };
        update.OnBeforeFileDownload = [this](int index, const QString& description, QString&) {
            events.push_back("before:" + std::to_string(index) + ":" + description.toStdString());
        };
        update.OnFileProgress = [this](const QString& name, qint64 pos, qint64 size) {
            progress.push_back(name.toStdString() + ":" + std::to_string(pos) + "/" + std::to_string(size));
        };
        update.OnStatus = [this](const QString& text, int, int) { statuses << text; };
        update.OnSuccess = [this] { events.push_back("success"); };
        update.OnFileFailed = [this](int index, const QString& name, const QString& reason) {
            events.push_back("failed:" + std::to_string(index));
            failures << name + ": " + reason;
        };
        update.OnFilePlaced = [this](int index, const QString& path) {
            placed << QString::number(index) + ":" + path;
        };
    }
    // Whatever the scenario, no login reaches the update server.
    void TearDown() override {
        for (const auto& request : server.requests)
            EXPECT_FALSE(request.headers.contains("authorization")) << request.target.toStdString();
    }

    // Serves a control file listing the entries (descriptions "d1", "d2" ...); returns it.
    QByteArray Control(const std::vector<Entry>& entries, const QByteArray& more = {}) {
        QByteArray ini = "[files]\r\ncount=" + QByteArray::number(qsizetype(entries.size())) + "\r\n" + more;
        for (std::size_t i = 0; i < entries.size(); ++i)
            ini += "[file" + QByteArray::number(qsizetype(i + 1)) + "]\r\nurl=" + entries[i].url +
                   "\r\nlocalversion=" + entries[i].localversion + "\r\ndescr=d" +
                   QByteArray::number(qsizetype(i + 1)) + "\r\n" + entries[i].extra;
        server.Serve("/pribor_lib.INF", ini);
        return ini;
    }

    QByteArray Url(const QByteArray& path) const { return server.Url(QString::fromLatin1(path)).toLatin1(); }
    QStringList TargetFiles() const {
        return QDir(target).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
    }

    testenv::UserSandbox sandbox;
    TestHttpServer server;
    const QString appDir = Folder(sandbox.Temp() / "app");
    const QString target = Folder(sandbox.Temp() / "target");
    TWebUpdate update;
    std::vector<std::string> events;
    std::vector<std::string> progress;
    QStringList statuses;
    QStringList failures; // "name: reason"
    QStringList placed;   // "index:path"
};

TEST_F(WebUpdateTest, EverythingNewIsDownloadedInOrderWithProgress) {
    const QByteArray pribor(100000, 'p');
    server.Serve("/files/Pribor.libx", pribor);
    server.Serve("/files/Trub.lib", "trub");
    Control(
        {{Url("/files/Pribor.libx"), "Pribor.libx", "newsize=100000\r\nnewchecksum=" + Crc(pribor) + "\r\n"},
         {Url("/files/Trub.lib"), "Trub.lib", {}}});
    update.DoUpdate();

    EXPECT_EQ(events, (std::vector<std::string>{"list:d1,d2", "before:1:d1", "before:2:d2", "success"}));
    EXPECT_EQ(ReadFile(target + "/Pribor.libx"), pribor);
    EXPECT_EQ(ReadFile(target + "/Trub.lib"), "trub");
    EXPECT_EQ(TargetFiles(), (QStringList{"Pribor.libx", "Trub.lib"})); // no temporary left
    EXPECT_EQ(placed, (QStringList{"1:" + target + "/Pribor.libx", "2:" + target + "/Trub.lib"}));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front().rfind("Pribor.libx:", 0), 0u);
    EXPECT_EQ(progress.back(), "Trub.lib:4/4");
    EXPECT_TRUE(std::find(progress.begin(), progress.end(), "Pribor.libx:100000/100000") != progress.end());
    for (const auto& request : server.requests)
        EXPECT_EQ(request.headers.value("user-agent"), "TWebUpdate");
    EXPECT_TRUE(ReadFile(appDir + "/WUPDATE.LOG").contains("Trub.lib"));
    EXPECT_FALSE(statuses.join('\n').contains("System "));
}

// Whether an entry is new: its local file lies in the program's folder, not the target folder.
struct NewCase {
    const char* name;
    QByteArray local; // the local file's content; empty for none
    QByteArray extra; // the entry's keys for the test
    bool isNew;
};

const NewCase kNewCases[] = {
    {"no local file", {}, "newsize=3\r\n", true},
    {"nothing to compare", "abc", {}, true},
    {"same size", "abc", "newsize=3\r\n", false},
    {"other size", "abcd", "newsize=3\r\n", true},
    {"same checksum", "abc", "newchecksum=891568578\r\n", false},
    {"other checksum", "abd", "newchecksum=891568578\r\n", true},
    {"older date", "abc", "date=01/02/2001\r\ntime=10:00\r\n", false},
    {"later date", "abc", "date=01/02/2200\r\ntime=10:00\r\n", true},
};

class WebUpdateNew : public WebUpdateTest, public ::testing::WithParamInterface<NewCase> {};

TEST_P(WebUpdateNew, DownloadsOnlyNewEntries) {
    const NewCase& c = GetParam();
    if (!c.local.isEmpty()) WriteFile(appDir + "/Trub.lib", c.local);
    server.Serve("/Trub.lib", "abc");
    Control({{Url("/Trub.lib"), "Trub.lib", c.extra}});
    update.DoUpdate();
    if (c.isNew) {
        EXPECT_EQ(events, (std::vector<std::string>{"list:d1", "before:1:d1", "success"}));
        EXPECT_EQ(ReadFile(target + "/Trub.lib"), "abc");
    } else {
        // Nothing new: the list event still comes, and the run ends without success.
        EXPECT_EQ(events, (std::vector<std::string>{"list:"}));
        EXPECT_TRUE(TargetFiles().isEmpty());
        EXPECT_TRUE(statuses.contains("Новых файлов нет"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WebUpdateNew, ::testing::ValuesIn(kNewCases), testenv::CaseName());

// A download that fails in any way leaves the target folder as it was and goes on with the next
// entry; the run does not succeed.
struct FailureCase {
    const char* name;
    TestResponse response;
    QByteArray extra;
    const char* status; // a status text holds this
    bool systemError;
};

const FailureCase kFailureCases[] = {
    {"not found", {404, "gone", {}, false}, {}, "404", false},
    {"cut short", {200, QByteArray(5000, 'x'), 10000, false}, {}, "", true},
    {"wrong checksum", {200, "abc", {}, false}, "newchecksum=1\r\n", "контрольная сумма", false},
    {"longer than the control file says",
     {200, "abcdef", {}, false},
     "newsize=3\r\n",
     "размер 6 вместо 3",
     false},
    {"stalled", {200, {}, {}, true}, {}, "Сервер не отвечает", true},
    {"larger than allowed", {200, "x", TWebUpdate::kMaxFile + 1, false}, {}, "больше допустимого", false},
    {"ended by a closed connection without a length",
     {200, QByteArray(5000, 'x'), -1, false},
     {},
     "полнота",
     false},
    {"empty", {200, {}, {}, false}, {}, "пуст", false},
    // Its final chunk proves nothing: Qt at times reports a body cut between chunks as complete.
    {"sent in chunks without a length", Chunked(QByteArray(5000, 'x')), {}, "полнота", false},
    {"a page served as HTML",
     {200, "Ведутся работы", {}, false, false, {}, "Content-Type: Text/HTML; charset=utf-8\r\n"},
     {},
     "веб-страниц",
     false},
    {"a page that opens an HTML document",
     {200, " \r\n\t<!doctype HTML><title>Вход</title>", {}, false, false, {}, "Content-Type: text/plain\r\n"},
     {},
     "веб-страниц",
     false},
};

class WebUpdateFailure : public WebUpdateTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WebUpdateFailure, KeepsTheCurrentFileAndGoesOn) {
    const FailureCase& c = GetParam();
    WriteFile(target + "/Pribor.libx", "current");
    server.Serve("/Pribor.libx", c.response);
    server.Serve("/Trub.lib", "trub");
    Control({{Url("/Pribor.libx"), "Pribor.libx", c.extra}, {Url("/Trub.lib"), "Trub.lib", {}}});
    update.DoUpdate();

    EXPECT_EQ(events, (std::vector<std::string>{"list:d1,d2", "before:1:d1", "failed:1", "before:2:d2"}));
    EXPECT_EQ(ReadFile(target + "/Pribor.libx"), "current");
    EXPECT_EQ(ReadFile(target + "/Trub.lib"), "trub");
    EXPECT_EQ(TargetFiles(), (QStringList{"Pribor.libx", "Trub.lib"}));
    EXPECT_EQ(placed, QStringList{"2:" + target + "/Trub.lib"});
    EXPECT_TRUE(statuses.join('\n').contains(QString::fromUtf8(c.status)))
        << statuses.join('\n').toStdString();
    EXPECT_EQ(statuses.join('\n').contains("System error : "), c.systemError)
        << statuses.join('\n').toStdString();
    for (const QString& line : statuses.filter("System error : "))
        EXPECT_TRUE(line.startsWith("System error : Pribor.libx: ")) << line.toStdString();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith("Pribor.libx: ")) << failures[0].toStdString();
    EXPECT_EQ(statuses.last(), "Обновление не завершено");
}

INSTANTIATE_TEST_SUITE_P(Cases, WebUpdateFailure, ::testing::ValuesIn(kFailureCases), testenv::CaseName());

TEST_F(WebUpdateTest, AControlFileThatCannotBeFetchedEndsTheRun) {
    update.SetURL(QStringLiteral("http://127.0.0.1:%1/pribor_lib.INF").arg(testenv::ClosedPort()));
    update.DoUpdate();
    EXPECT_EQ(events, std::vector<std::string>{"failed:0"});
    EXPECT_TRUE(statuses.join('\n').contains("System error : ")) << statuses.join('\n').toStdString();
    EXPECT_EQ(statuses.last(), "Обновление не завершено");

    statuses.clear();
    update.SetURL(server.Url("/missing.INF"));
    update.DoUpdate();
    EXPECT_EQ(events, (std::vector<std::string>{"failed:0", "failed:0"}));
    EXPECT_TRUE(statuses.join('\n').contains("Ошибка HTTP 404"));
    EXPECT_FALSE(statuses.join('\n').contains("System "));
}

// A name from the server that could reach outside the target folder, or a local name that is not
// the name the download arrives under, is refused before anything is fetched, and the run does not
// count as complete.
TEST_F(WebUpdateTest, HostileNamesAreRefused) {
    server.Serve("/Trub.lib", "trub");
    server.Serve("/evil", "evil");
    Control({{Url("/evil"), "../evil", {}},
             {Url("/evil"), "/tmp/evil", {}},
             {Url("/evil"), "a\\evil", {}},
             {Url("/evil"), "C:evil", {}},
             {Url("/evil/"), "evil", {}},
             {"file:///etc/passwd", "passwd", {}},
             {Url("/evil"), "Pribor.libx", {}},
             {Url("/Trub.lib"), "Trub.lib", {}}});
    update.DoUpdate();
    EXPECT_EQ(events, (std::vector<std::string>{"failed:0", "failed:0", "failed:0", "failed:0", "failed:0",
                                                "failed:0", "failed:0", "list:d8", "before:1:d8"}));
    EXPECT_EQ(TargetFiles(), QStringList{"Trub.lib"});
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(target + "/../evil").absoluteFilePath()));
    ASSERT_EQ(failures.size(), 7) << failures.join('\n').toStdString();
    EXPECT_TRUE(failures.last().startsWith("Pribor.libx: ")) << failures.join('\n').toStdString();
    EXPECT_TRUE(failures.last().contains("evil")) << failures.join('\n').toStdString();
    for (const auto& request : server.requests)
        EXPECT_NE(request.path, "/evil");
}

// The login is the proxy's: it answers the proxy's demand for one, goes no further, and a login
// the proxy refuses ends the run.
TEST_F(WebUpdateTest, TheLoginGoesToTheProxyAndToNoServer) {
    TestHttpServer proxy;
    const QByteArray login = "Basic " + QByteArray("user:s3cret").toBase64();
    proxy.Forward(server, login);
    server.Serve("/Trub.lib", "trub");
    Control({{Url("/Trub.lib"), "Trub.lib", {}}});
    update.SetProxy(QStringLiteral("127.0.0.1:%1").arg(proxy.Port()));
    update.SetUserID("user");
    update.SetPassword("s3cret");
    update.DoUpdate();
    EXPECT_EQ(events.back(), "success") << statuses.join('\n').toStdString();
    EXPECT_EQ(ReadFile(target + "/Trub.lib"), "trub");
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_TRUE(std::any_of(proxy.requests.begin(), proxy.requests.end(), [&](const auto& request) {
        return request.headers.value("proxy-authorization") == login;
    }));
    EXPECT_FALSE(ReadFile(appDir + "/WUPDATE.LOG").contains("s3cret"));
    EXPECT_FALSE(statuses.join('\n').contains("s3cret"));

    events.clear();
    update.SetPassword("wrong");
    update.DoUpdate();
    EXPECT_EQ(events, std::vector<std::string>{"failed:0"});
    EXPECT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(statuses.last(), "Обновление не завершено");
}

// Without a proxy the login goes nowhere: not to the update server, nor to another.
TEST_F(WebUpdateTest, WithoutAProxyTheLoginGoesNowhere) {
    TestHttpServer other;
    other.Serve("/Trub.lib", "trub");
    Control({{other.Url("/Trub.lib").toLatin1(), "Trub.lib", {}}});
    update.SetUserID("user");
    update.SetPassword("secret");
    update.DoUpdate();
    ASSERT_EQ(server.requests.size(), 1u);
    ASSERT_EQ(other.requests.size(), 1u);
    EXPECT_FALSE(other.requests[0].headers.contains("authorization"));
    EXPECT_EQ(ReadFile(target + "/Trub.lib"), "trub");
    EXPECT_EQ(events.back(), "success");
}

// A body without a length, sent in chunks or ended by a closed connection, is taken when the
// control file gives its size to check it against.
TEST_F(WebUpdateTest, ABodyWithoutALengthIsTakenWhenTheControlFileGivesItsSize) {
    server.Serve("/Trub.lib", TestResponse{200, "trub", -1, false});
    const QByteArray catalog(5000, 'p');
    server.Serve("/Pribor.libx", Chunked(catalog));
    Control({{Url("/Trub.lib"), "Trub.lib", "newsize=4\r\n"},
             {Url("/Pribor.libx"), "Pribor.libx", "newsize=5000\r\n"}});
    update.DoUpdate();
    EXPECT_EQ(ReadFile(target + "/Trub.lib"), "trub");
    EXPECT_EQ(ReadFile(target + "/Pribor.libx"), catalog);
    EXPECT_EQ(events.back(), "success") << statuses.join('\n').toStdString();
}

TEST_F(WebUpdateTest, AProxyCarriesEveryRequestAndThePortPlaysNoPart) {
    TestHttpServer proxy;
    proxy.Serve("/Trub.lib", "trub");
    Control({{Url("/Trub.lib"), "Trub.lib", {}}});
    proxy.Serve("/pribor_lib.INF", TestResponse{200,
                                                "[files]\r\ncount=1\r\n[file1]\r\nurl=" + Url("/Trub.lib") +
                                                    "\r\nlocalversion=Trub.lib\r\n",
                                                {},
                                                false});
    update.SetProxy(QStringLiteral("127.0.0.1:%1").arg(proxy.Port()));
    update.SetPort(8080);
    update.DoUpdate();
    EXPECT_TRUE(server.requests.empty());
    ASSERT_EQ(proxy.requests.size(), 2u);
    EXPECT_EQ(proxy.requests[0].target, Url("/pribor_lib.INF"));
    EXPECT_EQ(proxy.requests[1].target, Url("/Trub.lib"));
    EXPECT_EQ(ReadFile(target + "/Trub.lib"), "trub");
}

TEST_F(WebUpdateTest, TheControlFileNamesTheAddressOfLaterRuns) {
    server.Serve("/next.INF", "[files]\r\ncount=0\r\n");
    Control({}, "[action]\r\nupdateURL=" + Url("/next.INF") + "\r\n");
    update.DoUpdate();
    const auto key = platform::OpenKeyReadOnly(platform::RegistryHive::CurrentUser,
                                               u"\\Software\\Ravindo\\Velta\\UpdateBase");
    ASSERT_TRUE(key);
    EXPECT_EQ(QString::fromStdU16String(key->ReadString(u"LastURL")), server.Url("/next.INF"));
    update.DoUpdate();
    EXPECT_EQ(server.requests.back().path, "/next.INF");

    EXPECT_TRUE(statuses.contains("Новый адрес файла обновления: " + server.Url("/next.INF")));

    // Only web addresses are taken.
    server.Serve("/next.INF", "[files]\r\ncount=0\r\n[action]\r\nupdateURL=file:///etc/passwd\r\n");
    update.DoUpdate();
    EXPECT_EQ(QString::fromStdU16String(key->ReadString(u"LastURL")), server.Url("/next.INF"));
}

// A control file that lists nothing is no failure: nothing is new.
TEST_F(WebUpdateTest, AnEmptyListMeansNothingNew) {
    Control({});
    update.DoUpdate();
    EXPECT_EQ(events, std::vector<std::string>{"list:"});
    EXPECT_TRUE(statuses.contains("Новых файлов нет"));
    EXPECT_FALSE(statuses.contains("Обновление не завершено"));
}

TEST_F(WebUpdateTest, CabinetsAreUnpackedIntoTheTargetFolder) {
    server.Serve("/Base.cab",
                 testenv::StoredCabinet({{"Pribor.libx", QByteArray(40000, 'p')}, {"Trub.lib", "trub"}}));
    server.Serve("/Evil.cab", testenv::StoredCabinet({{"..\\evil", "evil"}}));
    Control({{Url("/Base.cab"), "Base.cab", {}}, {Url("/Evil.cab"), "Evil.cab", {}}});
    update.DoUpdate();
    EXPECT_EQ(events, (std::vector<std::string>{"list:d1,d2", "before:1:d1", "before:2:d2", "failed:2"}));
    EXPECT_EQ(ReadFile(target + "/Pribor.libx"), QByteArray(40000, 'p'));
    EXPECT_EQ(ReadFile(target + "/Trub.lib"), "trub");
    EXPECT_EQ(TargetFiles(), (QStringList{"Pribor.libx", "Trub.lib"}));
    EXPECT_EQ(placed, (QStringList{"1:" + target + "/Pribor.libx", "1:" + target + "/Trub.lib"}));
    EXPECT_TRUE(statuses.join('\n').contains("недопустимое имя файла в архиве"))
        << statuses.join('\n').toStdString();
}

// An installed file, downloaded or unpacked, keeps the mode of the file it replaces; a file new to
// the folder gets the mode the user's umask gives.
struct ModeCase {
    const char* name;
    bool cab;
    std::optional<fs::perms> before; // the mode of the file replaced; none when the file is new
};

const ModeCase kModeCases[] = {
    {"downloaded over a file", false, fs::perms(0640)},
    {"downloaded as a new file", false, std::nullopt},
    {"unpacked over a file", true, fs::perms(0604)},
    {"unpacked as a new file", true, std::nullopt},
};

class WebUpdateMode : public WebUpdateTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(WebUpdateMode, KeepsTheModeOfTheReplacedFile) {
    const ModeCase& c = GetParam();
    const mode_t mask = ::umask(027);
    const QString file = target + "/Trub.lib";
    if (c.before) {
        WriteFile(file, "old");
        fs::permissions(file.toStdString(), *c.before);
    }
    server.Serve("/Trub.lib", "new");
    server.Serve("/Base.cab", testenv::StoredCabinet({{"Trub.lib", "new"}}));
    Control({c.cab ? Entry{Url("/Base.cab"), "Base.cab", {}} : Entry{Url("/Trub.lib"), "Trub.lib", {}}});
    update.DoUpdate();
    ::umask(mask);
    EXPECT_EQ(ReadFile(file), "new");
    EXPECT_EQ(fs::status(file.toStdString()).permissions(), c.before.value_or(fs::perms(0640)));
}

INSTANTIATE_TEST_SUITE_P(Cases, WebUpdateMode, ::testing::ValuesIn(kModeCases), testenv::CaseName());

TEST_F(WebUpdateTest, CancellingEndsTheRunWithoutTouchingTheTarget) {
    WriteFile(target + "/Pribor.libx", "current");
    server.Serve("/Pribor.libx", QByteArray(300000, 'p'));
    server.Serve("/Trub.lib", "trub");
    Control({{Url("/Pribor.libx"), "Pribor.libx", {}}, {Url("/Trub.lib"), "Trub.lib", {}}});
    update.OnFileProgress = [this](const QString&, qint64, qint64) { update.Cancel(); };
    update.DoUpdate();
    EXPECT_EQ(events, (std::vector<std::string>{"list:d1,d2", "before:1:d1", "failed:1"}));
    EXPECT_EQ(TargetFiles(), QStringList{"Pribor.libx"});
    EXPECT_EQ(ReadFile(target + "/Pribor.libx"), "current");
    EXPECT_FALSE(update.Running());
}

} // namespace

namespace {

// An entry refused before anything changes: every file of the folder stays as it was, nothing is
// placed, and the one failure (and any system error told) names the file and the reason.
struct RefusedCase {
    const char* name;
    QStringList held;      // the folder's files before the run, each holding its name; "name/" a folder,
                           // "name@" a symbolic link that leads round to itself
    QByteArray local;      // the entry's local name, also the last part of its address
    TestResponse response; // what the address answers
    QStringList reason;    // the failure holds each of these
};

// A name the cabinet holds in the Cyrillic code page, too long for the file system in UTF-8.
const QString kFolder = QString::fromStdString(make_error_code(platform::Refusal::Folder).message());

const QByteArray kLongName = QByteArray(200, '\xE0') + ".lib";

TestResponse Cab(const std::vector<std::pair<QByteArray, QByteArray>>& files) {
    return {200, testenv::StoredCabinet(files), {}, false};
}

const RefusedCase kRefusedCases[] = {
    {"local name of a previous copy",
     {"Trub.lib", "Trub.lib_old"},
     "Trub.lib_old",
     {200, "new", {}, false},
     {"Trub.lib_old", "прежн"}},
    {"local name of a previous copy in capitals",
     {"Trub.lib"},
     "Trub.lib_OLD",
     {200, "new", {}, false},
     {"Trub.lib_OLD", "прежн"}},
    {"cabinet file of a previous copy",
     {"Trub.lib", "Trub.lib_old"},
     "Base.cab",
     Cab({{"Trub.lib", "new"}, {"Trub.lib_old", "new"}}),
     {"Trub.lib_old", "прежн"}},
    {"two spellings of the name",
     {"TRUB.LIB", "Trub.lib"},
     "trub.lib",
     {200, "new", {}, false},
     {"TRUB.LIB", "Trub.lib", "написани"}},
    {"two spellings of a cabinet file's name",
     {"Pribor.libx", "TRUB.LIB", "Trub.lib"},
     "Base.cab",
     Cab({{"Pribor.libx", "new"}, {"trub.lib", "new"}}),
     {"TRUB.LIB", "Trub.lib", "написани"}},
    {"cabinet with an empty file",
     {"Pribor.libx", "Trub.lib"},
     "Base.cab",
     Cab({{"Pribor.libx", "new"}, {"Trub.lib", ""}}),
     {"Base.cab", "Trub.lib", "пуст"}},
    {"cabinet served as a web page",
     {"Trub.lib"},
     "Base.cab",
     {200, "<html><body>Вход</body></html>", {}, false, false, {}, "Content-Type: text/html\r\n"},
     {"Base.cab", "веб-страниц"}},
    {"name of a folder", {"Trub.lib/"}, "Trub.lib", {200, "new", {}, false}, {"Trub.lib: " + kFolder}},
    {"cabinet file named as a folder",
     {"Pribor.libx", "Trub.lib/"},
     "Base.cab",
     Cab({{"Pribor.libx", "new"}, {"Trub.lib", "new"}}),
     {"Trub.lib: " + kFolder}},
    {"cabinet file behind a link that leads round",
     {"Trub.lib@"},
     "Base.cab",
     Cab({{"Trub.lib", "new"}}),
     {"Trub.lib: " + Message(std::errc::too_many_symbolic_link_levels)}},
    {"cabinet file name too long",
     {"Pribor.libx"},
     "Base.cab",
     Cab({{"Pribor.libx", "new"}, {kLongName, "new"}}),
     {QString(200, u'а') + ".lib: " + Message(std::errc::filename_too_long)}},
};

class WebUpdateRefused : public WebUpdateTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(WebUpdateRefused, ChangesNothingAndSaysWhichFileAndWhy) {
    const RefusedCase& c = GetParam();
    for (const QString& held : c.held)
        if (held.endsWith(u'/'))
            ASSERT_TRUE(QDir().mkpath(target + "/" + held));
        else if (held.endsWith(u'@'))
            fs::create_symlink(held.chopped(1).toStdString(), (target + "/" + held.chopped(1)).toStdString());
        else
            WriteFile(target + "/" + held, held.toUtf8());
    server.Serve("/" + c.local, c.response);
    Control({{Url("/" + c.local), c.local, {}}});
    update.DoUpdate();

    QStringList expected = c.held;
    for (QString& name : expected)
        name.chop(name.endsWith(u'/') || name.endsWith(u'@') ? 1 : 0);
    QStringList files =
        QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    files.sort();
    expected.sort();
    EXPECT_EQ(files, expected);
    for (const QString& held : c.held) {
        if (!held.endsWith(u'/') && !held.endsWith(u'@')) {
            EXPECT_EQ(ReadFile(target + "/" + held), held.toUtf8());
        }
    }
    EXPECT_TRUE(placed.isEmpty());
    ASSERT_EQ(failures.size(), 1) << failures.join('\n').toStdString();
    for (const QString& part : c.reason)
        EXPECT_TRUE(failures[0].contains(part)) << failures[0].toStdString() << "\n"
                                                << statuses.join('\n').toStdString();
    for (const QString& line : statuses.filter("System error : "))
        for (const QString& part : c.reason)
            EXPECT_TRUE(line.contains(part)) << line.toStdString();
    EXPECT_EQ(statuses.last(), "Обновление не завершено");
}

INSTANTIATE_TEST_SUITE_P(Cases, WebUpdateRefused, ::testing::ValuesIn(kRefusedCases), testenv::CaseName());

// A write that fails while a cabinet is unpacked (a full disk; here a limit on a file's size) is
// told in the system's words, naming the file, and changes nothing.
TEST_F(WebUpdateTest, AWriteThatFailsWhileACabinetIsUnpackedSaysWhichFileAndWhy) {
    WriteFile(target + "/Trub.lib", "old");
    server.Serve("/Base.cab", testenv::StoredCabinet({{"Trub.lib", QByteArray(1 << 20, 't')}}, true));
    Control({{Url("/Base.cab"), "Base.cab", {}}});
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limit = previous;
    limit.rlim_cur = 256 * 1024;
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    update.DoUpdate();
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, handler);

    const QString why = "Trub.lib: " + Message(std::errc::file_too_large);
    ASSERT_EQ(failures.size(), 1) << statuses.join('\n').toStdString();
    EXPECT_TRUE(failures[0].startsWith("Base.cab: ")) << failures[0].toStdString();
    EXPECT_TRUE(failures[0].contains(why)) << failures[0].toStdString();
    EXPECT_EQ(statuses.filter("System error : ").filter(why).size(), 1) << statuses.join('\n').toStdString();
    EXPECT_EQ(ReadFile(target + "/Trub.lib"), "old");
    EXPECT_EQ(TargetFiles(), QStringList{"Trub.lib"});
}

// Control files written on Windows give the address and the local name in different cases.
TEST_F(WebUpdateTest, TheAddressMayGiveTheLocalNameInAnotherCase) {
    server.Serve("/files/TRUB.LIB", "trub");
    Control({{Url("/files/TRUB.LIB"), "Trub.lib", {}}});
    update.DoUpdate();
    EXPECT_EQ(events.back(), "success") << statuses.join('\n').toStdString();
    EXPECT_EQ(TargetFiles(), QStringList{"Trub.lib"});
    EXPECT_EQ(ReadFile(target + "/Trub.lib"), "trub");
}

// A control file built on the fly comes in chunks, without a length, and often as HTML, a
// script's default type: it is taken, within the bound on its size.
TEST_F(WebUpdateTest, AControlFileSentInChunksIsTakenWithinItsBound) {
    server.Serve("/Trub.lib", "trub");
    const QByteArray ini = Control({{Url("/Trub.lib"), "Trub.lib", {}}});
    TestResponse built = Chunked(ini);
    built.headers += "Content-Type: text/html; charset=UTF-8\r\n";
    server.Serve("/pribor_lib.INF", built);
    update.DoUpdate();
    EXPECT_EQ(events.back(), "success") << statuses.join('\n').toStdString();
    EXPECT_EQ(ReadFile(target + "/Trub.lib"), "trub");

    events.clear();
    server.Serve("/pribor_lib.INF", Chunked(ini + QByteArray(TWebUpdate::kMaxControlFile, ';')));
    update.DoUpdate();
    EXPECT_EQ(events, std::vector<std::string>{"failed:0"});
    EXPECT_TRUE(failures.last().contains("больше допустимого")) << failures.last().toStdString();
}

// A replaced file that a killed run kept hidden takes its "_old" name in the next run; a kept name
// that was no step yet (a second name of a download, or the very bytes of the file in place) goes.
TEST_F(WebUpdateTest, AReplacedFileAKilledRunKeptBecomesThePreviousCopy) {
    const QString kept = target + "/.ravindo_update_base-previous.";
    WriteFile(target + "/Trub.lib", "new trub");
    WriteFile(target + "/Trub.lib_old", "older trub");
    WriteFile(kept + "Trub.lib_old", "old trub");
    WriteFile(target + "/.ravindo_update_base-download.a1B2c3", "new libx");
    fs::create_hard_link((target + "/.ravindo_update_base-download.a1B2c3").toStdString(),
                         (kept + "Pribor.libx_old").toStdString());
    WriteFile(target + "/Pribor.lib", "lib");
    WriteFile(kept + "Pribor.lib_old", "lib");
    server.Serve("/Trub.lib", "new trub");
    Control({{Url("/Trub.lib"), "Trub.lib", {}}});
    update.DoUpdate();
    EXPECT_EQ(events.back(), "success") << statuses.join('\n').toStdString();
    EXPECT_EQ(TargetFiles(), (QStringList{"Pribor.lib", "Trub.lib", "Trub.lib_old"}));
    EXPECT_EQ(ReadFile(target + "/Trub.lib"), "new trub");
    EXPECT_EQ(ReadFile(target + "/Trub.lib_old"), "old trub");
}

// The control file is held in memory: a run killed at any point leaves no copy of it behind.
TEST_F(WebUpdateTest, TheControlFileLeavesNoCopyBehind) {
    server.Serve("/Trub.lib", "trub");
    Control({{Url("/Trub.lib"), "Trub.lib", {}}});
    const QString temp = Folder(sandbox.Temp() / "tmp");
    ASSERT_TRUE(QDir().mkpath(temp));
    const std::optional<QByteArray> previous =
        qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
    qputenv("TMPDIR", QFile::encodeName(temp));
    QStringList seen;
    update.OnBeforeFileDownload = [&](int, const QString&, QString&) {
        seen = QDir(temp).entryList(QDir::Files | QDir::Hidden);
        seen << (QDir::tempPath() == temp ? "" : "elsewhere");
    };
    update.DoUpdate();
    if (previous)
        qputenv("TMPDIR", *previous);
    else
        qunsetenv("TMPDIR");
    EXPECT_EQ(events.back(), "success") << statuses.join('\n').toStdString();
    EXPECT_EQ(seen, QStringList{""});
}

// A file that arrives with the bytes of the file in place replaces nothing: the file stays, the
// very same, and nothing is placed.
TEST_F(WebUpdateTest, AFileAlreadyInPlaceReplacesNothing) {
    WriteFile(target + "/Trub.lib", "trub");
    const fs::path probe = sandbox.Temp() / "probe";
    fs::create_hard_link((target + "/Trub.lib").toStdString(), probe);
    QStringList unchanged;
    update.OnFileUnchanged = [&](int index, const QString& path) {
        unchanged << QString::number(index) + ":" + path;
    };
    update.OnBeforeFilePlace = [&](int, const QString&, QString&) { ADD_FAILURE() << "placed"; };
    server.Serve("/Trub.lib", "trub");
    Control({{Url("/Trub.lib"), "Trub.lib", {}}});
    update.DoUpdate();
    EXPECT_EQ(events.back(), "success") << statuses.join('\n').toStdString();
    EXPECT_EQ(unchanged, QStringList{"1:" + target + "/Trub.lib"});
    EXPECT_TRUE(placed.isEmpty());
    EXPECT_TRUE(fs::equivalent((target + "/Trub.lib").toStdString(), probe));
    EXPECT_EQ(TargetFiles(), QStringList{"Trub.lib"});
}

// What a killed run left in the target folder (a download, a folder of unpacked files) goes with
// the next run; the user's files stay, however alike their names.
TEST_F(WebUpdateTest, ARunRemovesWhatAKilledRunLeftAndNothingElse) {
    WriteFile(target + "/.ravindo_update_base-download.a1B2c3", "part");
    ASSERT_TRUE(QDir().mkpath(target + "/.ravindo_update_base-unpacked.x9Y8z7"));
    WriteFile(target + "/.ravindo_update_base-unpacked.x9Y8z7/Trub.lib", "unpacked");
    const QStringList own = {".ravindo_update_base-download.a1B2c3.txt",
                             ".ravindo_update_base-unpacked.x9Y8z", ".webupdate.a1B2c3", "notes.txt"};
    for (const QString& name : own)
        WriteFile(target + "/" + name, "own");
    server.Serve("/Trub.lib", "trub");
    Control({{Url("/Trub.lib"), "Trub.lib", {}}});
    update.DoUpdate();
    EXPECT_EQ(events.back(), "success") << statuses.join('\n').toStdString();
    QStringList files = TargetFiles();
    QStringList expected = QStringList(own) << "Trub.lib";
    files.sort();
    expected.sort();
    EXPECT_EQ(files, expected);
    for (const QString& name : own)
        EXPECT_EQ(ReadFile(target + "/" + name), "own");
}

} // namespace
