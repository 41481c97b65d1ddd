#include "updater/umain.h"

#include "updater/folderpicker.h"
#include "updater/htmllistbox.h"
#include "updater/progressitem.h"
#include "updater/webupdate.h"

#include "platform/numformat.h"
#include "platform/registry.h"
#include "tests/platform/usersandbox.h"
#include "tests/updater/updatertest.h"
#include "tests/support/scripteddialogs.h"
#include "tests/updater/testserver.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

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
            ini += "[file" + QByteArray::number(i + 1) + "]\r\nurl=" + server.Url("/files/" + names[i]).toUtf8() +
                   "\r\nlocalversion=" + names[i].toUtf8() + "\r\ndescr=d" + QByteArray::number(i + 1) + "\r\n";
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
        platform::OpenKeyForWriting(RegistryHive::CurrentUser, kKey)->WriteString(name, text.toStdU16String());
    }

    QStringList TargetFiles() const { return QDir(target).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    QString Root() const { return QString::fromStdString((sandbox.Documents() / "Ravindo").string()); }

    // Saves a picture of the window, or of one of its parts, when UPDATER_SHOTS names a folder (for
    // looking at it by eye).
    void Shot(const char* name, QWidget* part = nullptr) {
        const QString folder = qEnvironmentVariable("UPDATER_SHOTS");
        if (folder.isEmpty()) return;
        QTest::qWait(1000); // the folder tree fills in the background
        (part ? part : &Form())->grab().save(folder + u'/' + QString::fromLatin1(name) + QStringLiteral(".png"));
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
    EXPECT_EQ(window.size(), QSize(537, 407));
    const QString base = Root() + "/Velta/Base/";
    EXPECT_EQ(window.Description(), base + "Pribor.lib дата: -\n\r" + base + "Pribor.libx дата:-\n\r" + base +
                                        "Trub.lib дата: -");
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

TEST_F(FormTest, StartsWithTheStoredSettingsAndTheFilesDates) {
    WriteFile(F + "Pribor.libx", "x");
    WriteFile(F + "Trub.lib", "t");
    QFile libx(F + "Pribor.libx");
    ASSERT_TRUE(libx.open(QIODevice::ReadWrite));
    ASSERT_TRUE(libx.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)), QFileDevice::FileModificationTime));
    libx.close();
    QFile trub(F + "Trub.lib");
    ASSERT_TRUE(trub.open(QIODevice::ReadWrite));
    ASSERT_TRUE(trub.setFileTime(QDateTime(QDate(2023, 12, 31), QTime(0, 0)), QFileDevice::FileModificationTime));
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
                                        "Pribor.libx дата:05.03.2024 14:07:08\n\r" + F + "Trub.lib дата: 31.12.2023");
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
    for (const auto name : {u"NameUserProxi", u"PassProxi", u"AdressProxi", u"PortProxi"}) SetValue(name, "old");
    Child<QCheckBox>("chckProxiCheck").setChecked(c.proxy);
    Child<QCheckBox>("chckAutifProxiCheck").setChecked(c.auth);
    Child<QLineEdit>("edtNameUserProxi").setText(c.user);
    Child<QLineEdit>("edtPassProxi").setText(c.password);
    Child<QLineEdit>("edtAdressProxi").setText(c.address);
    Child<QLineEdit>("edtPortProxi").setText(c.port);
    Form().close();
    EXPECT_EQ(Switch(u"ChckProxi"), c.proxy ? 1u : 0u);
    EXPECT_EQ(Switch(u"AutifProxi"), c.auth ? 1u : 0u);
    const auto expected = [](const char* text) { return *text ? std::optional<QString>(text) : std::nullopt; };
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
    for (const QString& line : Log()) EXPECT_FALSE(line.contains("secret"));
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
    EXPECT_EQ(TargetFiles(), (QStringList{"Pribor.libx", "Pribor.libx_old", "Trub.lib", "Trub.lib_old", "pribor.lib_old"}));
    EXPECT_EQ(ReadFile(F + "Pribor.libx_old"), "old Pribor.libx");
    EXPECT_EQ(ReadFile(F + "pribor.lib_old"), "old pribor.lib");
    EXPECT_EQ(ReadFile(F + "Trub.lib_old"), "old Trub.lib");
    EXPECT_EQ(ReadFile(F + "Trub.lib"), "new trub");
    EXPECT_EQ(Value(RegistryHive::CurrentUser, u"PriborLib"), F + "Pribor.lib");
    EXPECT_EQ(Value(RegistryHive::CurrentUser, u"PriborLibName"), F + "Pribor.libx");
    EXPECT_EQ(Value(RegistryHive::CurrentUser, u"TrubLib"), F + "Trub.lib");
    // The old binary catalog the run renamed is gone, so its lookup falls back to the default.
    EXPECT_EQ(Form().Description(), Root() + "/Velta/Base/Pribor.lib дата: -\n\r" + F + "Trub.lib дата: " +
                                        QDate::currentDate().toString(u"dd.MM.yyyy") + Form().Description().mid(Form().Description().lastIndexOf(u' ')));
    EXPECT_TRUE(CloseShown());
    EXPECT_FALSE(Child<updater::TProgressItem>("prgrstmPriborLib").ShowValue());
    EXPECT_EQ(Child<updater::TProgressItem>("prgrstmPriborLib").ValueText(), "Загружено 8 b");
    EXPECT_EQ(Panel(0), "Trub.lib");

    // A second run appends below the first.
    Run(target);
    EXPECT_EQ(Log().mid(0, expected.size()), expected);
    EXPECT_GT(Log().size(), expected.size());
}

// The previous copies of device catalogs, whose names the file system on Windows compares without
// regard to case.
struct CopiesCase {
    const char* name;
    QStringList before;
    QStringList entries;
    QStringList after;
};

const CopiesCase kCopiesCases[] = {
    {"upper-case device catalog", {"pribor.lib"}, {"PRIBOR.LIBX"}, {"PRIBOR.LIBX", "pribor.lib_old"}},
    {"old binary after the XML catalog",
     {"pribor.lib", "Pribor.libx"},
     {"Pribor.libx", "Pribor.lib"},
     {"Pribor.lib", "Pribor.libx", "Pribor.libx_old"}},
    {"pipe catalog only", {"pribor.lib", "Trub.lib"}, {"Trub.lib"}, {"Trub.lib", "Trub.lib_old", "pribor.lib"}},
};

class FormCopies : public FormTest, public ::testing::WithParamInterface<CopiesCase> {};

TEST_P(FormCopies, KeepsThePreviousCopies) {
    const CopiesCase& c = GetParam();
    for (const QString& name : c.before) WriteFile(F + name, "old");
    for (const QString& name : c.entries) server.Serve("/files/" + name.toUtf8(), "new");
    Control(c.entries);
    Run(target);
    EXPECT_EQ(TargetFiles(), c.after);
    EXPECT_TRUE(CloseShown());
}

INSTANTIATE_TEST_SUITE_P(Cases, FormCopies, ::testing::ValuesIn(kCopiesCases), testenv::CaseName());

TEST_F(FormTest, APipeCatalogRunStillRecordsAllThreeLocations) {
    server.Serve("/files/Trub.lib", "new");
    Control({"Trub.lib"});
    Run(target);
    EXPECT_EQ(Value(RegistryHive::CurrentUser, u"PriborLibName"), F + "Pribor.libx");
    // No Pribor.libx in the folder: the line shows what the lookup gives instead.
    EXPECT_TRUE(Log().contains("<B>Velta</B> настроен на работу с базой <B>приборов</B> - " + R + Root() +
                               "/Velta/Base/Pribor.libx</FONT>"));
}

TEST_F(FormTest, AFailedDownloadRestoresTheCurrentFilesAndWritesNothing) {
    WriteFile(F + "Pribor.libx", "old libx");
    WriteFile(F + "pribor.lib", "old lib");
    WriteFile(F + "Trub.lib", "old trub");
    SetValue(u"PriborLibName", F + "Pribor.libx");
    server.Serve("/files/Pribor.libx", TestResponse{404, "gone", {}, false});
    server.Serve("/files/Trub.lib", "new trub");
    Control({"Pribor.libx", "Trub.lib"});
    const QString description = Form().Description();
    Run(target);
    Shot("after-failure");
    EXPECT_EQ(TargetFiles(), (QStringList{"Pribor.libx", "Trub.lib", "Trub.lib_old", "pribor.lib"}));
    EXPECT_EQ(ReadFile(F + "Pribor.libx"), "old libx");
    EXPECT_EQ(ReadFile(F + "pribor.lib"), "old lib");
    EXPECT_EQ(ReadFile(F + "Trub.lib"), "new trub");
    EXPECT_EQ(Value(RegistryHive::CurrentUser, u"PriborLibName"), F + "Pribor.libx");
    EXPECT_EQ(Value(RegistryHive::CurrentUser, u"PriborLib"), std::nullopt);
    EXPECT_EQ(Value(RegistryHive::CurrentUser, u"TrubLib"), std::nullopt);
    EXPECT_FALSE(CloseShown());
    EXPECT_EQ(Form().Description(), description);
    EXPECT_FALSE(Log().contains("Готово....."));
}

TEST_F(FormTest, SystemErrorsAreLoggedAndHttpStatusesOnlyShown) {
    Web().SetURL(QStringLiteral("http://127.0.0.1:%1/pribor_lib.INF").arg(testenv::ClosedPort()));
    Run(target);
    ASSERT_FALSE(Log().isEmpty());
    EXPECT_TRUE(Log().last().startsWith("System error : "));
    EXPECT_EQ(Panel(1), Log().last());

    const qsizetype lines = Log().size();
    Web().SetURL(server.Url("/missing.INF"));
    Run(target);
    EXPECT_TRUE(Panel(1).contains("404"));
    EXPECT_EQ(Log().size(), lines);
    EXPECT_FALSE(CloseShown());
}

TEST_F(FormTest, AHostileNameInTheControlFileWritesNothing) {
    server.Serve("/files/evil", "evil");
    server.Serve("/pribor_lib.INF", "[files]\r\ncount=1\r\n[file1]\r\nurl=" + server.Url("/files/evil").toUtf8() +
                                        "\r\nlocalversion=../evil\r\n");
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
