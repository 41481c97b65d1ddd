#include "updater/umain.h"

#include "updater/filenames.h"
#include "updater/folderlock.h"
#include "updater/folderpicker.h"
#include "updater/htmllistbox.h"
#include "updater/progressitem.h"
#include "updater/visibletext.h"
#include "updater/webupdate.h"

#include "platform/ansipath.h"
#include "platform/dialogs.h"
#include "platform/filemove.h"
#include "platform/files.h"
#include "platform/numformat.h"
#include "platform/registry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace updater {
namespace {

constexpr std::u16string_view kKey = u"\\SoftWare\\Ravindo\\Velta";
const QString R = QStringLiteral("<FONT color=\"#FF0000\">");
const QString kLineBreak = QStringLiteral("\n\r");

QString FromAnsi(const std::string& text) {
    return QString::fromStdU16String(platform::AnsiToUtf16(text));
}

std::string ToAnsi(const QString& text) {
    return platform::Utf16ToAnsi(text.toStdU16String());
}

// The folder part of a path, as the path gives it.
QString FolderOf(const std::string& path) {
    return FromAnsi(platform::PathToAnsi(platform::AnsiToPath(path).parent_path()));
}

// The names the registry is given for the catalogs of the target folder.
const QStringList kCatalogNames = {QStringLiteral("Pribor.lib"), QStringLiteral("Pribor.libx"),
                                   QStringLiteral("Trub.lib")};

// A file as the file system knows it, whatever name reaches it: its device and inode.
std::optional<std::pair<quint64, quint64>> Identity(const QString& file) {
    struct stat info {};
    if (::stat(QFile::encodeName(file).constData(), &info) != 0) return std::nullopt;
    return std::pair<quint64, quint64>(info.st_dev, info.st_ino);
}

// A link step that makes none, so that a second name is always a copy of its own.
std::error_code NoLink(const std::filesystem::path&, const std::filesystem::path&) {
    return std::make_error_code(std::errc::operation_not_supported);
}

bool Taken(const QString& name) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(Native(name), ignored));
}

// Why the "_old" name `copy` cannot take a copy: a folder holds it, or a file other than the older
// copy the entry retires from it.
std::error_code CopyNameTaken(const QString& copy, bool retired) {
    std::error_code ignored;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(Native(copy), ignored)))
        return std::make_error_code(std::errc::is_a_directory);
    if (!retired && Taken(copy)) return std::make_error_code(std::errc::file_exists);
    return {};
}

std::unique_ptr<platform::RegistryKey> OpenSettings() {
    try {
        return platform::OpenKeyForWriting(platform::RegistryHive::CurrentUser, kKey);
    } catch (const platform::RegistryError&) {
        return nullptr;
    }
}

} // namespace

const QString TForm1::kCaption = QStringLiteral("RAVINDO - обновление баз приборов и труб");

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    CreateControls();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::SetLinkStep(platform::LinkStep step) {
    fLinkStep = step;
    wbpdt1->SetLinkStep(step);
}

void TForm1::CreateControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kCaption);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    setFixedSize(537, 407);

    lrgbtndtmPribor = new QFrame(this);
    lrgbtndtmPribor->setObjectName(QStringLiteral("lrgbtndtmPribor"));
    lrgbtndtmPribor->setFrameShape(QFrame::StyledPanel);
    auto* caption = new QLabel(QStringLiteral("Базы приборов и труб"), lrgbtndtmPribor);
    QFont captionFont = caption->font();
    captionFont.setPointSize(12);
    captionFont.setBold(true);
    caption->setFont(captionFont);
    lrgbtndtmPriborButton = new QPushButton(QStringLiteral("Обновить базы"), lrgbtndtmPribor);
    lrgbtndtmPriborButton->setObjectName(QStringLiteral("lrgbtndtmPriborButton"));
    lrgbtndtmPriborButton->setToolTip(QStringLiteral("База приборов"));
    lrgbtndtmPriborButton->setMinimumSize(110, 44);
    lrgbtndtmPriborButton->setDefault(true);
    lrgbtndtmPriborDescription = new QLabel(QStringLiteral("1"), lrgbtndtmPribor);
    lrgbtndtmPriborDescription->setObjectName(QStringLiteral("lrgbtndtmPriborDescription"));
    lrgbtndtmPriborDescription->setTextFormat(Qt::PlainText);
    lrgbtndtmPriborDescription->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lrgbtndtmPriborDescription->setMinimumWidth(100);
    lrgbtndtmPriborDescription->installEventFilter(this);
    auto* item = new QGridLayout(lrgbtndtmPribor);
    item->addWidget(caption, 0, 0, 1, 2);
    item->addWidget(lrgbtndtmPriborButton, 1, 0, Qt::AlignTop);
    item->addWidget(lrgbtndtmPriborDescription, 1, 1);
    item->setColumnStretch(1, 1);

    prgrstmPriborLib = new TProgressItem(this);
    prgrstmPriborLib->setObjectName(QStringLiteral("prgrstmPriborLib"));
    btn1 = new QPushButton(QStringLiteral("Закрыть"), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->hide();
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(prgrstmPriborLib, 1);
    progressRow->addWidget(btn1);

    FullDropDownItem1 = new QToolButton(this);
    FullDropDownItem1->setObjectName(QStringLiteral("FullDropDownItem1"));
    FullDropDownItem1->setText(QStringLiteral("Параметры"));
    FullDropDownItem1->setToolTip(QStringLiteral("Путь сохранения баз труб и приборов, настройки прокси"));
    FullDropDownItem1->setArrowType(Qt::DownArrow);
    FullDropDownItem1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FullDropDownItem1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    fDropDown = new QFrame(this, Qt::Popup);
    fDropDown->setObjectName(QStringLiteral("FullDropDownItem1Popup"));
    fDropDown->setFrameShape(QFrame::StyledPanel);
    fDropDownPages = new QTabWidget(fDropDown);
    fDropDownPages->setObjectName(QStringLiteral("FullDropDownItem1Pages"));
    pllPath = new QWidget;
    pllPath->setObjectName(QStringLiteral("pllPath"));
    etrPathPriborLib = new TFolderPicker(pllPath);
    etrPathPriborLib->setObjectName(QStringLiteral("etrPathPriborLib"));
    auto* pathLabel = new QLabel(QStringLiteral("Путь к базам"), pllPath);
    pathLabel->setBuddy(etrPathPriborLib);
    auto* pathLayout = new QVBoxLayout(pllPath);
    pathLayout->addWidget(pathLabel);
    pathLayout->addWidget(etrPathPriborLib);
    fDropDownPages->addTab(pllPath, QStringLiteral("&Папка"));
    fDropDownPages->addTab(CreateProxyPanel(), QStringLiteral("П&рокси"));
    auto* dropDownLayout = new QVBoxLayout(fDropDown);
    dropDownLayout->setContentsMargins(2, 2, 2, 2);
    dropDownLayout->addWidget(fDropDownPages);

    txtm1 = new QGroupBox(QStringLiteral("-"), this);
    txtm1->setObjectName(QStringLiteral("txtm1"));
    lst2 = new THtmlListBox(txtm1);
    lst2->setObjectName(QStringLiteral("lst2"));
    auto* logLayout = new QVBoxLayout(txtm1);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->addWidget(lst2);

    advfcstsbr1 = new QStatusBar(this);
    advfcstsbr1->setObjectName(QStringLiteral("advfcstsbr1"));
    advfcstsbr1->setSizeGripEnabled(false);
    fPanel0 = new QLabel(advfcstsbr1);
    fPanel0->setObjectName(QStringLiteral("advfcstsbr1Panel0"));
    fPanel0->setMinimumWidth(80);
    fPanel0->setTextFormat(Qt::PlainText);
    fPanel1 = new QLabel(advfcstsbr1);
    fPanel1->setObjectName(QStringLiteral("advfcstsbr1Panel1"));
    fPanel1->setMinimumWidth(50);
    fPanel1->setTextFormat(Qt::PlainText);
    advfcstsbr1->addWidget(fPanel0);
    advfcstsbr1->addWidget(fPanel1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->setSpacing(4);
    layout->addWidget(lrgbtndtmPribor);
    layout->addLayout(progressRow);
    layout->addWidget(FullDropDownItem1);
    layout->addWidget(txtm1, 1);
    layout->addWidget(advfcstsbr1);
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen()->availableGeometry()));

    wbpdt1 = new TWebUpdate(this);
    wbpdt1->setObjectName(QStringLiteral("wbpdt1"));
    wbpdt1->SetURL(QStringLiteral(RAVINDO_UPDATE_URL));
    wbpdt1->OnGetFileList = [this](QStringList& list) { wbpdt1GetFileList(list); };
    wbpdt1->OnBeforeFileDownload = [this](int index, const QString& description, QString& url) {
        wbpdt1BeforeFileDownload(index, description, url);
    };
    wbpdt1->OnFileProgress = [this](const QString& name, qint64 pos, qint64 size) {
        wbpdt1FileProgress(name, pos, size);
    };
    wbpdt1->OnStatus = [this](const QString& text, int code, int error) { wbpdt1Status(text, code, error); };
    wbpdt1->OnSuccess = [this] { wbpdt1Success(); };
    wbpdt1->OnFileFailed = [this](int index, const QString& name, const QString& reason) {
        wbpdt1FileFailed(index, name, reason);
    };
    wbpdt1->OnBeforeCabFileMove = [this](int index, QString& name) { wbpdt1BeforeCabFileMove(index, name); };
    wbpdt1->OnFilePlaced = [this](int index, const QString& name) { wbpdt1FilePlaced(index, name); };
    wbpdt1->OnBeforeFilePlace = [this](int index, const QString& name, QString& copy) {
        wbpdt1BeforeFilePlace(index, name, copy);
    };
    wbpdt1->OnFileUnchanged = [this](int index, const QString& name) { wbpdt1FileUnchanged(index, name); };
    wbpdt1->OnNewURL = [this](const QString& url) { wbpdt1NewURL(url); };

    connect(lrgbtndtmPriborButton, &QPushButton::clicked, this, &TForm1::lrgbtndtmPriborItemButtonClick);
    connect(btn1, &QPushButton::clicked, this, &TForm1::btn1Click);
    connect(FullDropDownItem1, &QToolButton::clicked, this, &TForm1::FullDropDownItem1Click);
    // Esc presses the close button while it is shown.
    connect(new QShortcut(Qt::Key_Escape, this), &QShortcut::activated, this, [this] {
        if (btn1->isVisible()) btn1->click();
    });
    setTabOrder(lrgbtndtmPriborButton, btn1);
    setTabOrder(btn1, FullDropDownItem1);
    setTabOrder(FullDropDownItem1, lst2);
}

QWidget* TForm1::CreateProxyPanel() {
    pllProxi = new QWidget;
    pllProxi->setObjectName(QStringLiteral("pllProxi"));
    const auto edit = [this](const char* name, const QString& prompt, const QString& hint) {
        auto* box = new QLineEdit(pllProxi);
        box->setObjectName(QString::fromLatin1(name));
        box->setPlaceholderText(prompt);
        box->setToolTip(hint);
        return box;
    };
    chckProxiCheck = new QCheckBox(QStringLiteral("Есть прокси"), pllProxi);
    chckProxiCheck->setObjectName(QStringLiteral("chckProxiCheck"));
    edtAdressProxi = edit("edtAdressProxi", QStringLiteral("Адрес прокси"), QStringLiteral("Адрес прокси"));
    edtPortProxi = edit("edtPortProxi", QStringLiteral("порт"), QStringLiteral("порт прокси сервера"));
    edtPortProxi->setText(QStringLiteral("21"));
    chckAutifProxiCheck = new QCheckBox(QStringLiteral("Аутентификация (опционально)"), pllProxi);
    chckAutifProxiCheck->setObjectName(QStringLiteral("chckAutifProxiCheck"));
    edtNameUserProxi = edit("edtNameUserProxi", QStringLiteral("Имя пользователя"), QString());
    edtPassProxi = edit("edtPassProxi", QStringLiteral("Пароль доступа к прокси"),
                        QStringLiteral("Пароль доступа к прокси"));
    edtPassProxi->setEchoMode(QLineEdit::Password);
    edtPassProxi->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));

    auto* form = new QFormLayout(pllProxi);
    form->addRow(chckProxiCheck);
    form->addRow(QStringLiteral("&Адрес:"), edtAdressProxi);
    form->addRow(QStringLiteral("П&орт:"), edtPortProxi);
    form->addRow(chckAutifProxiCheck);
    form->addRow(QStringLiteral("&Имя:"), edtNameUserProxi);
    form->addRow(QStringLiteral("Па&роль:"), edtPassProxi);
    return pllProxi;
}

void TForm1::FormCreate() {
    UpDateBase = std::make_unique<TUpDateBase>();
    ReadStartSettings();
    SetDescription({FromAnsi(PriborLib) + QStringLiteral(" дата: ") + GetFileDateText(FromAnsi(PriborLib)),
                    FromAnsi(PriborLibX) + QStringLiteral(" дата:") + GetFileDateText(FromAnsi(PriborLibX)),
                    FromAnsi(TrubLib) + QStringLiteral(" дата: ") + GetFileDateText(FromAnsi(TrubLib))});
    const bool xExists = platform::FindFile(platform::AnsiToPath(PriborLibX)).exists;
    etrPathPriborLib->SelectFolder(FolderOf(xExists ? PriborLibX : PriborLib));
    fDropDownPages->setCurrentIndex(1);
}

// The catalog paths and the proxy settings; a value that cannot be read is reported and its
// control keeps what it holds, so that the others still arrive.
void TForm1::ReadStartSettings() {
    const auto read = [this](auto&& action) {
        try {
            action();
        } catch (const platform::RegistryError& error) {
            Report(QString::fromStdString(error.what()));
        }
    };
    read([this] { PriborLib = UpDateBase->PathPriborLib(); });
    read([this] { PriborLibX = UpDateBase->PathPriborLibX(); });
    read([this] { TrubLib = UpDateBase->PathTrubLib(); });
    const auto key = OpenSettings();
    if (!key) return;
    for (const auto& [name, box] :
         {std::pair{u"ChckProxi", chckProxiCheck}, {u"AutifProxi", chckAutifProxiCheck}})
        read([&] {
            if (key->ValueExists(name)) box->setChecked(key->ReadInteger(name) != 0);
        });
    for (const auto& [name, box] : {std::pair{u"NameUserProxi", edtNameUserProxi},
                                    {u"PassProxi", edtPassProxi},
                                    {u"AdressProxi", edtAdressProxi},
                                    {u"PortProxi", edtPortProxi}})
        read([&] {
            if (key->ValueExists(name)) box->setText(QString::fromStdU16String(key->ReadString(name)));
        });
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (wbpdt1->Running()) {
        // The run ends first; its handler then closes the window.
        fCloseAfterRun = true;
        wbpdt1->Cancel();
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TForm1::FormClose() {
    UpDateBase.reset();
    fDropDown->hide();
    const auto key = OpenSettings();
    if (!key) return;
    try {
        key->WriteInteger(u"ChckProxi", chckProxiCheck->isChecked() ? 1 : 0);
        key->WriteInteger(u"AutifProxi", chckAutifProxiCheck->isChecked() ? 1 : 0);
        for (const auto& [name, box] : {std::pair{u"NameUserProxi", edtNameUserProxi},
                                        {u"PassProxi", edtPassProxi},
                                        {u"AdressProxi", edtAdressProxi},
                                        {u"PortProxi", edtPortProxi}}) {
            if (box->text().isEmpty())
                key->DeleteValue(name);
            else
                key->WriteString(name, box->text().toStdU16String());
        }
    } catch (const platform::RegistryError&) {
        // Settings that cannot be stored are given up without a word, as when the key does not open.
    }
}

void TForm1::btn1Click() {
    close();
}

void TForm1::FullDropDownItem1Click() {
    fDropDown->setFixedWidth(FullDropDownItem1->width());
    fDropDown->resize(FullDropDownItem1->width(), 240);
    fDropDown->move(FullDropDownItem1->mapToGlobal(QPoint(0, FullDropDownItem1->height())));
    fDropDown->show();
    fDropDownPages->currentWidget()->setFocus();
}

void TForm1::lrgbtndtmPriborItemButtonClick() {
    if (wbpdt1->Running()) return;
    const QString folder = etrPathPriborLib->SelectedFolder();
    if (folder.isEmpty()) {
        // Without a target folder the run would have nowhere to go.
        Report(QStringLiteral("Выберите папку для баз: «Параметры», «Путь к базам»."));
        fDropDownPages->setCurrentWidget(pllPath);
        FullDropDownItem1Click();
        return;
    }
    // Two runs into one folder would keep each other's new files as previous copies.
    const TFolderLock lock(folder);
    if (!lock.Held()) {
        Log(R + QStringLiteral("Обновление не начато: ") + lock.Error().toHtmlEscaped() +
            QStringLiteral("</FONT>"));
        return;
    }
    btn1->hide();
    prgrstmPriborLib->SetShowValue(true);
    wbpdt1->SetUserID(QString());
    wbpdt1->SetPassword(QString());
    wbpdt1->SetProxy(QString());
    wbpdt1->SetPort(21);
    if (chckProxiCheck->isChecked()) {
        wbpdt1->SetProxy(edtAdressProxi->text());
        bool ok = false;
        const int port = edtPortProxi->text().toInt(&ok, 10);
        wbpdt1->SetPort(ok ? port : 21);
        if (chckAutifProxiCheck->isChecked()) {
            wbpdt1->SetUserID(edtNameUserProxi->text());
            wbpdt1->SetPassword(edtPassProxi->text());
        }
    }
    fPathUserDoc = ToAnsi(folder);
    if (constexpr char separator = static_cast<char>(std::filesystem::path::preferred_separator);
        !fPathUserDoc.ends_with(separator))
        fPathUserDoc += separator;

    lrgbtndtmPriborButton->setEnabled(false);
    wbpdt1->DoUpdate();
    // The older copies the run retired go for good.
    for (const TKept& kept : fKept)
        if (!kept.aside.isEmpty()) QFile::remove(kept.aside);
    fKept.clear();
    fPlaced.clear();
    lrgbtndtmPriborButton->setEnabled(true);
    if (fCloseAfterRun) close();
}

void TForm1::wbpdt1GetFileList(QStringList&) {
    for (TWebUpdateFile& entry : wbpdt1->FileList())
        entry.targetdir = FromAnsi(fPathUserDoc);
}

// Every text from the server or the file system is escaped where it joins the log's markup.
void TForm1::wbpdt1BeforeFileDownload(int FileIdx, const QString& FileDescription, QString&) {
    TWebUpdateFile& entry = wbpdt1->FileList().at(static_cast<std::size_t>(FileIdx - 1));
    const QString F = FromAnsi(fPathUserDoc);
    prgrstmPriborLib->SetMaximum(0);
    prgrstmPriborLib->SetPosition(0);
    Log(QString());
    Log(QStringLiteral("----------") + FileDescription.toHtmlEscaped() + QStringLiteral("----------"));
    // A cabinet takes no place in the folder; its files keep their copies as they are unpacked.
    if (!entry.IsCab()) entry.localversion = KeepPrevious(FileIdx, entry.localversion);
    const QString& N = entry.localversion;
    fPanel0->setText(VisibleText(N));
    fPanel1->setText(F);
    Log(QStringLiteral("Загружен новый <B>") + R + N.toHtmlEscaped() +
        QStringLiteral("</FONT></B> в папку <B>") + F.toHtmlEscaped() + QStringLiteral("</B>"));
}

void TForm1::wbpdt1BeforeCabFileMove(int FileIdx, QString& FileName) {
    FileName = KeepPrevious(FileIdx, FileName);
}

QString TForm1::KeepPrevious(int FileIdx, const QString& N) {
    const QString F = FromAnsi(fPathUserDoc);
    const QString name = Spelling(N);
    const QString f = F.toHtmlEscaped();
    const QString n = name.toHtmlEscaped();
    RetireOld(FileIdx, name, F + name + QStringLiteral("_old"), F + name,
              QStringLiteral("Удалён файл <B>") + f + n + QStringLiteral("_old</B>"));
    if (N.toLower().contains(u"pribor")) {
        RetireOld(FileIdx, name, F + QStringLiteral("pribor.lib_old"), F + QStringLiteral("pribor.lib"),
                  QStringLiteral("Удалён файл ") + f + QStringLiteral(" <B>pribor.lib_old</B>"));
        if (!KeepCopy(FileIdx, name, F + QStringLiteral("pribor.lib"), F + QStringLiteral("pribor.lib_old"),
                      QStringLiteral("Имеющийся файл <B>") + f +
                          QStringLiteral("pribor.lib переименован в ") + f +
                          QStringLiteral("pribor.lib_old</B>"),
                      QStringLiteral("Невозможно переименовать имеющийся файл pribor.lib"),
                      QStringLiteral("Невозможно переименовать имеющийся файл <B>pribor.lib</B>")))
            return name;
        Log(QString());
    }
    KeepCopy(FileIdx, name, F + name, F + name + QStringLiteral("_old"),
             QStringLiteral("Имеющийся файл <B>") + f + n + QStringLiteral(" переименован в ") + f + n +
                 QStringLiteral("_old</B>"),
             QStringLiteral("Невозможно переименовать имеющийся файл ") + F + name,
             QStringLiteral("Невозможно переименовать имеющийся файл <B>") + f + n + QStringLiteral("</B>"));
    return name;
}

// A file of this run, one it installs or a previous copy it made, is neither retired nor kept
// again: the copies stay those of the files as they were before the run.
QString TForm1::ToKeep(const QString& file) const {
    const platform::NamedFile found = platform::FindFile(Native(file));
    const QString existing = FromNative(found.name);
    return !found.exists || OfThisRun(existing) ? QString() : existing;
}

// An older copy is the user's only copy of its version until a newer one takes its name.
void TForm1::RetireOld(int FileIdx, const QString& arrival, const QString& copy, const QString& file,
                       const QString& done) {
    const QString existing = ToKeep(copy);
    if (existing.isEmpty() || ToKeep(file).isEmpty()) return;
    Kept(FileIdx, arrival, existing).older = true;
    Log(done);
}

bool TForm1::KeepCopy(int FileIdx, const QString& arrival, const QString& file, const QString& to,
                      const QString& done, const QString& report, const QString& failed) {
    const QString existing = ToKeep(file);
    if (existing.isEmpty()) return true;
    // A copy's name taken under another spelling counts as taken; only an older copy the entry
    // retires may hold it.
    const QString copy = FromNative(platform::FindFile(Native(to)).name);
    const auto retired = std::find_if(fKept.cbegin(), fKept.cend(), [&](const TKept& kept) {
        return kept.entry == FileIdx && kept.copy == copy && kept.older;
    });
    std::error_code error = CopyNameTaken(copy, retired != fKept.cend());
    // The copy is of the file a symbolic link leads to, the one the new file replaces: a second
    // name of the link itself would lead to the new file.
    const platform::NamedFile found = platform::FindFile(Native(existing));
    if (!error) error = found.error;
    const std::filesystem::path replaced = error ? std::filesystem::path() : found.file;
    if (error) {
        Report(report);
        Log(failed);
        RefuseCopy(copy, error);
        return false;
    }
    TKept& entry = Kept(FileIdx, arrival, copy);
    entry.shown = existing;
    entry.file = FromNative(replaced);
    entry.id = Identity(existing);
    // The rename replaces a name: a second name of the same file stays in place with it.
    entry.replaced = platform::FindFile(Native(FromAnsi(fPathUserDoc) + arrival)).file == replaced;
    Log(done);
    return true;
}

void TForm1::RefuseCopy(const QString& copy, const std::error_code& error) {
    wbpdt1->Refuse(QStringLiteral("прежняя копия %1 не сохранена: %2").arg(copy, ErrorText(error)));
}

TForm1::TKept& TForm1::Kept(int FileIdx, const QString& arrival, const QString& copy) {
    const auto found = std::find_if(fKept.begin(), fKept.end(), [&](const TKept& kept) {
        return kept.entry == FileIdx && kept.copy == copy;
    });
    if (found != fKept.end()) return *found;
    TKept& kept = fKept.emplace_back();
    kept.entry = FileIdx;
    kept.arrival = arrival;
    kept.copy = copy;
    return kept;
}

// The name under which the file N arrives: that of the current file, names that differ only in case
// being one file, or for a catalog new to the folder the name the registry is given for it.
QString TForm1::Spelling(const QString& N) const {
    if (const platform::NamedFile found = platform::FindFile(Native(FromAnsi(fPathUserDoc) + N));
        found.exists)
        return FromNative(found.name.filename());
    for (const QString& name : kCatalogNames)
        if (name.compare(N, Qt::CaseInsensitive) == 0) return name;
    return N;
}

bool TForm1::OfThisRun(const QString& file) const {
    const auto id = Identity(file);
    return id && (std::any_of(fPlaced.cbegin(), fPlaced.cend(),
                              [&](const TPlaced& placed) { return placed.id == *id; }) ||
                  std::any_of(fKept.cbegin(), fKept.cend(),
                              [&](const TKept& kept) { return kept.id == id || Identity(kept.copy) == id; }));
}

// The file replaced is to be kept under its "_old" name, which must still be free for it.
void TForm1::wbpdt1BeforeFilePlace(int FileIdx, const QString& FileName, QString& Copy) {
    const QString name = QFileInfo(FileName).fileName();
    for (const TKept& kept : fKept) {
        if (kept.entry != FileIdx || kept.arrival != name || !kept.replaced) continue;
        if (const std::error_code error = CopyNameTaken(kept.copy, kept.older)) {
            RefuseCopy(kept.copy, error);
            return;
        }
        Copy = kept.copy;
    }
}

// The file arrived as it is in place: nothing of the entry's steps is done for it.
void TForm1::wbpdt1FileUnchanged(int FileIdx, const QString& FileName) {
    const QString name = QFileInfo(FileName).fileName();
    std::erase_if(fKept, [&](const TKept& kept) { return kept.entry == FileIdx && kept.arrival == name; });
    Log(QStringLiteral("Файл <B>") + FileName.toHtmlEscaped() +
        QStringLiteral("</B> не изменился: он не заменён, прежние копии оставлены как были"));
}

// The file has replaced its name: the older copies its entry retires go aside, and the files it
// replaces, or copies of those that stay, take their "_old" names. Where that fails, the entry
// fails and puts all back; a file of a cabinet has its line in the log.
void TForm1::wbpdt1FilePlaced(int FileIdx, const QString& FileName) {
    if (const auto id = Identity(FileName)) fPlaced.push_back({FileIdx, FileName, *id});
    const QString name = QFileInfo(FileName).fileName();
    for (TKept& kept : fKept)
        if (kept.entry == FileIdx && kept.arrival == name)
            if (const std::error_code error = Commit(kept)) {
                RefuseCopy(kept.copy, error);
                return;
            }
    if (wbpdt1->FileList().at(static_cast<std::size_t>(FileIdx - 1)).IsCab())
        Log(QStringLiteral("Из архива установлен <B>") + R + name.toHtmlEscaped() +
            QStringLiteral("</FONT></B>"));
}

// The older copy keeps a second, hidden name until the run ends, so that the copy may replace it
// in one step and still be undone. A file that stays in place is kept as a copy of its own: a
// program that writes it in place must not change its previous copy too.
std::error_code TForm1::Commit(TKept& kept) {
    std::error_code error;
    if (kept.older) {
        kept.aside = TWebUpdate::HiddenName(FromAnsi(fPathUserDoc));
        if ((error = platform::KeepSecondName(Native(kept.copy), Native(kept.aside), fLinkStep))) {
            kept.aside.clear();
            return error;
        }
    }
    if (kept.replaced) {
        // Nothing is kept where the file had gone before the new one came.
        if (const QString held = TWebUpdate::KeptName(kept.copy); Taken(held))
            error = platform::MoveFileTo(Native(held), Native(kept.copy), platform::IfTargetExists::Replace);
    } else if (!kept.file.isEmpty()) {
        const QString staged = TWebUpdate::HiddenName(FromAnsi(fPathUserDoc));
        error = platform::KeepSecondName(Native(kept.file), Native(staged), NoLink);
        if (!error && (error = platform::MoveFileTo(Native(staged), Native(kept.copy),
                                                    platform::IfTargetExists::Replace)))
            QFile::remove(staged);
    }
    kept.committed = !error;
    return error;
}

// The failure reaches the log, and the entry's steps are undone, each with its line: the file this
// run moved into place gets its previous copy back, and a file the run did not replace (saved
// meanwhile by another program) is left as it is; the older copies come back.
void TForm1::wbpdt1FileFailed(int FileIdx, const QString& FileName, const QString& Reason) {
    Log(R + QStringLiteral("Файл <B>") + FileName.toHtmlEscaped() + QStringLiteral("</B> не загружен: ") +
        Reason.toHtmlEscaped() + QStringLiteral("</FONT>"));
    PutBack(FileIdx);
}

void TForm1::PutBack(int FileIdx) {
    // A step that fails says where the bytes it was to put back are.
    const auto failed = [&](const QString& file, const std::error_code& error, const QString& where,
                            const QString& what = QStringLiteral("восстановлен")) {
        Log(R + QStringLiteral("Файл <B>") + file.toHtmlEscaped() + QStringLiteral("</B> не ") + what +
            QStringLiteral(": ") + ErrorText(error).toHtmlEscaped() +
            (where.isEmpty() ? QString()
                             : QStringLiteral(", прежнее содержимое сохранено в <B>") +
                                   where.toHtmlEscaped() + QStringLiteral("</B>")) +
            QStringLiteral("</FONT>"));
    };
    for (auto it = fKept.rbegin(); it != fKept.rend(); ++it) {
        TKept& kept = *it;
        if (kept.entry != FileIdx) continue;
        if (!kept.file.isEmpty()) {
            const QString copy = kept.committed ? kept.copy : TWebUpdate::KeptName(kept.copy);
            const auto now = Identity(kept.file);
            if (now && std::any_of(fPlaced.cbegin(), fPlaced.cend(), [&](const TPlaced& placed) {
                    return placed.entry == FileIdx && placed.id == *now;
                })) {
                // Where this fails, the file stays replaced and its previous copy keeps the "_old" name
                // (or one the next run gives it), so the older copy goes as it would have.
                if (const std::error_code error = platform::MoveFileTo(Native(copy), Native(kept.file),
                                                                       platform::IfTargetExists::Replace)) {
                    failed(kept.shown, error, copy);
                    continue;
                }
                Log(R + QStringLiteral("Файл не загружен, восстановлен прежний <B>") +
                    kept.shown.toHtmlEscaped() + QStringLiteral("</B></FONT>"));
            } else if (!kept.committed || now == kept.id) {
                std::error_code error;
                if (kept.committed && !kept.replaced) std::filesystem::remove(Native(kept.copy), error);
                if (error)
                    failed(kept.copy, error, QString(), QStringLiteral("удалён"));
                else
                    Log(QStringLiteral("Отменено переименование файла <B>") + kept.shown.toHtmlEscaped() +
                        QStringLiteral("</B>"));
            } else {
                // Saved by another program since the run replaced it: the copy stays its previous one,
                // and the older copy goes when the run ends.
                continue;
            }
        }
        if (!kept.older) continue;
        std::error_code error;
        QString where = kept.aside;
        if (kept.committed) {
            error = platform::MoveFileTo(Native(kept.aside), Native(kept.copy),
                                         platform::IfTargetExists::Replace);
            // Not left under a name that a later run removes: under one it puts back.
            if (const QString held = TWebUpdate::KeptName(kept.copy);
                error &&
                !platform::MoveFileTo(Native(kept.aside), Native(held), platform::IfTargetExists::Fail))
                where = held;
        } else if (!kept.aside.isEmpty()) {
            QFile::remove(kept.aside); // a second name of the copy, which kept its name
        }
        kept.aside.clear();
        if (error)
            failed(kept.copy, error, where);
        else
            Log(QStringLiteral("Отменено удаление файла <B>") + kept.copy.toHtmlEscaped() +
                QStringLiteral("</B>"));
    }
    // A file new to the folder that is still the one placed goes again; one that replaced a file and
    // could not be put back stays.
    const auto replacing = [&](const TPlaced& placed) {
        return std::any_of(fKept.cbegin(), fKept.cend(), [&](const TKept& kept) {
            return kept.entry == FileIdx && Identity(kept.file) == placed.id;
        });
    };
    for (const TPlaced& placed : fPlaced)
        if (placed.entry == FileIdx && Identity(placed.file) == placed.id && !replacing(placed)) {
            if (std::error_code error; !std::filesystem::remove(Native(placed.file), error))
                failed(placed.file, error, QString(), QStringLiteral("удалён"));
            else
                Log(QStringLiteral("Отменена установка файла <B>") + placed.file.toHtmlEscaped() +
                    QStringLiteral("</B>"));
        }
    std::erase_if(fKept, [&](const TKept& kept) { return kept.entry == FileIdx && kept.aside.isEmpty(); });
    std::erase_if(fPlaced, [&](const TPlaced& placed) { return placed.entry == FileIdx; });
}

// The server chose where later runs go: the user sees where.
void TForm1::wbpdt1NewURL(const QString& URL) {
    Log(QStringLiteral("Новый адрес файла обновления: <B>") + URL.toHtmlEscaped() + QStringLiteral("</B>"));
}

void TForm1::wbpdt1FileProgress(const QString&, qint64 Pos, qint64 Size) {
    prgrstmPriborLib->SetMaximum(Size);
    prgrstmPriborLib->SetPosition(Pos);
    prgrstmPriborLib->SetValueFormat(QStringLiteral("Загружено %d b"));
}

void TForm1::wbpdt1Status(const QString& StatusStr, int, int) {
    if (StatusStr.contains(u"System ") || StatusStr.contains(u"http ст")) Log(StatusStr.toHtmlEscaped());
    fPanel1->setText(VisibleText(StatusStr));
}

void TForm1::wbpdt1Success() {
    prgrstmPriborLib->SetShowValue(false);
    btn1->show();
    const std::string& F = fPathUserDoc;
    try {
        // Under the names the folder holds them by. A catalog the folder lacks keeps the location it
        // had: a value naming a missing file would hide the user's catalog from the library.
        const auto record = [&](const QString& name, void (TUpDateBase::*set)(const std::string&)) {
            if (const platform::NamedFile found = platform::FindFile(Native(FromAnsi(F) + name));
                found.exists)
                (UpDateBase.get()->*set)(F + platform::PathToAnsi(found.name.filename()));
        };
        record(kCatalogNames[0], &TUpDateBase::SetPathPriborLib);
        record(kCatalogNames[1], &TUpDateBase::SetPathPriborLibX);
        record(kCatalogNames[2], &TUpDateBase::SetPathTrubLib);
        lst2->AddLine(QStringLiteral("<B>Velta</B> настроен на работу с базой <B>приборов</B> - ") + R +
                          FromAnsi(UpDateBase->PathPriborLibX()).toHtmlEscaped() + QStringLiteral("</FONT>"),
                      false);
        lst2->AddLine(QStringLiteral("<B>Velta</B> настроен на работу с базой <B>труб</B> - ") + R +
                          FromAnsi(UpDateBase->PathTrubLib()).toHtmlEscaped() + QStringLiteral("</FONT>"),
                      false);
        Log(QStringLiteral("Готово....."));
        PriborLib = UpDateBase->PathPriborLib();
        TrubLib = UpDateBase->PathTrubLib();
    } catch (const platform::RegistryError& error) {
        Report(QString::fromStdString(error.what()));
    }
    SetDescription({FromAnsi(PriborLib) + QStringLiteral(" дата: ") + GetFileDateText(FromAnsi(PriborLib)),
                    FromAnsi(TrubLib) + QStringLiteral(" дата: ") + GetFileDateText(FromAnsi(TrubLib))});
}

// The local date and time of the last write, at the two-second steps of DOS times: the short date
// by the regional settings, a blank and the time, which is left out at exactly midnight.
QString TForm1::GetFileDateText(const QString& path) {
    const platform::NamedFile found = platform::FindFile(Native(path));
    if (path.isEmpty() || !found.exists) return QStringLiteral("-");
    const QFileInfo info(FromNative(found.file));
    const QDateTime written = info.lastModified();
    const QDate date = written.date();
    const QTime time(written.time().hour(), written.time().minute(), written.time().second() & ~1);
    QString text = QString::fromStdString(
        platform::DateToStr(platform::EncodeDate(date.year(), date.month(), date.day())));
    if (time != QTime(0, 0)) text += u' ' + time.toString(u"H:mm:ss");
    return text;
}

void TForm1::Log(const QString& line) {
    lst2->AddLine(line, true);
}

void TForm1::Report(const QString& text) {
    platform::CurrentDialogs().ShowMessage(VisibleText(text).toStdString());
}

void TForm1::SetDescription(const QStringList& lines) {
    fDescription = lines.join(kLineBreak);
    ShowDescription();
}

// Long paths are shortened in the middle to the item's width; the whole text is the tooltip.
void TForm1::ShowDescription() {
    const QStringList lines = fDescription.split(kLineBreak);
    const int width = lrgbtndtmPriborDescription->width();
    QStringList shown;
    for (const QString& line : lines)
        shown << lrgbtndtmPriborDescription->fontMetrics().elidedText(line, Qt::ElideMiddle, width);
    lrgbtndtmPriborDescription->setText(shown.join(u'\n'));
    lrgbtndtmPriborDescription->setToolTip(lines.join(u'\n'));
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lrgbtndtmPriborDescription && event->type() == QEvent::Resize) ShowDescription();
    return QWidget::eventFilter(watched, event);
}

} // namespace updater
