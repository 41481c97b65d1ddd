#include "updater/umain.h"

#include "updater/folderlock.h"
#include "updater/folderpicker.h"
#include "updater/htmllistbox.h"
#include "updater/progressitem.h"
#include "updater/webupdate.h"

#include "platform/files.h"
#include "platform/numformat.h"
#include "platform/registry.h"
#include "tests/platform/usersandbox.h"
#include "tests/support/scripteddialogs.h"
#include "tests/updater/cabwriter.h"
#include "tests/updater/testserver.h"
#include "tests/updater/updatertest.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using platform::RegistryHive;
using testenv::ReadFile;
using testenv::TestHttpServer;
using testenv::TestResponse;
using testenv::WriteFile;
using updater::TForm1;
using updater::TWebUpdate;

namespace {

constexpr std::u16string_view kKey = u"\\SoftWare\\Ravindo\\Velta";
const QString R = QStringLiteral("<FONT color=\"#FF0000\">");

class FormTest : public ::testing::Test {
protected:
    FormTest() {
        auto scripted = std::make_unique<platform::ScriptedDialogs>();
        dialogs = scripted.get();
        previous = platform::SetDialogs(std::move(scripted));
        platform::SetShortDateFormat("dd/MM/yyyy");
        platform::SetDateSeparator('.');
        QDir().mkpath(appDir);
        QDir().mkpath(target);
        QDir().mkpath(QString::fromStdString(sandbox.Documents().string())); // a user has a home
    }
    ~FormTest() override { platform::SetDialogs(std::move(previous)); }
    // Whatever the scenario, no login reaches the update server.
    void TearDown() override {
        for (const auto& request : server.requests)
            EXPECT_FALSE(request.headers.contains("authorization")) << request.target.toStdString();
    }

    // The window, its component pointed at the test's server and at an empty program folder.
    TForm1& Form() {
        if (!form) {
            form = std::make_unique<TForm1>();
            Web().SetURL(server.Url("/pribor_lib.INF"));
            Web().SetAppDir(appDir);
            Web().SetTimeout(1000);
        }
        return *form;
    }
    template <class T> T& Child(const char* name) {
        T* child = Form().findChild<T*>(QString::fromLatin1(name));
        if (!child) throw std::runtime_error(std::string("no control ") + name);
        return *child;
    }
    TWebUpdate& Web() { return Child<TWebUpdate>("wbpdt1"); }
    QStringList Log() { return Child<updater::THtmlListBox>("lst2").Lines(); }
    QString Panel(int i) { return Child<QLabel>(i == 0 ? "advfcstsbr1Panel0" : "advfcstsbr1Panel1").text(); }
    bool CloseShown() { return !Child<QPushButton>("btn1").isHidden(); }

    void Run(const QString& folder) {
        Child<updater::TFolderPicker>("etrPathPriborLib").SelectFolder(folder);
        Child<QPushButton>("lrgbtndtmPriborButton").click();
    }

    // Serves a control file listing the files by their local names, each from "/files/<name>",
    // with descriptions "d1", "d2" ...
    void Control(const QStringList& names) {
        QByteArray ini = "[files]\r\ncount=" + QByteArray::number(names.size()) + "\r\n";
        for (qsizetype i = 0; i < names.size(); ++i)
            ini += "[file" + QByteArray::number(i + 1) +
                   "]\r\nurl=" + server.Url("/files/" + names[i]).toUtf8() +
                   "\r\nlocalversion=" + names[i].toUtf8() + "\r\ndescr=d" + QByteArray::number(i + 1) +
                   "\r\n";
        server.Serve("/pribor_lib.INF", ini);
    }

    static std::optional<QString> Value(RegistryHive hive, std::u16string_view name) {
        const auto key = platform::OpenKeyReadOnly(hive, kKey);
        if (!key || !key->ValueExists(name)) return std::nullopt;
        return QString::fromStdU16String(key->ReadString(name));
    }
    static std::optional<std::uint32_t> Switch(std::u16string_view name) {
        const auto key = platform::OpenKeyReadOnly(RegistryHive::CurrentUser, kKey);
        if (!key || !key->ValueExists(name)) return std::nullopt;
        return key->ReadInteger(name);
    }
    static void SetValue(std::u16string_view name, const QString& text) {
        platform::OpenKeyForWriting(RegistryHive::CurrentUser, kKey)
            ->WriteString(name, text.toStdU16String());
    }

    QStringList TargetFiles() const { return QDir(target).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // Starts this test again in a child process, with the variables added to the environment and
    // its temporary folders inside this test's; the wrapper, when given, is the command that runs it.
    void StartChild(QProcess& child, const QProcessEnvironment& variables, QStringList wrapper = {}) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(variables);
        environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(sandbox.Temp().string()));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        wrapper << QCoreApplication::applicationFilePath()
                << QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name());
        child.start(wrapper.takeFirst(), wrapper);
    }
    QString Root() const { return QString::fromStdString((sandbox.Documents() / "Ravindo").string()); }

    // Saves a picture of the window, or of one of its parts, when UPDATER_SHOTS names a folder (for
    // looking at it by eye).
    void Shot(const char* name, QWidget* part = nullptr) {
        const QString folder = qEnvironmentVariable("UPDATER_SHOTS");
        if (folder.isEmpty()) return;
        QTest::qWait(1000); // the folder tree fills in the background
        (part ? part : &Form())
            ->grab()
            .save(folder + u'/' + QString::fromLatin1(name) + QStringLiteral(".png"));
    }

    testenv::UserSandbox sandbox;
    platform::ScriptedDialogs* dialogs;
    std::unique_ptr<platform::Dialogs> previous;
    TestHttpServer server;
    const QString appDir = QString::fromStdString((sandbox.Temp() / "app").string());
    const QString target = QString::fromStdString((sandbox.Temp() / "target").string());
    const QString F = target + u'/';
    std::unique_ptr<TForm1> form;
};

TEST_F(FormTest, StartsWithDefaultsWhenNothingIsStored) {
    TForm1& window = Form();
    window.show();
    Shot("start");
    EXPECT_EQ(Child<QTabWidget>("FullDropDownItem1Pages").currentWidget()->objectName(), "pllProxi");
    Child<QToolButton>("FullDropDownItem1").click();
    Shot("parameters-proxy", &Child<QWidget>("FullDropDownItem1Popup"));
    Child<QTabWidget>("FullDropDownItem1Pages").setCurrentIndex(0);
    Shot("parameters-path", &Child<QWidget>("FullDropDownItem1Popup"));
    EXPECT_EQ(window.windowTitle(), "RAVINDO - обновление баз приборов и труб");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), window.windowTitle());
    EXPECT_EQ(window.size(), QSize(537, 407));
    // In the middle of the screen, to a pixel of rounding each way.
    EXPECT_LE((window.geometry().center() - window.screen()->availableGeometry().center()).manhattanLength(),
              2);
    const QString base = Root() + "/Velta/Base/";
    EXPECT_EQ(window.Description(),
              base + "Pribor.lib дата: -\n\r" + base + "Pribor.libx дата:-\n\r" + base + "Trub.lib дата: -");
    EXPECT_FALSE(Child<QCheckBox>("chckProxiCheck").isChecked());
    EXPECT_FALSE(Child<QCheckBox>("chckAutifProxiCheck").isChecked());
    EXPECT_EQ(Child<QLineEdit>("edtAdressProxi").text(), "");
    EXPECT_EQ(Child<QLineEdit>("edtNameUserProxi").text(), "");
    EXPECT_EQ(Child<QLineEdit>("edtPassProxi").text(), "");
    EXPECT_EQ(Child<QLineEdit>("edtPortProxi").text(), "21");
    EXPECT_EQ(Child<QLineEdit>("edtPassProxi").echoMode(), QLineEdit::Password);
    EXPECT_TRUE(Child<updater::TFolderPicker>("etrPathPriborLib").SelectedFolder().isEmpty());
    EXPECT_FALSE(CloseShown());
    EXPECT_FALSE(Child<updater::TProgressItem>("prgrstmPriborLib").ShowValue());
}

// A catalog the folder holds in another case than the registry's is the one the window dates and
// whose folder it starts in, as the catalog library reads it.
TEST_F(FormTest, StartsWithTheStoredSettingsAndTheFilesDates) {
    WriteFile(F + "PRIBOR.LIBX", "x");
    WriteFile(F + "Trub.lib", "t");
    QFile libx(F + "PRIBOR.LIBX");
    ASSERT_TRUE(libx.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        libx.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)), QFileDevice::FileModificationTime));
    libx.close();
    QFile trub(F + "Trub.lib");
    ASSERT_TRUE(trub.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        trub.setFileTime(QDateTime(QDate(2023, 12, 31), QTime(0, 0)), QFileDevice::FileModificationTime));
    trub.close();
    SetValue(u"PriborLibName", F + "Pribor.libx");
    SetValue(u"TrubLib", F + "Trub.lib");
    platform::OpenKeyForWriting(RegistryHive::CurrentUser, kKey)->WriteInteger(u"ChckProxi", 1);
    platform::OpenKeyForWriting(RegistryHive::CurrentUser, kKey)->WriteInteger(u"AutifProxi", 7);
    SetValue(u"NameUserProxi", "user");
    SetValue(u"PassProxi", "secret");
    SetValue(u"AdressProxi", "proxy:3128");
    SetValue(u"PortProxi", "");

    TForm1& window = Form();
    EXPECT_EQ(window.Description(), Root() + "/Velta/Base/Pribor.lib дата: -\n\r" + F +
                                        "Pribor.libx дата:05.03.2024 14:07:08\n\r" + F +
                                        "Trub.lib дата: 31.12.2023");
    EXPECT_TRUE(Child<QCheckBox>("chckProxiCheck").isChecked());
    EXPECT_TRUE(Child<QCheckBox>("chckAutifProxiCheck").isChecked());
    EXPECT_EQ(Child<QLineEdit>("edtNameUserProxi").text(), "user");
    EXPECT_EQ(Child<QLineEdit>("edtPassProxi").text(), "secret");
    EXPECT_EQ(Child<QLineEdit>("edtAdressProxi").text(), "proxy:3128");
    EXPECT_EQ(Child<QLineEdit>("edtPortProxi").text(), "");
    EXPECT_EQ(Child<updater::TFolderPicker>("etrPathPriborLib").SelectedFolder(), target);
}

TEST_F(FormTest, AValueOfTheWrongTypeIsReportedAndTheOthersStillArrive) {
    platform::OpenKeyForWriting(RegistryHive::CurrentUser, kKey)->WriteInteger(u"PriborLib", 1);
    SetValue(u"ChckProxi", "1");
    SetValue(u"AdressProxi", "proxy");
    Form();
    EXPECT_EQ(dialogs->messages.size(), 2u);
    EXPECT_EQ(Child<QLineEdit>("edtAdressProxi").text(), "proxy");
}

// Closing stores the switches and writes or deletes each text by its own field.
struct CloseCase {
    const char* name;
    bool proxy, auth;
    const char *user, *password, *address, *port;
};

const CloseCase kCloseCases[] = {
    {"all filled", true, false, "u", "p", "a", "8080"},
    {"all empty", false, true, "", "", "", ""},
    {"port empty", true, true, "u", "", "a", ""},
};

class FormClose : public FormTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(FormClose, WritesTheProxySettings) {
    const CloseCase& c = GetParam();
    for (const auto name : {u"NameUserProxi", u"PassProxi", u"AdressProxi", u"PortProxi"})
        SetValue(name, "old");
    Child<QCheckBox>("chckProxiCheck").setChecked(c.proxy);
    Child<QCheckBox>("chckAutifProxiCheck").setChecked(c.auth);
    Child<QLineEdit>("edtNameUserProxi").setText(c.user);
    Child<QLineEdit>("edtPassProxi").setText(c.password);
    Child<QLineEdit>("edtAdressProxi").setText(c.address);
    Child<QLineEdit>("edtPortProxi").setText(c.port);
    Form().close();
    EXPECT_EQ(Switch(u"ChckProxi"), c.proxy ? 1u : 0u);
    EXPECT_EQ(Switch(u"AutifProxi"), c.auth ? 1u : 0u);
    const auto expected = [](const char* text) {
        return *text ? std::optional<QString>(text) : std::nullopt;
    };
    EXPECT_EQ(Value(RegistryHive::CurrentUser, u"NameUserProxi"), expected(c.user));
    EXPECT_EQ(Value(RegistryHive::CurrentUser, u"PassProxi"), expected(c.password));
    EXPECT_EQ(Value(RegistryHive::CurrentUser, u"AdressProxi"), expected(c.address));
    EXPECT_EQ(Value(RegistryHive::CurrentUser, u"PortProxi"), expected(c.port));
}

INSTANTIATE_TEST_SUITE_P(Cases, FormClose, ::testing::ValuesIn(kCloseCases), testenv::CaseName());

// What the update button hands to the component.
struct ProxyCase {
    const char* name;
    bool proxy, auth;
    const char* port;
    bool proxySet;
    int expectedPort;
    bool credentials;
};

const ProxyCase kProxyCases[] = {
    {"no proxy", false, true, "8080", false, 21, false},
    {"proxy with a port", true, false, "8080", true, 8080, false},
    {"proxy with a bad port", true, true, "80a", true, 21, true},
};

class FormProxy : public FormTest, public ::testing::WithParamInterface<ProxyCase> {};

TEST_P(FormProxy, HandsTheSettingsToTheComponent) {
    const ProxyCase& c = GetParam();
    const QString proxy = QStringLiteral("127.0.0.1:%1").arg(testenv::ClosedPort());
    Child<QCheckBox>("chckProxiCheck").setChecked(c.proxy);
    Child<QCheckBox>("chckAutifProxiCheck").setChecked(c.auth);
    Child<QLineEdit>("edtAdressProxi").setText(proxy);
    Child<QLineEdit>("edtPortProxi").setText(c.port);
    Child<QLineEdit>("edtNameUserProxi").setText("user");
    Child<QLineEdit>("edtPassProxi").setText("secret");
    Run(target);
    EXPECT_EQ(Web().Proxy(), c.proxySet ? proxy : QString());
    EXPECT_EQ(Web().Port(), c.expectedPort);
    EXPECT_EQ(Web().UserID(), c.credentials ? "user" : "");
    EXPECT_EQ(Web().Password(), c.credentials ? "secret" : "");
    for (const QString& line : Log())
        EXPECT_FALSE(line.contains("secret"));
    EXPECT_FALSE(Panel(1).contains("secret"));
}

INSTANTIATE_TEST_SUITE_P(Cases, FormProxy, ::testing::ValuesIn(kProxyCases), testenv::CaseName());

TEST_F(FormTest, TheTargetFolderEndsInASeparator) {
    Control({});
    Run(target);
    EXPECT_EQ(Form().PathUserDoc(), F.toStdString());
    Run(QStringLiteral("/"));
    EXPECT_EQ(Form().PathUserDoc(), "/");
}

TEST_F(FormTest, WithoutAFolderNothingStarts) {
    Child<QPushButton>("lrgbtndtmPriborButton").click();
    EXPECT_EQ(dialogs->messages.size(), 1u);
    EXPECT_TRUE(server.requests.empty());
}

TEST_F(FormTest, ARunKeepsThePreviousCopiesAndRecordsTheNewLocations) {
    for (const char* name : {"pribor.lib", "pribor.lib_old", "Pribor.libx", "Trub.lib", "Trub.lib_old"})
        WriteFile(F + name, QByteArray("old ") + name);
    server.Serve("/files/Pribor.libx", QByteArray(200000, 'x'));
    server.Serve("/files/Trub.lib", "new trub");
    Control({"Pribor.libx", "Trub.lib"});
    Shot("before-run");
    Run(target);
    Shot("after-run");

    const QStringList expected = {
        "",
        "----------d1----------",
        "Удалён файл " + F + " <B>pribor.lib_old</B>",
        "Имеющийся файл <B>" + F + "pribor.lib переименован в " + F + "pribor.lib_old</B>",
        "",
        "Имеющийся файл <B>" + F + "Pribor.libx переименован в " + F + "Pribor.libx_old</B>",
        "Загружен новый <B>" + R + "Pribor.libx</FONT></B> в папку <B>" + F + "</B>",
        "",
        "----------d2----------",
        "Удалён файл <B>" + F + "Trub.lib_old</B>",
        "Имеющийся файл <B>" + F + "Trub.lib переименован в " + F + "Trub.lib_old</B>",
        "Загружен новый <B>" + R + "Trub.lib</FONT></B> в папку <B>" + F + "</B>",
        "<B>Velta</B> настроен на работу с базой <B>приборов</B> - " + R + F + "Pribor.libx</FONT>",
        "<B>Velta</B> настроен на работу с базой <B>труб</B> - " + R + F + "Trub.lib</FONT>",
        "Готово.....",
    };
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(Child<updater::THtmlListBox>("lst2").currentRow(), expected.size() - 1);
    EXPECT_EQ(TargetFiles(), (QStringList{"Pribor.libx", "Pribor.libx_old", "Trub.lib", "Trub.lib_old",
                                          "pribor.lib", "pribor.lib_old"}));
    EXPECT_EQ(ReadFile(F + "Pribor.libx_old"), "old Pribor.libx");
    EXPECT_EQ(ReadFile(F + "pribor.lib_old"), "old pribor.lib");
    EXPECT_EQ(ReadFile(F + "Trub.lib_old"), "old Trub.lib");
    EXPECT_EQ(ReadFile(F + "Trub.lib"), "new trub");
    EXPECT_EQ(ReadFile(F + "pribor.lib"), "old pribor.lib");
    // The old binary catalog stays in use under the name the folder holds it by.
    EXPECT_EQ(Value(RegistryHive::CurrentUser, u"PriborLib"), F + "pribor.lib");
    EXPECT_EQ(Value(RegistryHive::CurrentUser, u"PriborLibName"), F + "Pribor.libx");
    EXPECT_EQ(Value(RegistryHive::CurrentUser, u"TrubLib"), F + "Trub.lib");
    const QString today = QDate::currentDate().toString(u"dd.MM.yyyy");
    EXPECT_TRUE(Form().Description().startsWith(F + "pribor.lib дата: " + today))
        << Form().Description().toStdString();
    EXPECT_TRUE(Form().Description().contains("\n\r" + F + "Trub.lib дата: " + today))
        << Form().Description().toStdString();
    EXPECT_EQ(Form().Description().count("\n\r"), 1);
    EXPECT_TRUE(CloseShown());
    EXPECT_FALSE(Child<updater::TProgressItem>("prgrstmPriborLib").ShowValue());
    EXPECT_EQ(Child<updater::TProgressItem>("prgrstmPriborLib").ValueText(), "Загружено 8 b");
    EXPECT_EQ(Panel(0), "Trub.lib");

    // A second run appends below the first. With nothing new on the server it replaces nothing and
    // keeps the copies of the user's own catalogs.
    Run(target);
    EXPECT_EQ(Log().mid(0, expected.size()), expected);
    for (const char* name : {"Pribor.libx", "Trub.lib"})
        EXPECT_EQ(Log().count("Файл <B>" + F + name +
                              "</B> не изменился: он не заменён, прежние копии оставлены как были"),
                  1)
            << Log().join('\n').toStdString();
    EXPECT_EQ(TargetFiles(), (QStringList{"Pribor.libx", "Pribor.libx_old", "Trub.lib", "Trub.lib_old",
                                          "pribor.lib", "pribor.lib_old"}));
    EXPECT_EQ(ReadFile(F + "Pribor.libx_old"), "old Pribor.libx");
    EXPECT_EQ(ReadFile(F + "pribor.lib_old"), "old pribor.lib");
    EXPECT_EQ(ReadFile(F + "Trub.lib_old"), "old Trub.lib");
    EXPECT_TRUE(Log().endsWith("Готово....."));
}

// A catalog saved while its new version arrives is the one kept as the previous copy: the file in
// place at the instant the new one takes its name. Also where names cannot be swapped in one step
// nor linked, and the copy is made just before.
struct SavedCase {
    const char* name;
    platform::ExchangeStep exchange;
    platform::LinkStep link;
};

std::error_code NoExchange(const std::filesystem::path&, const std::filesystem::path&) {
    return std::make_error_code(std::errc::invalid_argument);
}

std::error_code NoLink(const std::filesystem::path&, const std::filesystem::path&) {
    return std::make_error_code(std::errc::operation_not_permitted);
}

const SavedCase kSavedCases[] = {
    {"names swapped", platform::ExchangeNames, platform::HardLink},
    {"copy before the rename", NoExchange, NoLink},
};

class FormSaved : public FormTest, public ::testing::WithParamInterface<SavedCase> {};

TEST_P(FormSaved, ACatalogSavedDuringTheDownloadIsThePreviousCopy) {
    WriteFile(F + "Pribor.libx", "old");
    WriteFile(F + "Pribor.libx_old", "older");
    server.Serve("/files/Pribor.libx", "new");
    Control({"Pribor.libx"});
    Form().SetLinkStep(GetParam().link);
    Web().SetExchangeStep(GetParam().exchange);
    Web().OnFileProgress = [&, shown = Web().OnFileProgress](const QString& name, qint64 pos, qint64 size) {
        shown(name, pos, size);
        platform::WriteFileSafely((F + "Pribor.libx").toStdString(), "saved", platform::Backup::KeepBak);
    };
    Run(target);
    EXPECT_EQ(TargetFiles(), (QStringList{"Pribor.libx", "Pribor.libx.bak", "Pribor.libx_old"}));
    EXPECT_EQ(ReadFile(F + "Pribor.libx"), "new");
    EXPECT_EQ(ReadFile(F + "Pribor.libx_old"), "saved");
    EXPECT_EQ(ReadFile(F + "Pribor.libx.bak"), "old");
    EXPECT_TRUE(Log().contains("Готово.....")) << Log().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, FormSaved, ::testing::ValuesIn(kSavedCases), testenv::CaseName());

// A kill right after a new catalog has taken its name loses no version: the next run gives the
// replaced catalog its "_old" name. The first run goes on in a child process, killed there.
TEST_F(FormTest, AKillRightAfterAFileTakesItsNameLosesNoVersion) {
    if (const QString into = qEnvironmentVariable("UPDATER_KILL_TARGET"); !into.isEmpty()) {
        Form();
        Web().SetURL(qEnvironmentVariable("UPDATER_KILL_URL"));
        Web().OnFilePlaced = [](int, const QString&) { ::raise(SIGKILL); };
        Run(into);
        return;
    }
    WriteFile(F + "Trub.lib", "old");
    WriteFile(F + "Trub.lib_old", "older");
    server.Serve("/files/Trub.lib", "new");
    Control({"Trub.lib"});
    QProcessEnvironment variables;
    variables.insert("UPDATER_KILL_TARGET", target);
    variables.insert("UPDATER_KILL_URL", server.Url("/pribor_lib.INF"));
    QProcess child;
    StartChild(child, variables);
    ASSERT_TRUE(QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAll().toStdString();
    ASSERT_EQ(ReadFile(F + "Trub.lib"), "new");

    Run(target);
    EXPECT_EQ(TargetFiles(), (QStringList{"Trub.lib", "Trub.lib_old"}));
    EXPECT_EQ(ReadFile(F + "Trub.lib"), "new");
    EXPECT_EQ(ReadFile(F + "Trub.lib_old"), "old");
}

// The previous copies of the catalogs. Names that differ only in case are one file, as on Windows:
// a new file replaces the current one under that one's name, and a catalog new to the folder comes
// under the name the registry is given; each name comes once in a run, and no previous copy made in
// the run is replaced by a later step. After the run the registry names the files the folder holds.
struct CopiesCase {
    const char* name;
    QStringList before; // each holds "old " and its name
    QStringList entries;
    // Each file left and what it holds: "new", or the name of the file whose earlier content it holds.
    std::vector<std::pair<QString, QString>> after;
    QStringList cab{};           // when set, the one entry is a cabinet of these files
    bool complete = true;        // else one red line and the registry untouched
    const char* alias = nullptr; // when set, a second name of the first file before the run
    bool linked = false;         // the first file a symbolic link to a file of its content elsewhere
};

const CopiesCase kCopiesCases[] = {
    {"upper-case device catalog",
     {"pribor.lib"},
     {"PRIBOR.LIBX"},
     {{"Pribor.libx", "new"}, {"pribor.lib", "pribor.lib"}, {"pribor.lib_old", "pribor.lib"}}},
    {"old binary after the XML catalog",
     {"pribor.lib", "Pribor.libx"},
     {"Pribor.libx", "Pribor.lib"},
     {{"Pribor.libx", "new"},
      {"Pribor.libx_old", "Pribor.libx"},
      {"pribor.lib", "new"},
      {"pribor.lib_old", "pribor.lib"}}},
    {"both device layouts and the pipe catalog",
     {"Pribor.lib", "Pribor.libx", "Trub.lib"},
     {"Pribor.lib", "Pribor.libx", "Trub.lib"},
     {{"Pribor.lib", "new"},
      {"Pribor.libx", "new"},
      {"Pribor.libx_old", "Pribor.libx"},
      {"Trub.lib", "new"},
      {"Trub.lib_old", "Trub.lib"},
      {"pribor.lib_old", "Pribor.lib"}}},
    {"pipe catalog only",
     {"pribor.lib", "Trub.lib"},
     {"Trub.lib"},
     {{"Trub.lib", "new"}, {"Trub.lib_old", "Trub.lib"}, {"pribor.lib", "pribor.lib"}}},
    {"entries in lower case",
     {"Pribor.libx", "Trub.lib", "Trub.lib_old"},
     {"pribor.libx", "trub.lib"},
     {{"Pribor.libx", "new"},
      {"Pribor.libx_old", "Pribor.libx"},
      {"Trub.lib", "new"},
      {"Trub.lib_old", "Trub.lib"}}},
    {"folder in lower case", {"trub.lib"}, {"Trub.lib"}, {{"trub.lib", "new"}, {"trub.lib_old", "trub.lib"}}},
    {"new catalog in lower case", {}, {"trub.lib"}, {{"Trub.lib", "new"}}},
    // An older copy is the only copy of its version until a newer one takes its name.
    {"previous copy alone",
     {"Trub.lib_old"},
     {"Trub.lib"},
     {{"Trub.lib", "new"}, {"Trub.lib_old", "Trub.lib_old"}}},
    {"old-layout previous copy alone",
     {"pribor.lib_old", "Pribor.libx"},
     {"Pribor.libx"},
     {{"Pribor.libx", "new"}, {"Pribor.libx_old", "Pribor.libx"}, {"pribor.lib_old", "pribor.lib_old"}}},
    {"the same entry twice",
     {"Trub.lib"},
     {"Trub.lib", "TRUB.LIB"},
     {{"Trub.lib", "new"}, {"Trub.lib_old", "Trub.lib"}},
     {},
     false},
    {"cabinet",
     {"pribor.lib", "Pribor.libx", "Trub.lib"},
     {"Base.cab"},
     {{"Pribor.libx", "new"},
      {"Pribor.libx_old", "Pribor.libx"},
      {"Trub.lib", "new"},
      {"Trub.lib_old", "Trub.lib"},
      {"pribor.lib", "pribor.lib"},
      {"pribor.lib_old", "pribor.lib"}},
     {"Pribor.libx", "Trub.lib"}},
    {"cabinet file in upper case",
     {"Trub.lib"},
     {"Base.cab"},
     {{"Trub.lib", "new"}, {"Trub.lib_old", "Trub.lib"}},
     {"TRUB.LIB"}},
    {"cabinet file named with markup", {}, {"Base.cab"}, {{"<i>a&b.lib", "new"}}, {"<i>a&b.lib"}},
    {"cabinet with one name twice",
     {"Trub.lib"},
     {"Base.cab"},
     {{"Trub.lib", "Trub.lib"}},
     {"Trub.lib", "Trub.lib"},
     false},
    // Hard links are two names: a file installed under one would leave the other the previous file,
    // so a name both spell is refused as ambiguous; a run that installs neither keeps the copy.
    {"one file under two names, the old binary arriving",
     {"pribor.lib"},
     {"Pribor.lib"},
     {{"Pribor.lib", "pribor.lib"}, {"pribor.lib", "pribor.lib"}},
     {},
     false,
     "Pribor.lib"},
    {"one file under two names, the XML catalog arriving",
     {"pribor.lib"},
     {"Pribor.libx"},
     {{"Pribor.lib", "pribor.lib"},
      {"Pribor.libx", "new"},
      {"pribor.lib", "pribor.lib"},
      {"pribor.lib_old", "pribor.lib"}},
     {},
     true,
     "Pribor.lib"},
    // The link stays and the file it leads to is replaced; the previous copy holds what it held.
    {"catalog a symbolic link to a shared file",
     {"Trub.lib"},
     {"Trub.lib"},
     {{"Trub.lib", "new"}, {"Trub.lib_old", "Trub.lib"}},
     {},
     true,
     nullptr,
     true},
};

class FormCopies : public FormTest, public ::testing::WithParamInterface<CopiesCase> {};

TEST_P(FormCopies, KeepsThePreviousCopies) {
    const CopiesCase& c = GetParam();
    for (const QString& name : c.before)
        WriteFile(F + name, "old " + name.toUtf8());
    if (c.alias)
        std::filesystem::create_hard_link((F + c.before.first()).toStdString(), (F + c.alias).toStdString());
    const std::filesystem::path shared = sandbox.Temp() / "shared.lib";
    if (c.linked) {
        std::filesystem::rename((F + c.before.first()).toStdString(), shared);
        std::filesystem::create_symlink(shared, (F + c.before.first()).toStdString());
    }
    std::vector<std::pair<QByteArray, QByteArray>> cabinet;
    for (const QString& name : c.cab)
        cabinet.emplace_back(name.toUtf8(), "new");
    for (const QString& name : c.entries)
        server.Serve("/files/" + name.toUtf8(),
                     c.cab.isEmpty() ? QByteArray("new") : testenv::StoredCabinet(cabinet));
    Control(c.entries);
    Run(target);
    QStringList names;
    for (const auto& [name, held] : c.after) {
        names << name;
        EXPECT_EQ(ReadFile(F + name), held == u"new" ? QByteArray("new") : "old " + held.toUtf8())
            << name.toStdString();
    }
    names.sort();
    EXPECT_EQ(TargetFiles(), names);
    // A previous copy is a file of its own, never a second name of a file in use.
    for (const QString& copy : names.filter(QRegularExpression("_old$")))
        for (const QString& file : names.filter(QRegularExpression("[^d]$")))
            EXPECT_FALSE(std::filesystem::equivalent((F + copy).toStdString(), (F + file).toStdString()))
                << copy.toStdString() << " " << file.toStdString();
    if (c.linked) {
        EXPECT_TRUE(std::filesystem::is_symlink((F + c.before.first()).toStdString()));
        EXPECT_EQ(ReadFile(QString::fromStdString(shared.string())), "new");
    }
    EXPECT_TRUE(dialogs->messages.empty());
    // Each file a cabinet installs has its line, its name escaped as all server text.
    QStringList installed;
    for (const auto& [name, held] : c.after)
        if (!c.cab.isEmpty() && held == u"new")
            installed << "Из архива установлен <B>" + R + name.toHtmlEscaped() + "</FONT></B>";
    EXPECT_EQ(Log().filter("Из архива установлен"), installed);
    EXPECT_EQ(CloseShown(), c.complete);
    EXPECT_EQ(Log().filter(R + "Файл <B>").size(), c.complete ? 0 : 1) << Log().join('\n').toStdString();
    for (const auto& [value, catalog] : {std::pair{u"PriborLib", "Pribor.lib"},
                                         {u"PriborLibName", "Pribor.libx"},
                                         {u"TrubLib", "Trub.lib"}}) {
        const QStringList held = TargetFiles().filter(QRegularExpression(
            "^" + QRegularExpression::escape(catalog) + "$", QRegularExpression::CaseInsensitiveOption));
        // Only a catalog the folder holds is recorded, under the folder's spelling.
        const QString recorded = held.contains(catalog) ? catalog : held.value(0);
        EXPECT_EQ(Value(RegistryHive::CurrentUser, value),
                  c.complete && !held.isEmpty() ? std::optional(F + recorded) : std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FormCopies, ::testing::ValuesIn(kCopiesCases), testenv::CaseName());

// A run records the catalogs the folder holds; one it lacks keeps the location it had, which
// still names the user's file.
TEST_F(FormTest, ACatalogTheFolderLacksKeepsItsLocation) {
    const std::string elsewhere = (sandbox.Temp() / "Pribor.libx").string();
    WriteFile(QString::fromStdString(elsewhere), "users libx");
    SetValue(u"PriborLibName", QString::fromStdString(elsewhere));
    server.Serve("/files/Trub.lib", "new");
    Control({"Trub.lib"});
    Run(target);
    EXPECT_EQ(Value(RegistryHive::CurrentUser, u"TrubLib"), F + "Trub.lib");
    EXPECT_EQ(Value(RegistryHive::CurrentUser, u"PriborLibName"), QString::fromStdString(elsewhere));
    EXPECT_TRUE(Log().contains("<B>Velta</B> настроен на работу с базой <B>приборов</B> - " + R +
                               QString::fromStdString(elsewhere) + "</FONT>"));
}

// A failed or cancelled download leaves each current file as it was: the very file, not a copy put
// in its place, also where no hard link can be made and the previous copies are flushed copies. The
// older "_old" copies stay, the log takes back each step it stated for the entry, and it does not
// say that a file was restored: not even of a catalog saved by a rename while the file arrived,
// which the run never replaced.
enum class Meanwhile { Nothing, WindowClosed, CatalogSaved };

struct RestoreCase {
    const char* name;
    platform::LinkStep link;
    TestResponse response; // what "/files/Pribor.libx" answers
    Meanwhile meanwhile = Meanwhile::Nothing;
};

const RestoreCase kRestoreCases[] = {
    {"not found, hard link", platform::HardLink, {404, "gone", {}, false}},
    {"unavailable, copy", NoLink, {503, "busy", {}, false}},
    {"window closed", platform::HardLink, {200, "ne", 1000, false, true}, Meanwhile::WindowClosed},
    {"catalog saved meanwhile", platform::HardLink, {200, "ne", 1000, false}, Meanwhile::CatalogSaved},
};

class FormFailedDownload : public FormTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(FormFailedDownload, LeavesTheCurrentFilesAndWritesNothing) {
    const RestoreCase& c = GetParam();
    for (const QString name : {"Pribor.libx", "pribor.lib", "Trub.lib"}) {
        WriteFile(F + name, "old " + name.toUtf8());
        WriteFile(F + name + "_old", "older " + name.toUtf8());
    }
    const auto probe = [this](const char* name) { return (sandbox.Temp() / name).string(); };
    for (const char* name : {"Pribor.libx", "pribor.lib"})
        std::filesystem::create_hard_link((F + name).toStdString(), probe(name));
    SetValue(u"PriborLibName", F + "Pribor.libx");
    server.Serve("/files/Pribor.libx", c.response);
    server.Serve("/files/Trub.lib", "new trub");
    Control({"Pribor.libx", "Trub.lib"});
    const QString description = Form().Description();
    Form().SetLinkStep(c.link);
    Web().OnFileProgress = [&, shown = Web().OnFileProgress](const QString& name, qint64 pos, qint64 size) {
        shown(name, pos, size);
        if (name != "Pribor.libx") return;
        if (c.meanwhile == Meanwhile::WindowClosed) Form().close();
        if (c.meanwhile == Meanwhile::CatalogSaved) {
            WriteFile(F + "saved", "saved");
            std::filesystem::rename((F + "saved").toStdString(), (F + "Pribor.libx").toStdString());
        }
    };
    Run(target);
    Shot("after-failure");
    const bool cancelled = c.meanwhile == Meanwhile::WindowClosed;
    EXPECT_EQ(TargetFiles(), (QStringList{"Pribor.libx", "Pribor.libx_old", "Trub.lib", "Trub.lib_old",
                                          "pribor.lib", "pribor.lib_old"}));
    EXPECT_EQ(ReadFile(F + "Pribor.libx"),
              c.meanwhile == Meanwhile::CatalogSaved ? "saved" : "old Pribor.libx");
    EXPECT_EQ(ReadFile(F + "pribor.lib"), "old pribor.lib");
    for (const char* name : {"Pribor.libx", "pribor.lib"}) {
        EXPECT_EQ(ReadFile(F + name + "_old"), QByteArray("older ") + name);
        // The very file, save the one saved meanwhile.
        const bool saved = c.meanwhile == Meanwhile::CatalogSaved && name == std::string("Pribor.libx");
        EXPECT_NE(std::filesystem::equivalent((F + name).toStdString(), probe(name)), saved) << name;
    }
    EXPECT_EQ(ReadFile(F + "Trub.lib"), cancelled ? "old Trub.lib" : "new trub");
    EXPECT_EQ(ReadFile(F + "Trub.lib_old"), cancelled ? "older Trub.lib" : "old Trub.lib");
    for (const QString& undone : {"Отменено удаление файла <B>" + F + "Pribor.libx_old</B>",
                                  "Отменено удаление файла <B>" + F + "pribor.lib_old</B>",
                                  "Отменено переименование файла <B>" + F + "pribor.lib</B>",
                                  "Отменено переименование файла <B>" + F + "Pribor.libx</B>"})
        EXPECT_EQ(Log().count(undone), 1) << undone.toStdString() << "\n" << Log().join('\n').toStdString();
    EXPECT_TRUE(Log().filter("восстановлен прежний").isEmpty()) << Log().join('\n').toStdString();
    EXPECT_EQ(Value(RegistryHive::CurrentUser, u"PriborLibName"), F + "Pribor.libx");
    EXPECT_EQ(Value(RegistryHive::CurrentUser, u"PriborLib"), std::nullopt);
    EXPECT_EQ(Value(RegistryHive::CurrentUser, u"TrubLib"), std::nullopt);
    EXPECT_FALSE(CloseShown());
    EXPECT_EQ(Form().Description(), description);
    EXPECT_FALSE(Log().contains("Готово....."));
}

INSTANTIATE_TEST_SUITE_P(Cases, FormFailedDownload, ::testing::ValuesIn(kRestoreCases), testenv::CaseName());

// Where a cabinet's file has replaced a catalog before a later file of it fails, the previous
// copy goes back in its place, and the log says so; the older copy it retired comes back too, and
// a file new to the folder goes again.
TEST_F(FormTest, AFailedCabinetPutsBackWhatItReplaced) {
    WriteFile(F + "Pribor.libx", "old libx");
    WriteFile(F + "Pribor.libx_old", "older libx");
    std::filesystem::create_symlink("Trub.lib",
                                    (F + "Trub.lib").toStdString()); // leads round: no file takes it
    server.Serve("/files/Base.cab",
                 testenv::StoredCabinet({{"Pribor.libx", "new"}, {"New.lib", "new"}, {"Trub.lib", "new"}}));
    Control({"Base.cab"});
    Run(target);
    EXPECT_EQ(TargetFiles(), (QStringList{"Pribor.libx", "Pribor.libx_old"}));
    EXPECT_EQ(ReadFile(F + "Pribor.libx"), "old libx");
    EXPECT_EQ(ReadFile(F + "Pribor.libx_old"), "older libx");
    EXPECT_EQ(Log().filter("восстановлен прежний"),
              QStringList{R + "Файл не загружен, восстановлен прежний <B>" + F + "Pribor.libx</B></FONT>"});
    EXPECT_TRUE(Log().contains("Отменена установка файла <B>" + F + "New.lib</B>"))
        << Log().join('\n').toStdString();
    EXPECT_FALSE(CloseShown());
}

// An undo step that fails says so and where the bytes are, and leaves them under a name that the
// next run puts back rather than removes: here the name of a previous copy taken by a folder
// before the undo.
TEST_F(FormTest, AnUndoStepThatFailsSaysWhereTheBytesAre) {
    WriteFile(F + "pribor.lib", "old lib");
    WriteFile(F + "pribor.lib_old", "older lib");
    WriteFile(F + "Pribor.libx", "old libx");
    // Leads round: no file takes it, and the cabinet fails after its first file.
    std::filesystem::create_symlink("Trub.lib", (F + "Trub.lib").toStdString());
    server.Serve("/files/Base.cab", testenv::StoredCabinet({{"Pribor.libx", "new"}, {"Trub.lib", "new"}}));
    Control({"Base.cab"});
    Form();
    Web().OnFileFailed = [&, shown = Web().OnFileFailed](int index, const QString& name, const QString& why) {
        std::filesystem::remove((F + "pribor.lib_old").toStdString());
        ASSERT_TRUE(QDir().mkpath(F + "pribor.lib_old/in"));
        shown(index, name, why);
    };
    Run(target);
    const QString held = F + ".ravindo_update_base-previous.pribor.lib_old";
    EXPECT_EQ(ReadFile(held), "older lib");
    EXPECT_EQ(ReadFile(F + "pribor.lib"), "old lib");
    EXPECT_EQ(ReadFile(F + "Pribor.libx"), "old libx");
    EXPECT_TRUE(
        Log().contains(R + "Файл <B>" + F + "pribor.lib_old</B> не восстановлен: " +
                       QString::fromStdString(std::make_error_code(std::errc::is_a_directory).message()) +
                       ", прежнее содержимое сохранено в <B>" + held + "</B></FONT>"))
        << Log().join('\n').toStdString();
    EXPECT_EQ(Log().filter(F + "pribor.lib_old</B> не удалён: ").size(), 1) << Log().join('\n').toStdString();
    EXPECT_FALSE(Log().contains("Отменено переименование файла <B>" + F + "pribor.lib</B>"));
}

// One run at a time in a folder: a run that finds the folder held says so and changes nothing.
TEST_F(FormTest, ARunFindingTheFolderHeldChangesNothing) {
    WriteFile(F + "Trub.lib", "old trub");
    server.Serve("/files/Trub.lib", "new trub");
    Control({"Trub.lib"});
    const int held = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    Run(target);
    Shot("folder-held");
    ::close(held);
    EXPECT_EQ(Log(), QStringList{R + "Обновление не начато: папка " + target + " уже обновляется</FONT>"});
    EXPECT_TRUE(server.requests.empty());
    EXPECT_EQ(TargetFiles(), QStringList{"Trub.lib"});
    EXPECT_EQ(ReadFile(F + "Trub.lib"), "old trub");
    EXPECT_EQ(Value(RegistryHive::CurrentUser, u"TrubLib"), std::nullopt);

    // The run that holds the folder lets it go when it ends, and leaves nothing in it.
    Run(target);
    Run(target);
    EXPECT_EQ(Log().filter("не начато").size(), 1) << Log().join('\n').toStdString();
    EXPECT_EQ(ReadFile(F + "Trub.lib"), "new trub");
    EXPECT_EQ(TargetFiles(), (QStringList{"Trub.lib", "Trub.lib_old"}));
}

// A folder that cannot be held says why, in the system's words.
TEST_F(FormTest, AFolderThatCannotBeHeldSaysWhy) {
    WriteFile(F + "Trub.lib", "t");
    const updater::TFolderLock lock(F + "Trub.lib");
    EXPECT_FALSE(lock.Held());
    EXPECT_EQ(lock.Error(),
              "папку " + F + "Trub.lib не удалось занять: " +
                  QString::fromStdString(std::make_error_code(std::errc::not_a_directory).message()));
}

TEST_F(FormTest, SystemErrorsAreLoggedAndHttpStatusesOnlyShown) {
    const QString closed = QStringLiteral("http://127.0.0.1:%1/pribor_lib.INF").arg(testenv::ClosedPort());
    Web().SetURL(closed);
    Run(target);
    ASSERT_EQ(Log().size(), 2);
    EXPECT_TRUE(Log()[0].startsWith("System error : "));
    EXPECT_TRUE(Log()[1].startsWith(R + "Файл <B>" + closed + "</B> не загружен: "))
        << Log()[1].toStdString();

    // The HTTP status reaches the log only in the line of the failure.
    Web().SetURL(server.Url("/missing.INF"));
    Run(target);
    EXPECT_EQ(Log().mid(2), QStringList{R + "Файл <B>" + server.Url("/missing.INF") +
                                        "</B> не загружен: Ошибка HTTP 404 Failed</FONT>"});
    EXPECT_EQ(Panel(1), "Обновление не завершено");
    EXPECT_FALSE(CloseShown());
}

// Every failure adds a red line to the log naming the file and the reason; the failed file leaves
// the folder as it was, the run ends saying it did not complete, and the progress starts from 0
// for each file. The control file lists Trub.lib, which arrives, and then the file from
// "/files/Pribor.libx" under the local name of the case.
struct FailureCase {
    const char* name;
    const char* localversion;
    QByteArray extra{};                    // further keys of that entry
    TestResponse response;                 // what "/files/" + served answers
    std::optional<TestResponse> control{}; // the control file, when not the one above
    const char* file;                      // the file the red line names
    const char* reason;                    // the red line holds this after the file's name
    qint64 progress;                       // the progress at the end
    const char* served = "Pribor.libx";
    int controlDeadline = 0; // when set, the control file's bound, below its transfer timeout
    bool readOnly = false;   // the file of the local name may not be written (mode 0444)
    // When the name "Pribor.libx_old" is taken by a folder: before the run or while the file arrives.
    enum { Free, TakenBefore, TakenMeanwhile } previousCopy = Free;
};

// A name longer than the file system takes, and the system's own words for that.
const QByteArray kLongName = QByteArray(300, 'a') + ".lib";
const std::string kNameTooLong = std::make_error_code(std::errc::filename_too_long).message();
const QByteArray kCabinet = testenv::StoredCabinet({{"Pribor.libx", "new"}});
const std::string kIsAFolder =
    "Pribor.libx_old не сохранена: " + std::make_error_code(std::errc::is_a_directory).message();

const FailureCase kFailureCases[] = {
    {"name too long",
     kLongName.constData(),
     {},
     {200, "new", {}, false},
     {},
     kLongName.constData(),
     kNameTooLong.c_str(),
     3,
     kLongName.constData()},
    {"not found", "Pribor.libx", {}, {404, "gone", {}, false}, {}, "Pribor.libx", "Ошибка HTTP 404", 0},
    {"wrong size",
     "Pribor.libx",
     "newsize=3\r\n",
     {200, "abcdef", {}, false},
     {},
     "Pribor.libx",
     "размер 6 вместо 3",
     6},
    {"ended by a closed connection without a length",
     "Pribor.libx",
     {},
     {200, "half", -1, false},
     {},
     "Pribor.libx",
     "полнота",
     4},
    {"local name other than the address's",
     "Pribor.lib",
     {},
     {200, "new", {}, false},
     {},
     "Pribor.lib",
     "Pribor.libx",
     8},
    {"name outside the folder",
     "../Pribor.libx",
     {},
     {200, "new", {}, false},
     {},
     "../Pribor.libx",
     "недопустим",
     8},
    {"control file too large",
     "Pribor.libx",
     {},
     {200, "new", {}, false},
     TestResponse{200, QByteArray(TWebUpdate::kMaxControlFile + 1, ';'), {}, false},
     "pribor_lib.INF",
     "больше допустимого",
     0},
    {"too many entries",
     "Pribor.libx",
     {},
     {200, "new", {}, false},
     TestResponse{200, "[files]\r\ncount=101\r\n", {}, false},
     "pribor_lib.INF",
     "слишком много файлов",
     0},
    {"control file a web page",
     "Pribor.libx",
     {},
     {200, "new", {}, false},
     TestResponse{200, "<html><body>Вход</body></html>", {}, false},
     "pribor_lib.INF",
     "веб-страниц",
     0},
    {"control file empty",
     "Pribor.libx",
     {},
     {200, "new", {}, false},
     TestResponse{200, {}, {}, false},
     "pribor_lib.INF",
     "нет раздела [files]",
     0},
    {"control file without a count",
     "Pribor.libx",
     {},
     {200, "new", {}, false},
     TestResponse{200, "[files]\r\nfiles=1\r\n[file1]\r\n", {}, false},
     "pribor_lib.INF",
     "нет числа файлов",
     0},
    {"count naming sections the control file lacks",
     "Pribor.libx",
     {},
     {200, "new", {}, false},
     TestResponse{
         200,
         "[files]\r\ncount=5\r\n[file1]\r\nurl=http://127.0.0.1:1/Trub.lib\r\nlocalversion=Trub.lib\r\n",
         {},
         false},
     "pribor_lib.INF",
     "нет раздела [file2], хотя count=5",
     0},
    {"entry without a name", "", {}, {200, "new", {}, false}, {}, "[file2]", "недопустим", 8},
    {"refused redirect",
     "Pribor.libx",
     {},
     {301, {}, {}, false, false, "Moved Permanently", "Location: ftp://127.0.0.1/Pribor.libx\r\n"},
     {},
     "Pribor.libx",
     "перенаправление на ftp://127.0.0.1/Pribor.libx отклонено: ",
     0},
    {"control file too slow",
     "Pribor.libx",
     {},
     {200, "new", {}, false},
     TestResponse{200, {}, {}, true},
     "pribor_lib.INF",
     "слишком долго",
     0,
     "Pribor.libx",
     300},
    {"catalog the user may not write",
     "Pribor.libx",
     {},
     {200, "new", {}, false},
     {},
     "Pribor.libx",
     "Файл защищён от записи: ",
     8,
     "Pribor.libx",
     0,
     true},
    {.name = "name of the previous copy a folder",
     .localversion = "Pribor.libx",
     .response = {200, "new", {}, false},
     .file = "Pribor.libx",
     .reason = kIsAFolder.c_str(),
     .progress = 0,
     .previousCopy = FailureCase::TakenBefore},
    {.name = "name of the previous copy of a cabinet's file a folder",
     .localversion = "Base.cab",
     .response = {200, kCabinet, {}, false},
     .file = "Base.cab",
     .reason = kIsAFolder.c_str(),
     .progress = kCabinet.size(),
     .served = "Base.cab",
     .previousCopy = FailureCase::TakenBefore},
    {.name = "name of the previous copy taken while the file arrives",
     .localversion = "Pribor.libx",
     .response = {200, "new", {}, false},
     .file = "Pribor.libx",
     .reason = kIsAFolder.c_str(),
     .progress = 3,
     .previousCopy = FailureCase::TakenMeanwhile},
};

class FormFailure : public FormTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FormFailure, IsLoggedAndLeavesTheFileAsItWas) {
    const FailureCase& c = GetParam();
    WriteFile(F + "Trub.lib", "old trub");
    WriteFile(F + "Pribor.lib", "old lib");
    WriteFile(F + "Pribor.libx", "old libx");
    if (c.readOnly)
        std::filesystem::permissions((F + c.localversion).toStdString(), std::filesystem::perms(0444));
    server.Serve("/files/Trub.lib", "new trub");
    server.Serve("/files/" + QByteArray(c.served), c.response);
    server.Serve("/pribor_lib.INF",
                 c.control.value_or(TestResponse{
                     200,
                     "[files]\r\ncount=2\r\n[file1]\r\nurl=" + server.Url("/files/Trub.lib").toUtf8() +
                         "\r\nlocalversion=Trub.lib\r\n[file2]\r\nurl=" + server.Url("/files/").toUtf8() +
                         c.served + "\r\nlocalversion=" + c.localversion + "\r\n" + c.extra,
                     {},
                     false}));
    if (c.controlDeadline) {
        Web().SetControlDeadline(c.controlDeadline);
        Web().SetTimeout(20000);
    }
    if (c.previousCopy == FailureCase::TakenBefore) {
        ASSERT_TRUE(QDir().mkpath(F + "Pribor.libx_old"));
    }
    Web().OnFileProgress = [&, shown = Web().OnFileProgress](const QString& name, qint64 pos, qint64 size) {
        shown(name, pos, size);
        if (c.previousCopy == FailureCase::TakenMeanwhile && name == "Pribor.libx")
            QDir().mkpath(F + "Pribor.libx_old");
    };
    Run(target);
    const QStringList failures = Log().filter(R + "Файл <B>");
    ASSERT_EQ(failures.size(), 1) << Log().join('\n').toStdString();
    EXPECT_TRUE(failures[0].contains(QString::fromUtf8(c.file) + "</B> не загружен: "))
        << failures[0].toStdString();
    EXPECT_TRUE(failures[0].contains(QString::fromUtf8(c.reason))) << failures[0].toStdString();
    EXPECT_EQ(Panel(1), "Обновление не завершено");
    EXPECT_EQ(ReadFile(F + "Pribor.lib"), "old lib");
    EXPECT_EQ(ReadFile(F + "Pribor.libx"), "old libx");
    EXPECT_EQ(TargetFiles().filter("ribor"), (QStringList{"Pribor.lib", "Pribor.libx"}));
    EXPECT_EQ(Child<updater::TProgressItem>("prgrstmPriborLib").Position(), c.progress);
    EXPECT_EQ(Value(RegistryHive::CurrentUser, u"TrubLib"), std::nullopt);
    EXPECT_FALSE(CloseShown());
}

INSTANTIATE_TEST_SUITE_P(Cases, FormFailure, ::testing::ValuesIn(kFailureCases), testenv::CaseName());

// A full disk is named as such, in the same words by every step. The run goes on in a child process,
// into a small file system of its own in namespaces of its own; where the system grants no such
// namespaces, the test is skipped.
TEST_F(FormTest, AFullDiskIsNamedInTheLog) {
    if (const QString full = qEnvironmentVariable("UPDATER_FULL_DISK"); !full.isEmpty()) {
        server.Serve("/files/Trub.lib", QByteArray(1 << 20, 't'));
        Control({"Trub.lib"});
        Run(full);
        EXPECT_TRUE(Log().contains(R + "Файл <B>Trub.lib</B> не загружен: диск заполнен</FONT>"))
            << Log().join('\n').toStdString();
        // A save of the catalog library on the same full disk says it in the same words.
        try {
            platform::WriteFileSafely((full + "/Pribor.libx").toStdString(), std::string(1 << 20, 'p'),
                                      platform::Backup::None);
            ADD_FAILURE() << "saved on a full disk";
        } catch (const platform::FileError& error) {
            EXPECT_TRUE(std::string(error.what()).ends_with(" (диск заполнен)")) << error.what();
        }
        EXPECT_TRUE(QDir(full).entryList(QDir::Files | QDir::Hidden).isEmpty());
        return;
    }
    const QString full = QString::fromStdString((sandbox.Temp() / "full").string());
    ASSERT_TRUE(QDir().mkpath(full));
    const QStringList namespaces = {"unshare", "--user", "--map-root-user", "--mount", "sh", "-c"};
    QProcess probe;
    probe.start(namespaces.first(), namespaces.mid(1) << "mount -t tmpfs tmpfs \"$0\"" << full);
    if (!probe.waitForFinished() || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "no user and mount namespaces here";
    QProcessEnvironment variables;
    variables.insert("UPDATER_FULL_DISK", full);
    QProcess child;
    StartChild(
        child, variables,
        namespaces +
            QStringList{"mount -t tmpfs -o size=64k tmpfs \"$UPDATER_FULL_DISK\" && exec \"$0\" \"$@\""});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
}

// After a kill -9 in the middle of a download, every catalog the registry names is whole, the old
// one or the new one, the previous copies of the files replaced are kept and the file arriving
// keeps its older copy. The run goes on in a child process, which
// is killed while the second file arrives.
TEST_F(FormTest, AKillDuringADownloadLeavesEveryCatalogWhole) {
    if (const QString into = qEnvironmentVariable("UPDATER_KILL_TARGET"); !into.isEmpty()) {
        Form();
        Web().SetURL(qEnvironmentVariable("UPDATER_KILL_URL"));
        Web().SetTimeout(600000);
        // Tells the parent when the second file has begun to arrive.
        Web().OnFileProgress = [shown = Web().OnFileProgress](const QString& name, qint64 pos, qint64 size) {
            shown(name, pos, size);
            if (name == "Trub.lib") std::fputs("arriving\n", stdout), std::fflush(stdout);
        };
        Run(into);
        return;
    }
    for (const char* name : {"pribor.lib", "Pribor.libx", "Trub.lib"})
        WriteFile(F + name, QByteArray("old ") + name);
    WriteFile(F + "Trub.lib_old", "older Trub.lib");
    SetValue(u"PriborLib", F + "pribor.lib");
    SetValue(u"PriborLibName", F + "Pribor.libx");
    SetValue(u"TrubLib", F + "Trub.lib");
    server.Serve("/files/Pribor.libx", "new Pribor.libx");
    server.Serve("/files/Trub.lib", TestResponse{200, QByteArray(200000, 't'), 1000000, false, true});
    Control({"Pribor.libx", "Trub.lib"});
    QProcessEnvironment variables;
    variables.insert("UPDATER_KILL_TARGET", target);
    variables.insert("UPDATER_KILL_URL", server.Url("/pribor_lib.INF"));
    QProcess child;
    StartChild(child, variables);
    QByteArray output;
    const auto arriving = [&] { return output.append(child.readAll()).contains("arriving"); };
    ASSERT_TRUE(QTest::qWaitFor(arriving, 60000)) << output.toStdString();
    child.kill();
    ASSERT_TRUE(child.waitForFinished());

    EXPECT_EQ(ReadFile(*Value(RegistryHive::CurrentUser, u"PriborLib")), "old pribor.lib");
    EXPECT_EQ(ReadFile(*Value(RegistryHive::CurrentUser, u"PriborLibName")), "new Pribor.libx");
    EXPECT_EQ(ReadFile(*Value(RegistryHive::CurrentUser, u"TrubLib")), "old Trub.lib");
    EXPECT_EQ(ReadFile(F + "Trub.lib_old"), "older Trub.lib");
    EXPECT_EQ(ReadFile(F + "Pribor.libx_old"), "old Pribor.libx");

    // Whatever the killed run held hidden in the folder, the next run removes.
    server.Serve("/files/Trub.lib", "new Trub.lib");
    Run(target);
    EXPECT_EQ(TargetFiles(), (QStringList{"Pribor.libx", "Pribor.libx_old", "Trub.lib", "Trub.lib_old",
                                          "pribor.lib", "pribor.lib_old"}));
    EXPECT_EQ(ReadFile(F + "Trub.lib_old"), "old Trub.lib");
    EXPECT_EQ(ReadFile(F + "Pribor.libx_old"), "old Pribor.libx");
    EXPECT_EQ(ReadFile(F + "pribor.lib_old"), "old pribor.lib");
}

// Texts from the server are shown as text: a description or a reason phrase holding markup joins
// the log escaped and the status bar shows texts as they stand; and the log draws no picture of
// any line, even of markup of its own, so it never reads a file for one.
TEST_F(FormTest, ServerTextIsShownAsPlainText) {
    QImage picture(300, 300, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString path = QString::fromStdString((sandbox.Temp() / "picture.png").string());
    ASSERT_TRUE(picture.save(path));
    const QByteArray img = "<img src=\"" + path.toUtf8() + "\">";
    server.Serve("/files/Trub.lib", TestResponse{404, {}, {}, false, false, img});
    server.Serve("/pribor_lib.INF",
                 "[files]\r\ncount=1\r\n[file1]\r\nurl=" + server.Url("/files/Trub.lib").toUtf8() +
                     "\r\nlocalversion=Trub.lib\r\ndescr=" + img + "\r\n");
    Run(target);
    const QString escaped = QString::fromUtf8(img).toHtmlEscaped();
    EXPECT_TRUE(Log().contains("----------" + escaped + "----------")) << Log().join('\n').toStdString();
    EXPECT_EQ(Log().filter(escaped).size(), 2) << Log().join('\n').toStdString();
    EXPECT_TRUE(Log().filter("<img").isEmpty());
    EXPECT_EQ(Child<QLabel>("advfcstsbr1Panel0").textFormat(), Qt::PlainText);
    EXPECT_EQ(Child<QLabel>("advfcstsbr1Panel1").textFormat(), Qt::PlainText);

    auto& log = Child<updater::THtmlListBox>("lst2");
    log.AddLine(QString::fromUtf8(img), true);
    for (int row = 0; row < log.count(); ++row)
        EXPECT_LT(log.sizeHintForRow(row), 100) << row;
}

// Characters that change what is drawn (a right-to-left override in an address, an escape in a
// description) are shown as their codes in the log and the status bar.
TEST_F(FormTest, ControlCharactersFromTheServerAreShownByTheirCodes) {
    server.Serve("/pribor_lib.INF",
                 "[files]\r\ncount=2\r\n[file1]\r\nurl=" + server.Url("/files/Trub.lib").toUtf8() +
                     "\r\nlocalversion=Trub.lib\r\ndescr=a\x1b[2Jb\r\n[file2]\r\nurl=" +
                     server.Url("/files/x%E2%80%AEbil.exe").toUtf8() + "\r\nlocalversion=Pribor.libx\r\n");
    server.Serve("/files/Trub.lib", "new");
    QStringList panels;
    Form();
    Web().OnStatus = [this, &panels, shown = Web().OnStatus](const QString& text, int code, int error) {
        shown(text, code, error);
        panels << Panel(1);
    };
    Run(target);
    Shot("control-characters");
    EXPECT_TRUE(Log().contains("----------a\\u001B[2Jb----------")) << Log().join('\n').toStdString();
    EXPECT_EQ(Log().filter("x\\u202Ebil.exe").size(), 1) << Log().join('\n').toStdString();
    EXPECT_EQ(panels.filter("x\\u202Ebil.exe").size(), 1) << panels.join('\n').toStdString();
    for (const QString& text : Log() + panels)
        for (const QChar c : text)
            EXPECT_TRUE(c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
                << text.toStdString();
}

// A control file that moves the update address says where to.
TEST_F(FormTest, AMovedUpdateAddressIsLogged) {
    server.Serve("/pribor_lib.INF",
                 "[files]\r\ncount=0\r\n[action]\r\nupdateURL=" + server.Url("/next.INF").toUtf8() + "\r\n");
    Run(target);
    EXPECT_TRUE(Log().contains("Новый адрес файла обновления: <B>" + server.Url("/next.INF") + "</B>"))
        << Log().join('\n').toStdString();
}

// The login in the proxy settings reaches the proxy, which demands it, and the run goes through.
TEST_F(FormTest, TheProxyLoginReachesTheProxy) {
    TestHttpServer proxy;
    proxy.Forward(server, "Basic " + QByteArray("user:secret").toBase64());
    server.Serve("/files/Trub.lib", "new trub");
    Control({"Trub.lib"});
    Child<QCheckBox>("chckProxiCheck").setChecked(true);
    Child<QCheckBox>("chckAutifProxiCheck").setChecked(true);
    Child<QLineEdit>("edtAdressProxi").setText(QStringLiteral("127.0.0.1:%1").arg(proxy.Port()));
    Child<QLineEdit>("edtNameUserProxi").setText("user");
    Child<QLineEdit>("edtPassProxi").setText("secret");
    Run(target);
    EXPECT_TRUE(Log().contains("Готово.....")) << Log().join('\n').toStdString();
    EXPECT_EQ(ReadFile(F + "Trub.lib"), "new trub");
    EXPECT_EQ(server.requests.size(), 2u);
}

TEST_F(FormTest, AHostileNameInTheControlFileWritesNothing) {
    server.Serve("/files/evil", "evil");
    server.Serve("/pribor_lib.INF", "[files]\r\ncount=1\r\n[file1]\r\nurl=" +
                                        server.Url("/files/evil").toUtf8() + "\r\nlocalversion=../evil\r\n");
    Run(target);
    EXPECT_TRUE(TargetFiles().isEmpty());
    EXPECT_FALSE(QFile::exists(target + "/../evil"));
    EXPECT_EQ(Value(RegistryHive::CurrentUser, u"PriborLib"), std::nullopt);
    EXPECT_FALSE(CloseShown());
}

TEST_F(FormTest, EscClosesOnlyWhileTheCloseButtonIsShown) {
    server.Serve("/files/Trub.lib", "new");
    Control({"Trub.lib"});
    Form().show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form()));
    QTest::keyClick(&Form(), Qt::Key_Escape);
    EXPECT_TRUE(Form().isVisible());
    Run(target);
    ASSERT_TRUE(CloseShown());
    QTest::keyClick(&Form(), Qt::Key_Escape);
    EXPECT_FALSE(Form().isVisible());
}

TEST_F(FormTest, ClosingDuringARunCancelsItAndThenCloses) {
    WriteFile(F + "Trub.lib", "old trub");
    server.Serve("/files/Trub.lib", TestResponse{200, {}, {}, true});
    Control({"Trub.lib"});
    Web().SetTimeout(60000);
    Form().show();
    QTimer::singleShot(200, &Form(), [this] { Form().close(); });
    Run(target);
    EXPECT_FALSE(Form().isVisible());
    EXPECT_EQ(ReadFile(F + "Trub.lib"), "old trub");
    EXPECT_EQ(TargetFiles(), QStringList{"Trub.lib"});
    EXPECT_EQ(Switch(u"ChckProxi"), 0u);
    EXPECT_EQ(Value(RegistryHive::CurrentUser, u"TrubLib"), std::nullopt);
}

} // namespace
