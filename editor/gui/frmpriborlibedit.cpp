// The device-catalog editor "База приборов": the supplier and type tree with its filter, filled by
// the loader, the menu commands, the status bar and, on the right, the panel of the selected type.
#include "editor/gui/frmpriborlibedit.h"
#include "editor/gui/qttext.h"

#include "editor/gui/binding.h"
#include "editor/gui/fadecover.h"
#include "editor/gui/frmedit.h"
#include "editor/gui/frmimport.h"
#include "editor/gui/loadpostlist.h"
#include "editor/gui/priborpanel.h"
#include "editor/gui/spinner.h"
#include "editor/gui/typing.h"
#include "editor/import.h"
#include "platform/ansipath.h"
#include "platform/cp1251.h"
#include "platform/dialogs.h"
#include "platform/files.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

// The resources of a static library register only when asked to, from the global namespace.
static void InitFrmPriborLibEditResources() {
    Q_INIT_RESOURCE(frmpriborlibedit);
}

namespace editor {

namespace {

// Tree items keep their tag in one of two roles, so the kind is told by the role that is set.
constexpr int PostavRole = Qt::UserRole + 1;
constexpr int PriborClassRole = Qt::UserRole + 2;

constexpr int kTreeWidth = 305;
constexpr QSize kClientSize(1089, 803);

void EnsureResources() {
    static const bool initialised = (InitFrmPriborLibEditResources(), true);
    (void)initialised;
}

std::string KopiyaPrefix() {
    return platform::Utf8ToCp1251("Копия ");
}

// Makes a type one of its own, as both file layouts need: sectional (number 1), or numbered as no
// other type is; its rows carry its number, by which the old layout joins them to it.
void NumberOwnType(catalog::TPriborLib& aLib, catalog::TPriborClass& aPriborClass, bool aSekcPribor) {
    aPriborClass.SetSekcPribor(aSekcPribor);
    if (!aSekcPribor) aPriborClass.SetTip(aLib.NewNumberTip());
    for (const auto& row : aPriborClass.Items())
        row->SetTip(aPriborClass.Tip());
}

// A copy of a type that comes back from either layout as a type of its own, sectional as its
// source, whose rows then hold the output of one section.
catalog::TPriborClass& CopyOwnType(catalog::TPriborLib& aLib, const catalog::TPriborClass& aSource) {
    catalog::TPriborClass& copy = *aLib.Copy(aSource);
    NumberOwnType(aLib, copy, aSource.SekcPribor());
    return copy;
}

// A Latin capital in lower case; every other character as it is.
template <class C> C LowerLatin(C c) {
    return c >= C('A') && c <= C('Z') ? C(c + ('a' - 'A')) : c;
}

// Latin letters compared without regard to case, every other character exactly.
bool SameLatinText(const QString& a, const QString& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype k = 0; k < a.size(); ++k)
        if (LowerLatin(a[k].unicode()) != LowerLatin(b[k].unicode())) return false;
    return true;
}

// The first item, in tree order (suppliers and types alike), whose text is aText.
QTreeWidgetItem* FindItem(QTreeWidget& aTree, const QString& aText) {
    for (QTreeWidgetItemIterator it(&aTree); *it; ++it)
        if (SameLatinText((*it)->text(0), aText)) return *it;
    return nullptr;
}

// The catalog's path: whole where there is room, else without its middle, so that it never pushes
// the texts beside it out of sight; the whole path is its tooltip.
class TPathLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* aEvent) override {
        QFrame::paintEvent(aEvent);
        QPainter painter(this);
        const QRect area = contentsRect();
        style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(),
                              fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()),
                              foregroundRole());
    }
};

template <class T> T* Tag(const QTreeWidgetItem* aItem, int aRole) {
    return aItem ? reinterpret_cast<T*>(aItem->data(0, aRole).value<quintptr>()) : nullptr;
}

// A chosen file name with aExt appended unless its extension, Latin letters in lower case, is aExt.
std::string WithExtension(std::string aName, std::string_view aExt) {
    std::string ext = platform::PathToAnsi(platform::AnsiToPath(aName).extension());
    std::transform(ext.begin(), ext.end(), ext.begin(), LowerLatin<char>);
    if (ext != aExt) aName += aExt;
    return aName;
}

// Says what an import took and skipped, then that its mask could not be kept.
void ReportImport(const TImportResult& aResult) {
    if (const std::optional<TImportCounts>& counts = aResult.imported)
        platform::CurrentDialogs().ShowMessage("Импортировано ТИПов: " + std::to_string(counts->types) +
                                               ", размеров: " + std::to_string(counts->sizes) +
                                               ". Пропущено строк: " + std::to_string(counts->skipped) + ".");
    if (!aResult.maskError.empty())
        platform::CurrentDialogs().ShowWarning("Маска импорта не сохранена.\n" + aResult.maskError);
}

} // namespace

QPixmap HidroGrupPixmap(int aGrup) {
    EnsureResources();
    static const char* const names[] = {"radiator", "line", "zmeev", "2flows", "mnogohod"};
    const char* name = aGrup >= 0 && aGrup < 5 ? names[aGrup] : names[0];
    return QPixmap(QStringLiteral(":/frmpriborlibedit/%1.png").arg(QLatin1String(name)));
}

TfrmPriborLibEdit::TfrmPriborLibEdit(QWidget* aOwner) : QDialog(aOwner) {
    EnsureResources();
    setWindowTitle(QStringLiteral("База приборов"));
    QFile style(QStringLiteral(":/frmpriborlibedit/frmpriborlibedit.qss"));
    if (style.open(QIODevice::ReadOnly)) setStyleSheet(QString::fromUtf8(style.readAll()));

    fBmpRadiator = QIcon(HidroGrupPixmap(0));
    fBmpLine = QIcon(HidroGrupPixmap(1));
    fBmpZmeev = QIcon(HidroGrupPixmap(2));
    fBmp2Flows = QIcon(HidroGrupPixmap(3));
    fBmpMnogoHod = QIcon(HidroGrupPixmap(4));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(NewMenuBar());
    Splitter1 = Named(new QSplitter(Qt::Horizontal, this), "Splitter1");
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(NewTreePanel());
    // The panel follows the tree from its creation on, so the tree comes first.
    Panel1 = Named(new TPriborPanel(*this, Splitter1), "Panel1");
    Splitter1->addWidget(Panel1);
    Splitter1->setStretchFactor(1, 1);
    layout->addWidget(Splitter1, 1);
    layout->addWidget(NewStatusBar());
    NewFades();

    // The designed client area, as far as the screen allows.
    QSize size = kClientSize;
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
    resize(size);
    Splitter1->setSizes({kTreeWidth, size.width() - kTreeWidth});
}

TfrmPriborLibEdit::~TfrmPriborLibEdit() {
    if (LPostList) LPostList->Abandon();
    // Hidden while still whole: an open cell editor commits as the focus leaves it, and its commit
    // reaches this window.
    hide();
}

void TfrmPriborLibEdit::SetPriborLib(catalog::TPriborLib* aPriborLib) {
    FPriborLib = aPriborLib;
}

void TfrmPriborLibEdit::SetPaths(catalog::TPaths* aPaths) {
    FPaths = aPaths;
    ShowPribLib();
}

catalog::TPriborLib::TPostav* TfrmPriborLibEdit::ItemPostav(const QTreeWidgetItem* aItem) {
    return Tag<catalog::TPriborLib::TPostav>(aItem, PostavRole);
}

catalog::TPriborClass* TfrmPriborLibEdit::ItemPriborClass(const QTreeWidgetItem* aItem) {
    return Tag<catalog::TPriborClass>(aItem, PriborClassRole);
}

QMenuBar* TfrmPriborLibEdit::NewMenuBar() {
    MenuBar1 = Named(new QMenuBar(this), "MenuBar1");
    const auto menu = [this](const char* aText) { return MenuBar1->addMenu(QString::fromUtf8(aText)); };

    QMenu* file = menu("Файл");
    AddCommand(file, "Сохранить", "mniSave", &TfrmPriborLibEdit::mniSaveClick);
    AddCommand(file, "Сохранить в формате прошлых версий", "mniSaveAsOld",
               &TfrmPriborLibEdit::mniSaveAsOldClick);
    AddCommand(file, "Открыть", "mniOpen", &TfrmPriborLibEdit::mniOpenClick);
    AddCommand(file, "Импорт", "mniImport", &TfrmPriborLibEdit::mniImportClick);
    QMenu* add = menu("Добавить");
    AddCommand(add, "ТИП - Прибор", "mniAddTipPrib", &TfrmPriborLibEdit::mniAddTipPribClick);
    AddCommand(add, "ТИП - Секционный прибор", "mniAddSekcTipPrib",
               &TfrmPriborLibEdit::mniAddSekcTipPribClick);
    AddCommand(add, "Редактор", "mniEdit", &TfrmPriborLibEdit::mniEditClick);
    QMenu* copy = menu("Копировать");
    AddCommand(copy, "Поставщика ТИПа приборов", "mniCopyPostTipPrib",
               &TfrmPriborLibEdit::mniCopyPostTipPribClick);
    AddCommand(copy, "ТИП Прибора", "mniCopyTipPrib", &TfrmPriborLibEdit::mniCopyTipPribClick);
    QMenu* view = menu("Вид");
    AddCommand(view, "Обновить", "mniUpdate", &TfrmPriborLibEdit::mniUpdateClick);
    mniVisibleChecked = AddCommand(view, "Множественный выбор", "mniVisibleChecked",
                                   &TfrmPriborLibEdit::mniVisibleCheckedClick);
    mniVisibleChecked->setCheckable(true);
    QMenu* del = menu("Удалить");
    AddCommand(del, "Удалить ТИП прибора", "mniDelTip", &TfrmPriborLibEdit::mniDelTipClick);
    AddCommand(del, "Удалить по условию", "mniDelUsl", &TfrmPriborLibEdit::mniDelUslClick);
    AddCommand(nullptr, "Закрыть", "mniClose", &TfrmPriborLibEdit::mniCloseClick);
    return MenuBar1;
}

QAction* TfrmPriborLibEdit::AddCommand(QMenu* aMenu, const char* aText, const char* aName,
                                       void (TfrmPriborLibEdit::*aCommand)()) {
    auto* action = Named(new QAction(QString::fromUtf8(aText), this), aName);
    if (aMenu)
        aMenu->addAction(action);
    else
        MenuBar1->addAction(action);
    connect(action, &QAction::triggered, this,
            [this, aCommand] { RunCommand(*this, [&] { (this->*aCommand)(); }); });
    return action;
}

QWidget* TfrmPriborLibEdit::NewTreePanel() {
    pnlTree = Named(new QWidget(this), "pnlTree");
    auto* column = new QVBoxLayout(pnlTree);
    column->setContentsMargins(4, 4, 2, 4);
    column->setSpacing(4);

    auto* Panel2 = Named(new QWidget(pnlTree), "Panel2");
    Panel2->setFixedHeight(24);
    auto* row = new QHBoxLayout(Panel2);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    cedtFiltr = Named(new QLineEdit(Panel2), "cedtFiltr");
    cedtFiltr->setClearButtonEnabled(true);
    // The filter is compared with catalog texts.
    cedtFiltr->setValidator(new TCatalogTextValidator(cedtFiltr));
    cedtFiltr->setPlaceholderText(QStringLiteral("Фильтр"));
    cedtFiltr->setAccessibleName(cedtFiltr->placeholderText());
    cedtFiltr->installEventFilter(this);
    btnFiltr = Named(new QToolButton(Panel2), "btnFiltr");
    btnFiltr->setIcon(QIcon(QStringLiteral(":/frmpriborlibedit/filtr.png")));
    btnFiltr->setIconSize(QSize(20, 20));
    btnFiltr->setFixedSize(24, 24);
    btnFiltr->setFocusPolicy(Qt::StrongFocus);
    btnFiltr->setToolTip(QStringLiteral("Применить фильтр"));
    btnFiltr->setAccessibleName(btnFiltr->toolTip());
    connect(btnFiltr, &QToolButton::clicked, this,
            [this] { RunCommand(*this, [this] { btnFiltrClick(); }); });
    row->addWidget(cedtFiltr, 1);
    row->addWidget(btnFiltr);
    column->addWidget(Panel2);

    // The spinner lies over the middle of the tree, in the same cell.
    auto* treeCell = new QGridLayout;
    tvPribopLib = Named(new QTreeWidget(pnlTree), "tvPribopLib");
    tvPribopLib->setHeaderHidden(true);
    tvPribopLib->setColumnCount(1);
    tvPribopLib->setUniformRowHeights(true);
    tvPribopLib->setIconSize(QSize(20, 20));
    tvPribopLib->setSelectionMode(QAbstractItemView::SingleSelection);
    // Long names get a scroll bar instead of being cut; the width is measured on a bounded
    // number of rows, so large trees stay fast.
    tvPribopLib->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tvPribopLib->header()->setStretchLastSection(false);
    tvPribopLib->installEventFilter(this);
    tvPribopLib->viewport()->installEventFilter(this);
    ani1 = Named(new TSpinner(pnlTree), "ani1");
    ani1->hide();
    treeCell->addWidget(tvPribopLib, 0, 0);
    treeCell->addWidget(ani1, 0, 0, Qt::AlignCenter);
    column->addLayout(treeCell, 1);
    return pnlTree;
}

QStatusBar* TfrmPriborLibEdit::NewStatusBar() {
    StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    // The counts and the selection take the width of their texts, however large the catalog; the
    // counts line up with the tree as long as they fit under it.
    txtStatus = Named(new QLabel(StatusBar1), "txtStatus");
    txtStatus->setMinimumWidth(kTreeWidth);
    txtStatus2 = Named(new TPathLabel(StatusBar1), "txtStatus2");
    // A long path loses its middle rather than widening the window.
    txtStatus2->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pbImp = Named(new QProgressBar(StatusBar1), "pbImp");
    pbImp->setTextVisible(false);
    pbImp->setFixedSize(kTreeWidth, pbImp->sizeHint().height());
    // Of fixed size, the label changes its text at every supplier without laying out the window.
    txtLoad = Named(new QLabel(pbImp), "txtLoad");
    txtLoad->setAlignment(Qt::AlignCenter);
    txtLoad->setFixedSize(pbImp->size());
    pbImp->hide();
    txtStatus3 = Named(new QLabel(StatusBar1), "txtStatus3");
    txtStatus3->setMinimumWidth(70);
    StatusBar1->addWidget(txtStatus);
    StatusBar1->addWidget(txtStatus2, 1);
    StatusBar1->addPermanentWidget(pbImp);
    StatusBar1->addPermanentWidget(txtStatus3);
    return StatusBar1;
}

void TfrmPriborLibEdit::NewFades() {
    auto* opacity = Named(new TFadeCover(Panel1), "Panel1Cover");
    aniOpacity = Named(new QPropertyAnimation(opacity, "opacity", this), "aniOpacity");
    aniOpacity->setStartValue(0.0);
    aniOpacity->setEndValue(1.0);
    aniOpacity->setDuration(500);
    aniOpacity->setEasingCurve(QEasingCurve::InOutQuad);
    aniOpacity2 = Named(new QPropertyAnimation(opacity, "opacity", this), "aniOpacity2");
    aniOpacity2->setStartValue(1.0);
    aniOpacity2->setEndValue(0.0);
    aniOpacity2->setDuration(500);
}

void TfrmPriborLibEdit::FadeIn() {
    if (fFadeIn) return;
    fFadeIn = true;
    fFadeOut = false;
    aniOpacity2->stop();
    aniOpacity->start();
}

void TfrmPriborLibEdit::FadeOut() {
    if (fFadeOut) return;
    fFadeOut = true;
    fFadeIn = false;
    aniOpacity->stop();
    aniOpacity2->start();
}

void TfrmPriborLibEdit::showEvent(QShowEvent* aEvent) {
    QDialog::showEvent(aEvent);
    if (fShown) return;
    fShown = true;
    Panel1->CreateBindings();
    LoadTree();
    tvPribopLib->setFocus();
}

void TfrmPriborLibEdit::reject() {
    if (!TakeTyping(*this)) return;
    if (IsLoading()) {
        fClosePending = true;
        return;
    }
    // Size editors close with the window, so none applies to a catalog the window has left.
    DetachEditors([](const catalog::TPriborClass*) { return true; });
    QDialog::reject();
}

bool TfrmPriborLibEdit::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aWatched == cedtFiltr &&
        (aEvent->type() == QEvent::KeyPress || aEvent->type() == QEvent::KeyRelease)) {
        const auto* key = static_cast<QKeyEvent*>(aEvent);
        const bool ownKey =
            key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape;
        if (aEvent->type() == QEvent::KeyRelease && !key->isAutoRepeat())
            RunCommand(*this, [this, key] { cedtFiltrKeyUp(key->key()); });
        // Enter and Escape belong to the filter: the dialog neither closes nor presses a button.
        return ownKey;
    }
    // A click or a key may select another type: what is typed goes to the type shown before.
    const bool treeClick =
        aWatched == tvPribopLib->viewport() &&
        (aEvent->type() == QEvent::MouseButtonPress || aEvent->type() == QEvent::MouseButtonDblClick);
    if (treeClick || (aWatched == tvPribopLib && aEvent->type() == QEvent::KeyPress))
        return !TakeTyping(*this);
    return QDialog::eventFilter(aWatched, aEvent);
}

void TfrmPriborLibEdit::LoadTree(std::function<void()> aAfterLoad) {
    if (IsLoading()) return;
    Panel1->ResetForReload();
    FadeOut();
    LPostList = new TLoadPostList(FPriborLib, this);
    fAfterLoad = std::move(aAfterLoad);
    LPostList->LoadStarted();
    LPostList->start(QThread::TimeCriticalPriority);
}

void TfrmPriborLibEdit::LoadFinished() {
    LPostList = nullptr;
    if (auto action = std::exchange(fAfterLoad, nullptr)) action();
    if (std::exchange(fClosePending, false))
        close();
    else if (std::exchange(fRefreshPending, false))
        RefreshAll();
}

void TfrmPriborLibEdit::RefreshAll() {
    if (IsLoading()) {
        fRefreshPending = true;
        return;
    }
    FPriborLib->Update();
    LoadTree([this] { tvPribopLib->expandAll(); });
}

void TfrmPriborLibEdit::ShowSizeRows() {
    Panel1->ShowSizeRows(ItemPriborClass(tvPribopLib->currentItem()));
    ShowCounts();
}

void TfrmPriborLibEdit::ShowCounts() {
    const catalog::TPriborLib::TPostavList& groups = FPriborLib->PriborPostavList();
    std::size_t types = 0;
    std::size_t rows = 0;
    for (const auto& group : groups) {
        types += group->Items.size();
        for (const catalog::TPriborClass* pribor : group->Items)
            rows += pribor->Items().size();
    }
    ShowCounts(groups.size(), types, rows);
}

void TfrmPriborLibEdit::ShowCounts(std::size_t aGroups, std::size_t aTypes, std::size_t aRows) {
    txtStatus->setText(
        QStringLiteral("Групп - %1 Типов - %2 Приборов - %3").arg(aGroups).arg(aTypes).arg(aRows));
}

const QIcon& TfrmPriborLibEdit::HidroGrupIcon(int aGrup) const {
    switch (aGrup) {
    case 1:
        return fBmpLine;
    case 2:
        return fBmpZmeev;
    case 3:
        return fBmp2Flows;
    case 4:
        return fBmpMnogoHod;
    default:
        return fBmpRadiator;
    }
}

void TfrmPriborLibEdit::ApplyTypeItemStyle(QTreeWidgetItem* aItem) const {
    const catalog::TPriborClass* pribor = ItemPriborClass(aItem);
    if (!pribor) return;
    aItem->setIcon(0, HidroGrupIcon(pribor->Grup()));
    aItem->setText(0, FromCp1251(pribor->NameP()));
}

std::unique_ptr<QTreeWidgetItem>
TfrmPriborLibEdit::NewPostavItem(catalog::TPriborLib::TPostav& aPostav) const {
    auto item = std::make_unique<QTreeWidgetItem>();
    item->setText(0, FromCp1251(aPostav.Name));
    item->setData(0, PostavRole, QVariant::fromValue(reinterpret_cast<quintptr>(&aPostav)));
    if (mniVisibleChecked->isChecked()) {
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    } else {
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    return item;
}

std::unique_ptr<QTreeWidgetItem>
TfrmPriborLibEdit::NewPriborClassItem(catalog::TPriborClass& aPriborClass) const {
    auto item = std::make_unique<QTreeWidgetItem>();
    item->setData(0, PriborClassRole, QVariant::fromValue(reinterpret_cast<quintptr>(&aPriborClass)));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    ApplyTypeItemStyle(item.get());
    return item;
}

void TfrmPriborLibEdit::ShowPribLib() {
    const QString path =
        QString::fromStdU16String(platform::AnsiToUtf16(FPaths ? FPaths->PribLib() : std::string()));
    txtStatus2->setText(path);
    txtStatus2->setToolTip(path);
}

std::filesystem::path TfrmPriborLibEdit::PribLibFolder() const {
    return platform::AnsiToPath(FPaths->PribLib()).parent_path();
}

std::string TfrmPriborLibEdit::PribLibName(const char* aExt) const {
    const std::filesystem::path name = platform::AnsiToPath(FPaths->PribLib()).filename();
    return name.empty() ? std::string()
                        : platform::PathToAnsi(std::filesystem::path(name).replace_extension(aExt));
}

std::string TfrmPriborLibEdit::AskSaveName(const char* aExt) const {
    const std::string pattern = std::string("*") + aExt;
    const auto chosen =
        platform::CurrentDialogs().SaveFile(pattern + "|" + pattern, PribLibFolder(), PribLibName(aExt));
    return chosen ? WithExtension(platform::PathToAnsi(*chosen), aExt) : std::string();
}

void TfrmPriborLibEdit::DetachEditors(const std::function<bool(const catalog::TPriborClass*)>& aGone) {
    for (TfrmEdit* form : findChildren<TfrmEdit*>())
        if (form->PriborClass() && aGone(form->PriborClass())) form->Detach();
}

void TfrmPriborLibEdit::SaveCatalog(const char* aExt,
                                    void (catalog::TPriborLib::*aSave)(const std::filesystem::path&),
                                    bool aLowerExt) {
    const std::string name = AskSaveName(aExt);
    if (name.empty()) return;
    // The old layout writes its extension in lower case, and a write finds a name in any case, as
    // on Windows: record the file really written.
    std::filesystem::path file = platform::AnsiToPath(name);
    if (aLowerExt) file.replace_extension(aExt);
    file = platform::FindFile(file).name;
    std::error_code ec;
    if (std::filesystem::exists(file, ec) &&
        !platform::CurrentDialogs().Confirm("Файл " + platform::PathToUtf8(file) +
                                            " уже существует.\nЗаменить его?"))
        return;
    // What a failed read left is a part of its file: it replaces a file only when the user agrees.
    if (FPriborLib->PartlyRead() &&
        !platform::CurrentDialogs().Confirm("База приборов прочитана не полностью.\nСохранить её в файл " +
                                            platform::PathToUtf8(file) + "?"))
        return;
    // The path changes only once the file is written, so the registry never learns a file that
    // could not be written.
    (FPriborLib->*aSave)(file);
    FPaths->SetPribLib(platform::PathToAnsi(file));
    ShowPribLib();
}

void TfrmPriborLibEdit::mniSaveClick() {
    SaveCatalog(".libx", &catalog::TPriborLib::Save, false);
}

void TfrmPriborLibEdit::mniSaveAsOldClick() {
    SaveCatalog(".lib", &catalog::TPriborLib::SaveOld, true);
}

void TfrmPriborLibEdit::mniOpenClick() {
    if (IsLoading()) return;
    const auto chosen = platform::CurrentDialogs().OpenFile("*.libx|*.libx;*.lib|*.lib", PribLibFolder(),
                                                            PribLibName(".libx"));
    if (!chosen) return;
    // Read aside: a file that cannot be read whole leaves the catalog, its edits, the tree and the
    // path as they were, so that no save puts a part of that file over a whole one.
    const std::unique_ptr<catalog::TPriborLib> read = FPriborLib->ReadAside(*chosen);
    // The catalog's types are about to be replaced: nothing may keep one.
    DetachEditors([](const catalog::TPriborClass*) { return true; });
    Panel1->ResetForReload();
    FPriborLib->TakeFrom(*read);
    FPaths->SetPribLib(platform::PathToAnsi(*chosen));
    LoadTree();
    ShowPribLib();
}

void TfrmPriborLibEdit::mniImportClick() {
    if (IsLoading()) return;
    const auto chosen = platform::CurrentDialogs().OpenFile("*.csv|*.csv");
    if (!chosen) return;
    txtLoad->clear();
    TImportProgressBar progress(pbImp);
    TImportResult result;
    {
        TImport import(FPriborLib, [this] { return std::make_unique<TfrmImport>(this); });
        result = import.ImportCSV(platform::PathToAnsi(*chosen), &progress);
    }
    FPriborLib->Update();
    // The report comes once the tree shows what was imported.
    LoadTree([this, result] {
        if (const int count = tvPribopLib->topLevelItemCount()) {
            QTreeWidgetItem* last = tvPribopLib->topLevelItem(count - 1);
            last->setExpanded(true);
            tvPribopLib->setCurrentItem(last);
        }
        ReportImport(result);
    });
}

void TfrmPriborLibEdit::AddTipPrib(bool aSekcPribor) {
    if (IsLoading()) return;
    catalog::TPriborClass* pribor = FPriborLib->Add();
    pribor->Add(false);
    NumberOwnType(*FPriborLib, *pribor, aSekcPribor);
    FPriborLib->Update();
    LoadTree();
}

void TfrmPriborLibEdit::mniAddTipPribClick() {
    AddTipPrib(false);
}

void TfrmPriborLibEdit::mniAddSekcTipPribClick() {
    AddTipPrib(true);
}

void TfrmPriborLibEdit::mniEditClick() {
    QTreeWidgetItem* item = tvPribopLib->currentItem();
    if (catalog::TPriborClass* pribor = ItemPriborClass(item)) {
        ShowPriborClassEditor(pribor, this, [this] { ShowSizeRows(); });
    } else if (ItemPostav(item)) {
        // The new type joins the tree at the next reload, under its default supplier.
        ShowPriborClassEditor(FPriborLib->Add(), this, [this] { RefreshAll(); });
    }
}

void TfrmPriborLibEdit::mniCopyPostTipPribClick() {
    if (IsLoading()) return;
    QTreeWidgetItem* item = tvPribopLib->currentItem();
    if (!item) return;
    const catalog::TPriborLib::TPostav* group =
        ItemPostav(item) ? ItemPostav(item) : ItemPostav(item->parent());
    if (!group || group->Items.empty()) return;
    const std::string prefix = KopiyaPrefix();
    const QString copyName = FromCp1251(prefix + group->Items.front()->Postavka());
    for (const catalog::TPriborClass* pribor : group->Items)
        CopyOwnType(*FPriborLib, *pribor).SetPostavka(prefix + pribor->Postavka());
    FPriborLib->Update();
    LoadTree([this, copyName] {
        QTreeWidgetItem* found = FindItem(*tvPribopLib, copyName);
        tvPribopLib->collapseAll();
        if (!found) return;
        found->setExpanded(true);
        tvPribopLib->setCurrentItem(found);
    });
}

void TfrmPriborLibEdit::mniCopyTipPribClick() {
    if (IsLoading()) return;
    const catalog::TPriborClass* pribor = ItemPriborClass(tvPribopLib->currentItem());
    if (!pribor) return;
    const QString copyName = FromCp1251(CopyOwnType(*FPriborLib, *pribor).NameP());
    FPriborLib->Update();
    LoadTree([this, copyName] {
        tvPribopLib->expandAll();
        QTreeWidgetItem* found = FindItem(*tvPribopLib, copyName);
        if (!found) return;
        tvPribopLib->collapseAll();
        if (found->parent()) found->parent()->setExpanded(true);
        tvPribopLib->setCurrentItem(found);
    });
}

void TfrmPriborLibEdit::mniUpdateClick() {
    if (IsLoading()) return;
    FPriborLib->Update();
    LoadTree();
}

void TfrmPriborLibEdit::mniVisibleCheckedClick() {
    if (IsLoading()) {
        mniVisibleChecked->setChecked(!mniVisibleChecked->isChecked());
        return;
    }
    ApplyFiltr();
    LoadTree();
}

void TfrmPriborLibEdit::mniDelTipClick() {
    if (IsLoading()) return;
    QTreeWidgetItem* item = tvPribopLib->currentItem();
    const TSelectList& checked = Panel1->SelectList();
    if (!item && checked.IsEmpty()) return;
    if (!platform::CurrentDialogs().Confirm("Удалить выделенные ТИПы приборов ?")) return;

    std::vector<catalog::TPriborClass*> gone;
    if (catalog::TPriborClass* selected = ItemPriborClass(item); selected && !checked.Contains(selected))
        gone.push_back(selected);
    gone.insert(gone.end(), checked.begin(), checked.end());
    // The deleted type's supplier is selected again after the reload, when it still exists.
    const QString supplier = item ? (item->parent() ? item->parent() : item)->text(0) : QString();
    // Nothing in the panel may keep a type that is about to be freed, not even while a message shows.
    Panel1->ResetForReload();
    for (catalog::TPriborClass* pribor : gone) {
        DetachEditors([pribor](const catalog::TPriborClass* aPriborClass) { return aPriborClass == pribor; });
        const std::string name = pribor->NameP();
        if (!FPriborLib->Del(pribor))
            platform::CurrentDialogs().ShowMessage("Не удалось удалить " + platform::Cp1251ToUtf8(name));
    }
    FPriborLib->Update();
    LoadTree([this, supplier] {
        for (int k = 0; k < tvPribopLib->topLevelItemCount(); ++k) {
            QTreeWidgetItem* top = tvPribopLib->topLevelItem(k);
            if (top->text(0) != supplier) continue;
            top->setExpanded(true);
            tvPribopLib->setCurrentItem(top);
            return;
        }
    });
}

void TfrmPriborLibEdit::mniDelUslClick() {
    platform::CurrentDialogs().ShowMessage("Условие не определено!");
}

void TfrmPriborLibEdit::mniCloseClick() {
    close();
}

void TfrmPriborLibEdit::ApplyFiltr() {
    const std::u16string text = cedtFiltr->text().toStdU16String();
    FPriborLib->SetFiltr(platform::UpperCase1251(platform::Utf16ToCp1251(text)));
}

void TfrmPriborLibEdit::btnFiltrClick() {
    if (IsLoading()) return;
    ApplyFiltr();
    LoadTree();
}

void TfrmPriborLibEdit::cedtFiltrKeyUp(int aKey) {
    if (aKey == Qt::Key_Return || aKey == Qt::Key_Enter)
        btnFiltrClick();
    else if (aKey == Qt::Key_Escape)
        cedtFiltr->clear();
}

std::unique_ptr<TfrmPriborLibEdit> NewPriborLibEditor(catalog::TPriborLib& aPriborLib,
                                                      catalog::TPaths& aPaths) {
    auto window = std::make_unique<TfrmPriborLibEdit>(nullptr);
    if (aPriborLib.Items().empty()) aPriborLib.Open(platform::AnsiToPath(aPaths.PribLib()));
    window->SetPriborLib(&aPriborLib);
    window->SetPaths(&aPaths);
    return window;
}

} // namespace editor
