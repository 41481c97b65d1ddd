/*
 * Tests the library editor window by driving its menu actions and widgets from outside and
 * checking the tree, the status labels, the catalog in memory and the files written. Each test
 * fills the fixture's catalog, then opens the window. It waits for the tree load, which runs on a
 * worker thread, by spinning the event loop until the window reports it is idle. Scripted dialogs
 * replace the real ones for the whole test, so answers to questions and file choices are queued
 * beforehand, and questions, messages, warnings and file requests are recorded for checking. SetUp
 * installs the dialogs and the catalog path, and TearDown destroys the window before it frees the
 * paths and restores the previous dialogs.
 */
#include "editor/gui/frmpriborlibedit.h"
#include "editor/gui/qttext.h"

#include "catalog/storage.h"

#include "editor/gui/frmedit.h"
#include "editor/gui/frmimport.h"
#include "editor/gui/numberbox.h"
#include "editor/gui/priborpanel.h"
#include "platform/ansipath.h"
#include "platform/cp1251.h"
#include "platform/files.h"
#include "tests/platform/usersandbox.h"
#include "tests/support/celledit.h"
#include "tests/support/scripteddialogs.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSemaphore>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

// Texts of failed checks as text, not as bytes.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace fs = std::filesystem;
using catalog::TPaths;
using catalog::TPriborClass;
using catalog::TPriborLib;
using editor::TfrmEdit;
using editor::TfrmPriborLibEdit;
using platform::Utf8ToCp1251;

namespace {

using editor::Q;

// A supplier and its types, each with its number of size rows.
struct TypeSpec {
    // Supplier name in UTF-8; AddType converts it to CP1251, the encoding the catalog keeps.
    const char* postavka;
    // Type name in UTF-8, converted the same way.
    const char* name;
    // Number of size rows added to the type; zero gives a type with no sizes.
    int rows;
};

// Fixture that owns one catalog and at most one editor window per test, with helpers to open the
// window, wait for its loads and read back what it shows.
class FrmPriborLibEditTest : public ::testing::Test {
protected:
    // Runs before each test; the previous dialogs are kept so TearDown can put them back.
    void SetUp() override {
        fPreviousDialogs = platform::SetDialogs(std::make_unique<platform::ScriptedDialogs>());
        // A non-owning pointer to the scripted dialogs just installed; it stays valid only while
        // they remain the current ones, which holds until TearDown.
        dialogs = static_cast<platform::ScriptedDialogs*>(&platform::CurrentDialogs());
        paths = TPaths::GetInstance();
        // Every file request and the status path start from this file in the sandbox folder;
        // OpenReplacesTheCatalogAndReloads expects "start.libx" as the initial name.
        paths->SetPribLib(platform::PathToAnsi(Dir() / "start.libx"));
    }
    // The window is given the paths object, so it is destroyed first; the paths instance is freed
    // next, and only then are the dialogs it may still use restored.
    void TearDown() override {
        window.reset();
        TPaths::FreeInstance();
        platform::SetDialogs(std::move(fPreviousDialogs));
    }

    // The sandbox's temporary folder, under which every file a test writes is placed.
    fs::path Dir() const { return sandbox.Temp(); }

    // Appends a type to the fixture's catalog, which owns it, and returns it so that a test can go
    // on to set its group, number or flags.
    TPriborClass* AddType(const TypeSpec& aSpec) {
        TPriborClass* pribor = lib->Add();
        pribor->SetPostavka(Utf8ToCp1251(aSpec.postavka));
        pribor->SetNameP(Utf8ToCp1251(aSpec.name));
        for (int r = 0; r < aSpec.rows; ++r)
            pribor->Add(false);
        return pribor;
    }
    // Adds the types in the order given, so catalog indices follow the list.
    void AddTypes(std::initializer_list<TypeSpec> aSpecs) {
        for (const TypeSpec& spec : aSpecs)
            AddType(spec);
    }
    // Two suppliers, three types, three size rows.
    void AddSmallCatalog() {
        // "Керми" and "керми" differ only in case; the load test shows both types under one
        // supplier item, so this catalog counts 2 suppliers, 3 types and 2 + 0 + 1 = 3 size rows.
        AddTypes({{"Керми", "Радиатор К1", 2}, {"Арбония", "Колонна А1", 0}, {"керми", "Радиатор К2", 1}});
    }

    // The window as the library opens it, shown, its first load done.
    void Open() {
        // The catalog is brought up to date before the window reads it.
        lib->Update();
        // NewPriborLibEditor reads the PribLib file only when the catalog is empty, so a test that
        // opens an empty catalog this way reads start.libx; tests that need an empty tree build
        // the window directly.
        window = editor::NewPriborLibEditor(*lib, *paths);
        window->show();
        WaitForLoad();
    }
    // Runs the event loop as the window's own would, each step as soon as the worker hands it over.
    void WaitForLoad() const {
        // 10,000 ms bounds a load that never ends, so a hung loader fails the test instead of
        // blocking it.
        const QDeadlineTimer deadline(10000);
        // While a load runs the spinner's animation wakes the loop, so the deadline is seen.
        while (window->IsLoading() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // processEvents does not run deferred deletions posted at this loop level, so they are
        // flushed here; that removes the loader thread object, which frees itself when done.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(window->IsLoading());
    }

    // Finds a child widget or action by object name. A missing name is recorded as a failure, and
    // the null pointer is still returned.
    template <class W> W* Control(const char* aName) const {
        W* widget = window->findChild<W*>(QString::fromLatin1(aName));
        EXPECT_NE(widget, nullptr) << aName;
        return widget;
    }
    QAction* Action(const char* aName) const { return Control<QAction>(aName); }
    // Chooses a menu item and waits for the reload it may start.
    void Choose(const char* aName) const {
        Action(aName)->trigger();
        WaitForLoad();
    }
    // The counts label, written as "Групп - N Типов - N Приборов - N".
    QString Status() const { return Control<QLabel>("txtStatus")->text(); }

    // Supplier items only, in tree order.
    QStringList TopTexts() const {
        QStringList texts;
        for (int k = 0; k < window->tvPribopLib->topLevelItemCount(); ++k)
            texts << window->tvPribopLib->topLevelItem(k)->text(0);
        return texts;
    }
    // Item texts in tree order, types indented.
    QStringList TreeTexts() const {
        QStringList texts;
        for (QTreeWidgetItemIterator it(window->tvPribopLib); *it; ++it)
            texts << ((*it)->parent() ? QStringLiteral("  ") : QString()) + (*it)->text(0);
        return texts;
    }
    // Linear search by the type pointer that each item stores; it returns null when no item
    // carries the type, for example a type added after the last load.
    QTreeWidgetItem* ItemOf(const TPriborClass* aPriborClass) const {
        for (QTreeWidgetItemIterator it(window->tvPribopLib); *it; ++it)
            if (TfrmPriborLibEdit::ItemPriborClass(*it) == aPriborClass) return *it;
        return nullptr;
    }
    // Texts of expanded items that have children; childless items are left out whatever their
    // state.
    QStringList Expanded() const {
        QStringList texts;
        for (QTreeWidgetItemIterator it(window->tvPribopLib); *it; ++it)
            if ((*it)->childCount() && (*it)->isExpanded()) texts << (*it)->text(0);
        return texts;
    }
    // An empty string stands for no current item.
    QString Current() const {
        const QTreeWidgetItem* item = window->tvPribopLib->currentItem();
        return item ? item->text(0) : QString();
    }
    // Type names in catalog order, converted back to UTF-8 for comparison with literals.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& pribor : lib->Items())
            names.push_back(platform::Cp1251ToUtf8(pribor->NameP()));
        return names;
    }
    // Every type item carries a type the catalog still holds.
    bool TreeHoldsOnlyCatalogTypes() const {
        for (QTreeWidgetItemIterator it(window->tvPribopLib); *it; ++it)
            if (const TPriborClass* pribor = TfrmPriborLibEdit::ItemPriborClass(*it);
                pribor && std::none_of(lib->Items().begin(), lib->Items().end(),
                                       [pribor](const auto& p) { return p.get() == pribor; }))
                return false;
        return true;
    }
    // A compressed XML catalog of these types (UTF-8 names, one supplier) whose last type holds
    // a value that cannot be read, as a user may meet one.
    fs::path WriteUnreadableAtTheLast(const std::string& aName,
                                      std::initializer_list<const char*> aTypes) const {
        auto file = TPriborLib::NewInstance();
        for (const char* name : aTypes) {
            TPriborClass* pribor = file->Add();
            // All types share one supplier, so the file opens as a single group.
            pribor->SetPostavka("B");
            pribor->SetNameP(Utf8ToCp1251(name));
            pribor->Add(false);
        }
        // This value only makes the attribute appear with a known text that the replace below can
        // find.
        file->Items().back()->SetDyPatrubka(125);
        std::string xml;
        catalog::TStoragePriborLib::DecompressStream(catalog::TStoragePriborLib(*file).SaveBytes(), xml);
        const std::string good = R"(DyPatrubka="125")";
        xml.replace(xml.find(good), good.size(), R"(DyPatrubka="12,5x")");
        std::string bytes;
        catalog::TStoragePriborLib::ComressStream(xml, bytes, catalog::TCompressionLevel::clFastest);
        const fs::path path = Dir() / aName;
        // No backup is made, so the sandbox holds only the file itself.
        platform::WriteFileSafely(path, bytes, platform::Backup::None);
        return path;
    }
    std::string PribLib() const { return paths->PribLib(); }
    // Number of types the panel holds as checked; checking tree items raises it, as the delete and
    // open tests show.
    std::size_t Panel1SelectCount() const { return window->Panel1->SelectList().Count(); }

    // Declared first, so it is destroyed after the catalog and the window that use its folder.
    testenv::UserSandbox sandbox;
    platform::ScriptedDialogs* dialogs = nullptr;
    TPaths* paths = nullptr;
    // Each test starts with an empty catalog; tests that need another one replace it.
    std::unique_ptr<TPriborLib> lib = TPriborLib::NewInstance();
    // Declared after the catalog, so that on destruction the window, which points into the
    // catalog, goes first.
    std::unique_ptr<TfrmPriborLibEdit> window;

private:
    // The dialogs that were current before SetUp, returned to the platform in TearDown.
    std::unique_ptr<platform::Dialogs> fPreviousDialogs;
};

// ---- The window ----

TEST_F(FrmPriborLibEditTest, MenusHoldEveryCommandInOrderWithoutShortcuts) {
    // The expected menu bar, in order, with each top menu's items in order; "Закрыть" is an action
    // with no menu, so its list is empty.
    AddSmallCatalog();
    Open();
    EXPECT_EQ(window->windowTitle(), Q("База приборов"));
    const std::vector<std::pair<const char*, std::vector<const char*>>> menus = {
        {"Файл", {"Сохранить", "Сохранить в формате прошлых версий", "Открыть", "Импорт"}},
        {"Добавить", {"ТИП - Прибор", "ТИП - Секционный прибор", "Редактор"}},
        {"Копировать", {"Поставщика ТИПа приборов", "ТИП Прибора"}},
        {"Вид", {"Обновить", "Множественный выбор"}},
        {"Удалить", {"Удалить ТИП прибора", "Удалить по условию"}},
        {"Закрыть", {}}};
    // The menu bar's own actions are its top menus.
    const QList<QAction*> bar = Control<QMenuBar>("MenuBar1")->actions();
    ASSERT_EQ(bar.size(), qsizetype(menus.size()));
    for (std::size_t m = 0; m < menus.size(); ++m) {
        EXPECT_EQ(bar[qsizetype(m)]->text(), Q(menus[m].first));
        const QList<QAction*> items =
            bar[qsizetype(m)]->menu() ? bar[qsizetype(m)]->menu()->actions() : QList<QAction*>();
        ASSERT_EQ(items.size(), qsizetype(menus[m].second.size())) << menus[m].first;
        for (qsizetype i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i]->text(), Q(menus[m].second[std::size_t(i)]));
            // No item carries a keyboard shortcut.
            EXPECT_TRUE(items[i]->shortcut().isEmpty());
        }
    }
    // The last top action is the close command itself, not a menu.
    EXPECT_EQ(bar.back()->objectName(), QStringLiteral("mniClose"));
    EXPECT_TRUE(Action("mniVisibleChecked")->isCheckable());
    // Multi-selection is a toggle and starts off.
    EXPECT_FALSE(Action("mniVisibleChecked")->isChecked());
    // The second status label shows the catalog path as it is stored.
    EXPECT_EQ(window->txtStatus2->text(), QString::fromStdString(PribLib()));
}

// Groups 0 to 4 each have their own 20 by 20 picture, and an out-of-range group, here 7, gets
// group 0's picture.
TEST_F(FrmPriborLibEditTest, HydraulicGroupPicturesAreDistinctAndOutOfRangeIsTheRadiator) {
    std::vector<QImage> pictures;
    for (int grup = 0; grup < 5; ++grup) {
        const QPixmap pixmap = editor::HidroGrupPixmap(grup);
        ASSERT_FALSE(pixmap.isNull()) << grup;
        EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(20, 20));
        // Each new picture is compared with every earlier one, so all five are pairwise distinct.
        for (const QImage& other : pictures)
            EXPECT_NE(pixmap.toImage(), other) << grup;
        pictures.push_back(pixmap.toImage());
    }
    EXPECT_EQ(editor::HidroGrupPixmap(7).toImage(), pictures[0]);
}

// ---- Loading the tree ----

struct LoadCase {
    // Name shown in the failure trace.
    const char* name;
    std::vector<TypeSpec> types;
    // Filter text set on the catalog in CP1251 before the window loads.
    const char* filtr;
    const char* status;
    // Expected TreeTexts after the load, with types indented.
    QStringList tree;
};

TEST_F(FrmPriborLibEditTest, LoadShowsSuppliersWithTheirTypesAndCounts) {
    // "small" puts the "керми" type under "Керми", spelled as first seen, with suppliers in order
    // of first appearance. "filtered" keeps Колонна А1 for the upper-case filter even though its
    // name is in mixed case, and counts only its 4 rows.
    const LoadCase cases[] = {
        {"small",
         {{"Керми", "Радиатор К1", 2}, {"Арбония", "Колонна А1", 0}, {"керми", "Радиатор К2", 1}},
         "",
         "Групп - 2 Типов - 3 Приборов - 3",
         {Q("Керми"), Q("  Радиатор К1"), Q("  Радиатор К2"), Q("Арбония"), Q("  Колонна А1")}},
        {"empty", {}, "", "Групп - 0 Типов - 0 Приборов - 0", {}},
        {"filtered",
         {{"Керми", "Радиатор К1", 2}, {"Арбония", "Колонна А1", 4}},
         "КОЛОННА",
         "Групп - 1 Типов - 1 Приборов - 4",
         {Q("Арбония"), Q("  Колонна А1")}},
        {"nothing passes", {{"Керми", "Радиатор К1", 2}}, "XYZ", "Групп - 0 Типов - 0 Приборов - 0", {}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh catalog for each case.
        lib = TPriborLib::NewInstance();
        for (const TypeSpec& spec : c.types)
            AddType(spec);
        if (!lib->Items().empty()) lib->Items().front()->SetVisible(false); // shown all the same
        lib->SetFiltr(Utf8ToCp1251(c.filtr));
        // The window is built directly because NewPriborLibEditor would read the PribLib file for
        // the empty case.
        window = std::make_unique<TfrmPriborLibEdit>(nullptr);
        window->SetPriborLib(lib.get());
        window->SetPaths(paths);
        window->show();
        WaitForLoad();
        // One more pass of the event loop before the labels are read.
        QApplication::processEvents();
        EXPECT_EQ(Status(), Q(c.status));
        window->tvPribopLib->expandAll();
        EXPECT_EQ(TreeTexts(), c.tree);
        auto* progress = Control<QProgressBar>("pbImp");
        EXPECT_FALSE(progress->isVisible());
        // The bar's range is the number of supplier items, and it ends full; both are 0 for an
        // empty tree.
        EXPECT_EQ(progress->maximum(), TopTexts().size());
        EXPECT_EQ(progress->value(), TopTexts().size());
        // The spinner hides once the load has ended.
        EXPECT_FALSE(Control<QWidget>("ani1")->isVisible());
    }
}

TEST_F(FrmPriborLibEditTest, ItemsCarryTheirTagPictureAndCheckBoxes) {
    TPriborClass* k1 = AddType({"Керми", "Радиатор К1", 2});
    // Group 2 must give the type item the group-2 picture.
    k1->SetGrup(2);
    Open();
    const QTreeWidgetItem* supplier = window->tvPribopLib->topLevelItem(0);
    ASSERT_NE(supplier, nullptr);
    ASSERT_NE(TfrmPriborLibEdit::ItemPostav(supplier), nullptr);
    // A supplier item points into the catalog's supplier list; a type item points to its type, and
    // each leaves the other pointer null.
    EXPECT_EQ(TfrmPriborLibEdit::ItemPostav(supplier), lib->PriborPostavList()[0].get());
    EXPECT_EQ(TfrmPriborLibEdit::ItemPriborClass(supplier), nullptr);
    EXPECT_FALSE(supplier->data(0, Qt::CheckStateRole).isValid()) << "no check box outside multi-selection";
    EXPECT_TRUE(supplier->icon(0).isNull());

    const QTreeWidgetItem* type = supplier->child(0);
    EXPECT_EQ(TfrmPriborLibEdit::ItemPriborClass(type), k1);
    EXPECT_EQ(TfrmPriborLibEdit::ItemPostav(type), nullptr);
    // Type items can be checked whether or not multi-selection is on.
    EXPECT_EQ(type->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(type->flags() & Qt::ItemIsUserCheckable);
    EXPECT_EQ(type->icon(0).pixmap(20, 20).toImage(), editor::HidroGrupPixmap(2).toImage());

    // Multi-selection gives supplier items check boxes; unmarked, they go again.
    for (const bool marked : {true, false}) {
        Choose("mniVisibleChecked");
        EXPECT_EQ(Action("mniVisibleChecked")->isChecked(), marked);
        // The supplier item is fetched again because the reload replaces the items.
        supplier = window->tvPribopLib->topLevelItem(0);
        EXPECT_EQ(supplier->data(0, Qt::CheckStateRole).isValid(), marked);
        EXPECT_EQ(bool(supplier->flags() & Qt::ItemIsUserCheckable), marked);
        // Toggling leaves type items unchecked.
        EXPECT_EQ(supplier->child(0)->checkState(0), Qt::Unchecked);
    }
}

TEST_F(FrmPriborLibEditTest, LoaderRunsOneStepPerSupplierOnTheUiThreadInOrder) {
    // Five suppliers named П0 to П4, one type each, so the loader runs one step per supplier.
    for (int s = 0; s < 5; ++s)
        AddType({("П" + std::to_string(s)).c_str(), "Тип", 1});
    Open();

    struct Step {
        QThread* thread;
        int value;
        QString loaderName;
        QThread::Priority priority;
    };
    std::vector<Step> steps;
    auto* progress = Control<QProgressBar>("pbImp");
    // The window is the context object, so the slot runs on the UI thread; it records, for each
    // progress step, the running thread, the value, and the loader's name and priority.
    QObject::connect(progress, &QProgressBar::valueChanged, window.get(), [&](int value) {
        // The loader thread object is a child of the window only while a load runs.
        auto* loader = window->findChild<QThread*>();
        steps.push_back({QThread::currentThread(), value, loader ? loader->objectName() : QString(),
                         loader ? loader->priority() : QThread::InheritPriority});
        // The worker waits while a supplier step runs here.
        if (loader && value > 0) {
            EXPECT_TRUE(loader->isRunning());
        }
    });
    Choose("mniUpdate");

    // Values 0 to 5: the start step, then one per supplier.
    ASSERT_EQ(steps.size(), 6u) << "the start step's 0, then one step per supplier";
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(steps[std::size_t(k)].thread, QApplication::instance()->thread()) << k;
        EXPECT_EQ(steps[std::size_t(k)].value, k);
        EXPECT_EQ(steps[std::size_t(k)].loaderName, QStringLiteral("LoadPostList"));
        if (k >= 1) {
            // The start step's priority is not checked.
            EXPECT_EQ(steps[std::size_t(k)].priority, QThread::TimeCriticalPriority);
        }
    }
    // The load label is left showing the last supplier handled.
    EXPECT_EQ(Control<QLabel>("txtLoad")->text(), Q("П4")) << "the last supplier's name";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->findChild<QThread*>(), nullptr) << "the loader freed itself";
}

TEST_F(FrmPriborLibEditTest, CommandsThatChangeTheListsWaitForTheLoadToEnd) {
    AddSmallCatalog();
    Open();
    const std::size_t types = lib->Items().size();

    // Starts a load without waiting, so the commands below arrive while it runs.
    Action("mniUpdate")->trigger();
    ASSERT_TRUE(window->IsLoading());
    EXPECT_TRUE(window->tvPribopLib->topLevelItemCount() == 0) << "the start step emptied the tree";
    // Ignored while loading.
    Action("mniVisibleChecked")->trigger();
    // A triggered checkable action flips its mark; the window sets it back.
    EXPECT_FALSE(Action("mniVisibleChecked")->isChecked()) << "the mark returns";
    Action("mniAddTipPrib")->trigger();
    Action("mniAddSekcTipPrib")->trigger();
    // A filter typed and applied during the load must leave the catalog's filter unchanged.
    Control<QLineEdit>("cedtFiltr")->setText(Q("АРБ"));
    Control<QToolButton>("btnFiltr")->click();
    EXPECT_EQ(lib->Items().size(), types);
    EXPECT_EQ(lib->Filtr(), "");
    // Held back: closing and a refresh.
    window->RefreshAll();
    window->close();
    // The window stays open while the load runs.
    EXPECT_TRUE(window->isVisible());

    WaitForLoad();
    EXPECT_FALSE(window->isVisible()) << "closed once the load had ended";
    // The counts come from the load that ran before the close.
    EXPECT_EQ(Status(), Q("Групп - 2 Типов - 3 Приборов - 3"));
}

TEST_F(FrmPriborLibEditTest, RefreshHeldBackDuringALoadReloadsAndExpandsAfterIt) {
    AddSmallCatalog();
    Open();
    // A load is started and, while it runs, the last type moves to a new supplier.
    Action("mniUpdate")->trigger();
    lib->Items().back()->SetPostavka(Utf8ToCp1251("Новый"));
    // This refresh must wait for the running load to end before it reloads.
    window->RefreshAll();
    EXPECT_EQ(TopTexts().size(), 0) << "held back";
    WaitForLoad(); // both loads
    // The refresh's reload shows the moved type under its own supplier: Керми, Арбония and Новый
    // make three.
    EXPECT_EQ(TopTexts().size(), 3);
    // A refresh expands every supplier.
    EXPECT_EQ(Expanded(), (QStringList{Q("Керми"), Q("Арбония"), Q("Новый")}));
}

TEST_F(FrmPriborLibEditTest, DestroyingTheWindowDuringALoadEndsTheLoader) {
    // 2,000 suppliers make a load long enough that one pass of the event loop cannot finish it.
    for (int s = 0; s < 2000; ++s)
        AddType({("П" + std::to_string(s)).c_str(), "Тип", 1});
    Open();
    Action("mniUpdate")->trigger();
    QApplication::processEvents(); // some steps
    ASSERT_TRUE(window->IsLoading());
    // Destroying the window while its loader still runs; the test passes if this returns and the
    // following event pass does not crash.
    window.reset();
    QApplication::processEvents();
}

// Runs an action just before its object receives an event of one type, once the condition holds.
class BeforeEvent : public QObject {
public:
    // The filter is installed on the object; Qt removes it when this object is destroyed, so it
    // lives only as long as the local variable.
    BeforeEvent(QObject& aObject, QEvent::Type aType, std::function<bool()> aWhen,
                std::function<void()> aAction)
        : fType(aType), fWhen(std::move(aWhen)), fAction(std::move(aAction)) {
        aObject.installEventFilter(this);
    }
    // Fires at most once: exchange empties the action before running it. Returning false still
    // delivers the event to its object.
    bool eventFilter(QObject*, QEvent* aEvent) override {
        if (aEvent->type() == fType && fAction && fWhen()) std::exchange(fAction, nullptr)();
        return false;
    }

private:
    // Event type to watch for.
    QEvent::Type fType;
    // Checked only for events of that type, and only while the action is still pending.
    std::function<bool()> fWhen;
    // Emptied once run, which keeps it from running again.
    std::function<void()> fAction;
};

TEST_F(FrmPriborLibEditTest, DestroyingTheWindowAsItsLoadEndsRunsNoHeldBackRefresh) {
    AddSmallCatalog();
    Open();
    Action("mniUpdate")->trigger();
    // The refresh is queued behind the running load.
    window->RefreshAll(); // held back until the load's end
    auto* loader = window->findChild<QThread*>();
    ASSERT_NE(loader, nullptr);
    auto* progress = Control<QProgressBar>("pbImp");
    // The worker is held in finished(), its end already queued for this thread, until that end is
    // delivered here.
    QSemaphore atFinished, release;
    QObject::connect(
        loader, &QThread::finished, loader,
        [&] {
            atFinished.release();
            release.acquire();
        },
        Qt::DirectConnection);
    // The worker is released only when a queued call reaches the loader after the progress bar has
    // hidden, that is, after the load's end has been handled here.
    const BeforeEvent releaseWorker(
        *loader, QEvent::MetaCall, [progress] { return progress->isHidden(); }, [&] { release.release(); });
    // Spins until the load's end hides the bar.
    while (!progress->isHidden())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Waits until the worker is held in finished(), so the window is destroyed between the end of
    // the load and the loader's exit.
    atFinished.acquire();

    // Had the queued refresh run when the window was destroyed, regrouping after this change would
    // give three suppliers instead of two.
    lib->Items().back()->SetPostavka(Utf8ToCp1251("Новый"));
    window.reset();
    EXPECT_EQ(lib->PriborPostavList().size(), 2u) << "the refresh rebuilt the catalog's groups";
}

TEST_F(FrmPriborLibEditTest, StatusTextsShowWholeAt1024By768WithTheCountsOfALargeCatalog) {
    AddSmallCatalog();
    Open();
    window->resize(1024, 768);
    // A folder name of 150 characters makes the path long enough to compete with the other labels
    // for room.
    const std::string path = platform::PathToAnsi(Dir() / std::string(150, 'x') / "Pribor.libx");
    paths->SetPribLib(path);
    // The window is given the paths again so its path label takes the new value.
    window->SetPaths(paths);
    // The widest counts of 100,000 types in as many suppliers with 1,000,000 sizes.
    auto* counts = Control<QLabel>("txtStatus");
    counts->setText(Q("Групп - 100000 Типов - 100000 Приборов - 1000000"));
    window->tvPribopLib->expandAll();
    // Checking one type fills the selection label, which is then overwritten with wider texts.
    window->tvPribopLib->topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked);
    ASSERT_EQ(window->txtStatus3->text(), Q("Выбрано - 1"));
    // Two selection texts times the progress bar shown or hidden make four layouts, each checked.
    for (const char* selected : {"Выбрано - 1", "Выбрано - 100000"}) {
        window->txtStatus3->setText(Q(selected));
        for (const bool loading : {false, true}) {
            Control<QProgressBar>("pbImp")->setVisible(loading);
            QApplication::processEvents();
            const int barWidth = Control<QStatusBar>("StatusBar1")->width();
            for (const QLabel* label : {counts, window->txtStatus3}) {
                // Each label is at least as wide as its text, so nothing is cut off, and it ends
                // inside the status bar.
                EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
                    << label->text().toStdString() << " loading " << loading;
                EXPECT_LE(label->geometry().right(), barWidth) << label->text().toStdString();
            }
            // The path label yields room: it ends before the selection label starts.
            EXPECT_LE(window->txtStatus2->geometry().right(), window->txtStatus3->geometry().left());
            EXPECT_EQ(window->txtStatus2->text(), QString::fromStdString(path));
            // The full path is kept in both the text and the tooltip.
            EXPECT_EQ(window->txtStatus2->toolTip(), QString::fromStdString(path));
        }
    }
}

TEST_F(FrmPriborLibEditTest, ApplyingTheSizeEditorShowsTheNewCounts) {
    AddSmallCatalog();
    Open();
    window->tvPribopLib->expandAll();
    auto* txtTip = Control<QLabel>("txtTip");
    // Applies the most recently opened size editor: it sets its row count and presses OK.
    const auto apply = [this](int aRows) {
        TfrmEdit* editor = window->findChildren<TfrmEdit*>().back();
        editor->findChild<QTableWidget*>(QStringLiteral("grdPriborTachData"))->setRowCount(aRows);
        editor->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    };
    window->tvPribopLib->setCurrentItem(ItemOf(lib->Items()[0].get()));
    // K1 starts with 2 rows.
    EXPECT_TRUE(txtTip->text().contains(Q("всего приборов - 2,"))) << txtTip->text().toStdString();
    Action("mniEdit")->trigger();
    apply(5);
    EXPECT_TRUE(txtTip->text().contains(Q("всего приборов - 5,"))) << txtTip->text().toStdString();
    EXPECT_EQ(Control<QTableView>("grdPriborData")->model()->rowCount(), 5);
    // 2 rows become 5, so the total size count goes from 3 to 6.
    EXPECT_EQ(Status(), Q("Групп - 2 Типов - 3 Приборов - 6"));

    // An editor applied while a supplier is selected.
    window->tvPribopLib->setCurrentItem(ItemOf(lib->Items()[2].get()));
    Action("mniEdit")->trigger();
    window->tvPribopLib->setCurrentItem(window->tvPribopLib->topLevelItem(0));
    apply(4);
    EXPECT_EQ(txtTip->text(), Q("НЕТ ВЫБРАННОГО ТИПА"));
    EXPECT_EQ(Status(), Q("Групп - 2 Типов - 3 Приборов - 9"));
}

TEST_F(FrmPriborLibEditTest, PanelFadesOutAtTheFirstLoadAndEachFadeStartsOnlyWhenSwitchedOn) {
    AddSmallCatalog();
    Open();
    // aniOpacity fades the panel in and aniOpacity2 fades it out; both animate the same target's
    // opacity.
    auto* fadeIn = Control<QPropertyAnimation>("aniOpacity");
    auto* fadeOut = Control<QPropertyAnimation>("aniOpacity2");
    // The fade-out started by the first load runs to its end, leaving opacity at 0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fadeOut->state() == QAbstractAnimation::Stopped; }, 5000));
    EXPECT_EQ(fadeOut->targetObject()->property("opacity").toDouble(), 0.0);

    // The panel is already faded out, so this starts nothing.
    window->FadeOut(); // already on
    EXPECT_EQ(fadeOut->state(), QAbstractAnimation::Stopped);
    window->FadeIn();
    EXPECT_EQ(fadeIn->state(), QAbstractAnimation::Running);
    window->FadeOut();
    // Starting one fade stops the other.
    EXPECT_EQ(fadeIn->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(fadeOut->state(), QAbstractAnimation::Running);
    EXPECT_EQ(fadeOut->targetObject()->property("opacity").toDouble(), 1.0) << "from its start value";
}

// ---- The filter ----

TEST_F(FrmPriborLibEditTest, FilterAppliesOnEnterOrButtonInUpperCaseAndEscapeOnlyEmptiesTheField) {
    AddSmallCatalog();
    Open();
    auto* field = Control<QLineEdit>("cedtFiltr");
    // Each character is sent as its own key event with its text, so the field inserts the Cyrillic
    // letters.
    field->setFocus();
    for (QChar ch : Q("колон"))
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    EXPECT_EQ(field->text(), Q("колон"));
    EXPECT_FALSE(window->IsLoading()) << "typing does not filter";
    EXPECT_EQ(lib->Filtr(), "");

    QTest::keyClick(field, Qt::Key_Return);
    // Return applies the field in upper case, stored in CP1251.
    EXPECT_EQ(lib->Filtr(), Utf8ToCp1251("КОЛОН"));
    WaitForLoad();
    EXPECT_EQ(TopTexts(), QStringList{Q("Арбония")});
    // Колонна А1 has no rows, hence the counts 1, 1 and 0.
    EXPECT_EQ(Status(), Q("Групп - 1 Типов - 1 Приборов - 0"));

    // Escape clears the field only; the applied filter and the tree stay as they were.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(window->isVisible()) << "Escape in the field does not close the window";
    EXPECT_FALSE(window->IsLoading());
    EXPECT_EQ(lib->Filtr(), Utf8ToCp1251("КОЛОН"));
    EXPECT_EQ(TopTexts(), QStringList{Q("Арбония")});

    // The button applies the now empty field, which clears the filter and shows both suppliers
    // again.
    Control<QToolButton>("btnFiltr")->click();
    WaitForLoad();
    EXPECT_EQ(lib->Filtr(), "");
    EXPECT_EQ(TopTexts(), (QStringList{Q("Керми"), Q("Арбония")}));
}

// ---- Files ----

struct SaveCase {
    // Save command to trigger.
    const char* command;
    // Name the file dialog returns.
    const char* chosen;
    // File expected to be written, relative to the sandbox folder.
    const char* written;
};

TEST_F(FrmPriborLibEditTest, SaveAppendsTheExtensionUnlessPresentKeepsABackupAndDoesNotReload) {
    AddSmallCatalog();
    lib->Items()[1]->Add(false); // the old layout leaves out types without sizes
    Open();
    // The new layout adds ".libx" unless that extension is already there in any case ("c.lib"
    // becomes "c.lib.libx"). The old layout adds ".lib" likewise ("d.libx" becomes "d.libx.lib").
    // "f.Lib" writes the existing "f.lib".
    const SaveCase cases[] = {
        {"mniSave", "a", "a.libx"},         {"mniSave", "b.LIBX", "b.LIBX"},
        {"mniSave", "c.lib", "c.lib.libx"}, {"mniSaveAsOld", "d.libx", "d.libx.lib"},
        {"mniSaveAsOld", "e", "e.lib"},     {"mniSaveAsOld", "f.Lib", "f.lib"},
        // A file whose name differs only in case is the one written, as on Windows, and recorded.
        {"mniSaveAsOld", "g.LIB", "g.LIB"}, {"mniSave", "h.libx", "H.LIBX"},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.chosen);
        const fs::path written = Dir() / c.written;
        // The target exists beforehand, so the overwrite question is asked and a backup is made.
        platform::WriteFileSafely(written, "old", platform::Backup::None);
        // Taken per case because each save moves PribLib to the file just written.
        const std::string before = PribLib();
        dialogs->questions.clear();
        // Yes to the overwrite question.
        dialogs->answers.push_back(true);
        dialogs->fileAnswers.push_back(Dir() / c.chosen);
        Action(c.command)->trigger();
        EXPECT_FALSE(window->IsLoading());
        ASSERT_TRUE(dialogs->messages.empty()) << dialogs->messages.front();
        EXPECT_EQ(dialogs->questions, std::vector<std::string>{"Файл " + written.string() +
                                                               " уже существует.\nЗаменить его?"})
            << "the question names the file written";
        const auto& request = dialogs->fileRequests.back();
        const bool old = std::string_view(c.command) == "mniSaveAsOld";
        EXPECT_TRUE(request.save);
        // Filters are "pattern|pattern" pairs, one per layout.
        EXPECT_EQ(request.filter, old ? "*.lib|*.lib" : "*.libx|*.libx");
        // The dialog starts in the folder of the current catalog path, proposing its stem with the
        // layout's extension.
        EXPECT_EQ(request.initialDir, platform::AnsiToPath(before).parent_path());
        EXPECT_EQ(request.initialName,
                  platform::PathToAnsi(platform::AnsiToPath(before).stem()) + (old ? ".lib" : ".libx"));
        // The catalog path and its label follow the file written, spelled as it exists on disk.
        EXPECT_EQ(PribLib(), platform::PathToAnsi(written));
        EXPECT_EQ(window->txtStatus2->text(), QString::fromStdString(PribLib()));
        // The backup is the target's name plus ".bak" and holds the replaced content.
        EXPECT_EQ(platform::ReadWholeFile(written.string() + ".bak"), "old");
        auto copy = TPriborLib::NewInstance();
        // Reading the file back must give as many types as the catalog holds.
        copy->Open(written);
        EXPECT_EQ(copy->Items().size(), lib->Items().size());
    }
}

TEST_F(FrmPriborLibEditTest, FailedOrCancelledSaveKeepsThePath) {
    AddSmallCatalog();
    Open();
    const std::string before = PribLib();
    for (const char* command : {"mniSave", "mniSaveAsOld"}) {
        SCOPED_TRACE(command);
        // No file chosen: nothing is written and nothing is shown.
        dialogs->fileAnswers.push_back(std::nullopt);
        Action(command)->trigger();
        // A folder that does not exist makes the write fail with one message.
        dialogs->fileAnswers.push_back(Dir() / "missing folder" / "x");
        Action(command)->trigger();
        EXPECT_EQ(dialogs->messages.size(), 1u) << "the failure is shown";
        dialogs->messages.clear();
        // Declined: the file the name becomes is left alone.
        const fs::path taken = Dir() / (std::string_view(command) == "mniSave" ? "taken.libx" : "taken.lib");
        platform::WriteFileSafely(taken, "taken", platform::Backup::None);
        // The chosen name gets the layout's extension and so names the file just created, which
        // brings the overwrite question.
        dialogs->fileAnswers.push_back(Dir() / "taken");
        Action(command)->trigger();
        EXPECT_EQ(dialogs->questions.size(), 1u);
        dialogs->questions.clear();
        // The existing file keeps its content and gets no backup.
        EXPECT_EQ(platform::ReadWholeFile(taken), "taken");
        EXPECT_FALSE(fs::exists(taken.string() + ".bak"));
        // None of the three attempts moves the catalog path.
        EXPECT_EQ(PribLib(), before);
        EXPECT_EQ(window->txtStatus2->text(), QString::fromStdString(before));
    }
}

TEST_F(FrmPriborLibEditTest, OpenReplacesTheCatalogAndReloads) {
    AddSmallCatalog();
    auto other = TPriborLib::NewInstance();
    TPriborClass* otherType = other->Add();
    otherType->SetPostavka("Other");
    otherType->Add(false);
    const fs::path file = Dir() / "other.lib";
    // Written in the old layout so that Open reads a ".lib" file.
    other->SaveOld(file);
    Open();

    // A cancelled Open starts no load and keeps the path.
    dialogs->fileAnswers.push_back(std::nullopt);
    Action("mniOpen")->trigger();
    // Open offers both layouts.
    EXPECT_EQ(dialogs->fileRequests.back().filter, "*.libx|*.libx;*.lib|*.lib");
    EXPECT_EQ(dialogs->fileRequests.back().initialName, "start.libx");
    EXPECT_FALSE(window->IsLoading()) << "cancelled";
    EXPECT_EQ(PribLib(), platform::PathToAnsi(Dir() / "start.libx"));

    dialogs->fileAnswers.push_back(file);
    // Choose waits for the reload that a successful Open starts.
    Choose("mniOpen");
    EXPECT_EQ(TopTexts(), QStringList{Q("Other")});
    EXPECT_EQ(PribLib(), platform::PathToAnsi(file));
    EXPECT_EQ(window->txtStatus2->text(), QString::fromStdString(PribLib()));
}

TEST_F(FrmPriborLibEditTest, FailedOpenLeavesAUsableWindowTheCatalogsTreeAndThePreviousPath) {
    AddSmallCatalog();
    const fs::path damaged = Dir() / "damaged.libx";
    // Bytes that do not form a catalog file, so reading them fails.
    platform::WriteFileSafely(damaged, std::string(200, '\x7f'), platform::Backup::None);
    Open();
    const std::string before = PribLib();
    // A size editor open on a type keeps it: a failed read replaces no type.
    Control<QTreeWidget>("tvPribopLib")->setCurrentItem(ItemOf(lib->Items()[0].get()));
    Action("mniEdit")->trigger();
    ASSERT_EQ(window->findChildren<TfrmEdit*>().size(), 1);
    QPointer<TfrmEdit> editor = window->findChildren<TfrmEdit*>().front();

    // A file that does not exist and one that cannot be read; each gives exactly one message.
    for (const fs::path& file : {Dir() / "missing.libx", damaged}) {
        SCOPED_TRACE(file.string());
        dialogs->messages.clear();
        dialogs->fileAnswers.push_back(file);
        Choose("mniOpen");
        ASSERT_EQ(dialogs->messages.size(), 1u);
        // Only the missing file's message text is checked in full.
        if (file.filename() == "missing.libx") {
            EXPECT_EQ(dialogs->messages[0], "Отсутствует файл: " + file.string());
        }
        EXPECT_EQ(PribLib(), before);
        EXPECT_EQ(window->txtStatus2->text(), QString::fromStdString(before));
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(TreeHoldsOnlyCatalogTypes());
        // The tree keeps one item per supplier group of the catalog.
        EXPECT_EQ(window->tvPribopLib->topLevelItemCount(), int(lib->PriborPostavList().size()));
    }
    ASSERT_FALSE(editor.isNull());
    // The editor still holds the same type object, so a failed read replaced no type.
    EXPECT_EQ(editor->PriborClass(), lib->Items()[0].get());

    // Still usable: a type can be added.
    Choose("mniAddTipPrib");
    EXPECT_TRUE(TopTexts().contains(Q("Новый поставщик")));
}

TEST_F(FrmPriborLibEditTest, OpenOfAFileReadOnlyInPartChangesNothingSoASaveKeepsTheWholeCatalog) {
    AddSmallCatalog();
    const fs::path other = WriteUnreadableAtTheLast("B.libx", {"B1", "B2", "B3"});
    Open();
    // A change made in memory only, which a later save must keep.
    lib->Items()[0]->SetNameP(Utf8ToCp1251("Изменён")); // not saved yet
    Choose("mniUpdate");
    // One checked type, so the selection count before and after the open can be compared.
    ItemOf(lib->Items()[1].get())->setCheckState(0, Qt::Checked);
    const std::vector<std::string> names = Names();
    const TPriborClass* first = lib->Items()[0].get();
    const QStringList tree = TreeTexts();
    const std::string path = PribLib();

    // A file whose read fails at its last type.
    dialogs->fileAnswers.push_back(other);
    Choose("mniOpen");
    ASSERT_EQ(dialogs->messages.size(), 1u);
    // The message names the file that failed.
    EXPECT_NE(dialogs->messages[0].find("B.libx"), std::string::npos) << dialogs->messages[0];
    // Names, the first type's object, the tree, the checked count and the path all stay as before.
    EXPECT_EQ(Names(), names);
    EXPECT_EQ(lib->Items()[0].get(), first);
    EXPECT_EQ(TreeTexts(), tree);
    EXPECT_EQ(Panel1SelectCount(), 1u);
    EXPECT_EQ(PribLib(), path);
    EXPECT_EQ(window->txtStatus2->text(), QString::fromStdString(path));

    dialogs->messages.clear();
    // Saving back to the current path must write the whole catalog.
    dialogs->fileAnswers.push_back(platform::AnsiToPath(path));
    Action("mniSave")->trigger();
    EXPECT_TRUE(dialogs->questions.empty()) << "the catalog is whole";
    ASSERT_TRUE(dialogs->messages.empty()) << dialogs->messages.front();
    auto saved = TPriborLib::NewInstance();
    saved->Open(platform::AnsiToPath(path));
    ASSERT_EQ(saved->Items().size(), names.size());
    // The change made before the failed open is in the saved file.
    EXPECT_EQ(platform::Cp1251ToUtf8(saved->Items()[0]->NameP()), "Изменён");
}

TEST_F(FrmPriborLibEditTest, ACatalogReadOnlyInPartIsSavedOverAFileOnlyWhenTheUserAgrees) {
    // The library read its catalog file before the editor opened, and the read failed midway.
    const fs::path file = WriteUnreadableAtTheLast("start.libx", {"A1", "A2", "A3"});
    // Kept to check the backup made when the file is finally overwritten.
    const std::string whole = platform::ReadWholeFile(file);
    // The read throws; the types read so far stay in the catalog.
    EXPECT_THROW(lib->Open(file), catalog::CatalogError);
    // The catalog is not empty, so NewPriborLibEditor does not read the file again.
    Open();
    ASSERT_EQ(lib->Items().size(), 3u) << "the part read stays for the host";

    for (const char* command : {"mniSave", "mniSaveAsOld"}) {
        SCOPED_TRACE(command);
        const bool old = std::string_view(command) == "mniSaveAsOld";
        const fs::path target = Dir() / (old ? "start.lib" : "start.libx");
        // The old-layout target is created so that it too brings the overwrite question; the
        // new-layout target is the catalog file itself.
        if (old) platform::WriteFileSafely(target, "old", platform::Backup::None);
        const std::string before = platform::ReadWholeFile(target);
        dialogs->questions.clear();
        // Yes to overwriting, then no to saving a catalog that was read only in part.
        dialogs->answers = {true, false}; // replace the file, but not with a part
        dialogs->fileAnswers.push_back(target);
        Action(command)->trigger();
        ASSERT_EQ(dialogs->questions.size(), 2u);
        EXPECT_EQ(dialogs->questions[1],
                  "База приборов прочитана не полностью.\nСохранить её в файл " + target.string() + "?");
        // A declined save leaves the target unchanged, makes no backup and keeps the path.
        EXPECT_EQ(platform::ReadWholeFile(target), before);
        EXPECT_FALSE(fs::exists(target.string() + ".bak"));
        EXPECT_EQ(PribLib(), platform::PathToAnsi(file));
    }

    // Yes to both questions writes the file.
    dialogs->answers = {true, true};
    dialogs->fileAnswers.push_back(file);
    Action("mniSave")->trigger();
    // The backup holds the original bytes of the file that was read in part.
    EXPECT_EQ(platform::ReadWholeFile(file.string() + ".bak"), whole);
    auto saved = TPriborLib::NewInstance();
    saved->Open(file);
    EXPECT_EQ(saved->Items().size(), 3u);

    // Written whole, the catalog is no longer a part of a file: later saves ask nothing.
    dialogs->questions.clear();
    dialogs->fileAnswers.push_back(Dir() / "new.libx");
    Action("mniSave")->trigger();
    EXPECT_TRUE(dialogs->questions.empty());
    EXPECT_TRUE(fs::exists(Dir() / "new.libx"));
}

TEST_F(FrmPriborLibEditTest, NewPriborLibEditorOpensAnEmptyCatalogFromPribLibOnly) {
    AddSmallCatalog();
    // The start file now holds the small catalog.
    lib->Save(Dir() / "start.libx");
    auto empty = TPriborLib::NewInstance();
    // An empty catalog is filled from the PribLib file: 3 types.
    auto opened = editor::NewPriborLibEditor(*empty, *paths);
    EXPECT_EQ(empty->Items().size(), 3u);
    EXPECT_EQ(opened->PriborLib(), empty.get());
    EXPECT_EQ(opened->Paths(), paths);

    AddType({"Ещё", "Тип", 0});
    // The window made here is discarded at once; only the effect on the catalog is checked.
    editor::NewPriborLibEditor(*lib, *paths);
    // 3 types plus "Ещё" make 4, so nothing was read in.
    EXPECT_EQ(lib->Items().size(), 4u) << "a catalog with types is not read again";

    paths->SetPribLib(platform::PathToAnsi(Dir() / "missing.libx"));
    auto none = TPriborLib::NewInstance();
    // An empty catalog whose PribLib file is missing makes the editor fail to open.
    EXPECT_ANY_THROW(editor::NewPriborLibEditor(*none, *paths));
}

// Imports the table through the menu, starting the import as soon as its dialog shows.
void ImportTable(const fs::path& aTable) {
    // Four semicolon-separated rows; the import is expected to report two types, three sizes and
    // one skipped row.
    std::ofstream(aTable, std::ios::binary) << "Radiator R;S1;900\n;S2;800\n; ;kW\nPanel P;S3;700\n";
    // The zero timer fires inside the modal loop of the import dialog, which by then is the active
    // modal widget.
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<editor::TfrmImport*>(QApplication::activeModalWidget());
        // Without the dialog, the failure is recorded and nothing is accepted.
        if (!form) return ADD_FAILURE() << "no import dialog";
        // Type name in column 0, size name in column 1, output and length both in column 2, and
        // the supplier given as text.
        form->Maska.SetNameTip(0);
        form->Maska.SetNamePrib(1);
        form->Maska.SetKwt(2);
        form->Maska.SetDlina(2);
        form->Maska.SetPostavshik("Zavod");
        form->accept();
    });
}

TEST_F(FrmPriborLibEditTest, ImportAddsTheTableAndSelectsTheLastSupplier) {
    AddSmallCatalog();
    const fs::path table = Dir() / "table.csv";
    Open();
    dialogs->fileAnswers.push_back(table);
    ImportTable(table);
    Choose("mniImport");
    EXPECT_EQ(dialogs->messages,
              std::vector<std::string>{"Импортировано ТИПов: 2, размеров: 3. Пропущено строк: 1."});
    EXPECT_TRUE(dialogs->warnings.empty());
    EXPECT_EQ(dialogs->fileRequests.back().filter, "*.csv|*.csv");
    // 3 types plus the 2 imported.
    EXPECT_EQ(lib->Items().size(), 5u);
    EXPECT_EQ(TopTexts().back(), Q("Zavod"));
    // The new supplier is last, current and the only one expanded.
    EXPECT_EQ(Current(), Q("Zavod"));
    EXPECT_EQ(Expanded(), QStringList{Q("Zavod")});
    // The import's progress bar is hidden again after the import.
    EXPECT_FALSE(Control<QProgressBar>("pbImp")->isVisible());
}

// A vendor's folder is often read-only: the import stands and shows, then a warning names the mask.
TEST_F(FrmPriborLibEditTest, UnwritableMaskIsAWarningAfterTheImportShows) {
    AddSmallCatalog();
    // A table name whose mask name is longer than any file name may be.
    const fs::path table = Dir() / (std::string(248, 't') + ".csv");
    Open();
    dialogs->fileAnswers.push_back(table);
    ImportTable(table);
    Choose("mniImport");
    EXPECT_EQ(TopTexts().back(), Q("Zavod"));
    EXPECT_EQ(dialogs->messages.size(), 1u);
    ASSERT_EQ(dialogs->warnings.size(), 1u);
    // The warning names the mask file, and comes in addition to the import's message.
    EXPECT_NE(dialogs->warnings[0].find(table.filename().string() + ".ini"), std::string::npos)
        << dialogs->warnings[0];
}

TEST_F(FrmPriborLibEditTest, FailedImportShowsItsErrorAndKeepsTheTree) {
    AddSmallCatalog();
    Open();
    // No import dialog is scripted here; the missing table gives one message and starts no load.
    dialogs->fileAnswers.push_back(Dir() / "missing.csv");
    Action("mniImport")->trigger();
    EXPECT_EQ(dialogs->messages.size(), 1u);
    EXPECT_FALSE(window->IsLoading());
    EXPECT_EQ(TopTexts(), (QStringList{Q("Керми"), Q("Арбония")}));
}

// ---- Adding, copying, deleting ----

TEST_F(FrmPriborLibEditTest, AddTypeGivesANumberedTypeWithOneRowUnderTheNewSupplier) {
    AddSmallCatalog();
    // With K1 numbered 2, a new plain type is expected to get 3.
    lib->Items()[0]->SetTip(2);
    Open();
    struct {
        const char* command;
        bool sekc;
        int tip;
    } const cases[] = {{"mniAddTipPrib", false, 3}, {"mniAddSekcTipPrib", true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Choose(c.command);
        const TPriborClass& added = *lib->Items().back();
        EXPECT_EQ(added.NameP(), Utf8ToCp1251("Новый тип"));
        EXPECT_EQ(added.Postavka(), Utf8ToCp1251("Новый поставщик"));
        EXPECT_EQ(added.SekcPribor(), c.sekc);
        EXPECT_EQ(added.Tip(), c.tip);
        ASSERT_EQ(added.Items().size(), 1u);
        EXPECT_EQ(added.Items()[0]->Tip(), c.tip);
        EXPECT_NE(ItemOf(&added), nullptr);
        EXPECT_EQ(ItemOf(&added)->parent()->text(0), Q("Новый поставщик"));
        // The tree is left with no current item after the add.
        EXPECT_EQ(window->tvPribopLib->currentItem(), nullptr);
    }
}

TEST_F(FrmPriborLibEditTest, EditorOnATypeOrOnASupplier) {
    AddSmallCatalog();
    Open();
    // With nothing selected, no editor opens.
    Choose("mniEdit"); // nothing selected
    EXPECT_TRUE(window->findChildren<TfrmEdit*>().isEmpty());

    TPriborClass* k1 = lib->Items()[0].get();
    window->tvPribopLib->setCurrentItem(ItemOf(k1));
    Choose("mniEdit");
    ASSERT_EQ(window->findChildren<TfrmEdit*>().size(), 1);
    EXPECT_EQ(window->findChildren<TfrmEdit*>().front()->PriborClass(), k1);

    // With a supplier selected, the editor command adds a new type under a new supplier instead of
    // opening on a type.
    window->tvPribopLib->setCurrentItem(window->tvPribopLib->topLevelItem(1));
    Choose("mniEdit");
    ASSERT_EQ(lib->Items().size(), 4u);
    const TPriborClass* added = lib->Items().back().get();
    EXPECT_EQ(added->NameP(), Utf8ToCp1251("Новый тип"));
    // The added type has no item until the tree is loaded again.
    EXPECT_EQ(ItemOf(added), nullptr) << "shown from the next reload on";
    Choose("mniUpdate");
    EXPECT_EQ(ItemOf(added)->parent()->text(0), Q("Новый поставщик"));

    // Editors close with the window and never apply afterwards.
    std::vector<QPointer<TfrmEdit>> editors;
    for (TfrmEdit* form : window->findChildren<TfrmEdit*>())
        editors.emplace_back(form);
    window->close();
    QApplication::processEvents();
    for (const auto& form : editors)
        EXPECT_TRUE(form.isNull() || (!form->isVisible() && !form->PriborClass()));
}

TEST_F(FrmPriborLibEditTest, CopySupplierCopiesEveryTypeAndSelectsTheCopyCollapsed) {
    AddSmallCatalog();
    Open();
    window->tvPribopLib->expandAll();
    // Selecting either of the case-variant spellings copies the whole group: both Керми types.
    window->tvPribopLib->setCurrentItem(ItemOf(lib->Items()[2].get())); // a type of "керми"
    Choose("mniCopyPostTipPrib");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Радиатор К1", "Колонна А1", "Радиатор К2",
                                                 "Копия Радиатор К1", "Копия Радиатор К2"}));
    // Each copy's supplier is "Копия " plus its source's own spelling, and the two copies are then
    // grouped as one supplier.
    EXPECT_EQ(platform::Cp1251ToUtf8(lib->Items()[3]->Postavka()), "Копия Керми");
    EXPECT_EQ(platform::Cp1251ToUtf8(lib->Items()[4]->Postavka()), "Копия керми");
    EXPECT_EQ(TopTexts(), (QStringList{Q("Керми"), Q("Арбония"), Q("Копия Керми")}));
    EXPECT_EQ(Expanded(), QStringList{Q("Копия Керми")});
    EXPECT_EQ(Current(), Q("Копия Керми"));
}

TEST_F(FrmPriborLibEditTest, CopyTypeSelectsTheCopyWithOnlyItsSupplierExpanded) {
    AddSmallCatalog();
    Open();
    window->tvPribopLib->setCurrentItem(window->tvPribopLib->topLevelItem(0));
    // A supplier is selected, so copying a type does nothing.
    Choose("mniCopyTipPrib"); // a supplier: nothing
    EXPECT_EQ(lib->Items().size(), 3u);

    window->tvPribopLib->expandAll();
    window->tvPribopLib->setCurrentItem(ItemOf(lib->Items()[1].get()));
    Choose("mniCopyTipPrib");
    ASSERT_EQ(lib->Items().size(), 4u);
    EXPECT_EQ(Current(), Q("Копия Колонна А1"));
    EXPECT_EQ(TfrmPriborLibEdit::ItemPriborClass(window->tvPribopLib->currentItem()),
              lib->Items().back().get());
    // Only the copy's supplier is expanded.
    EXPECT_EQ(Expanded(), QStringList{Q("Арбония")});
}

// A type as the files keep it: its number, whether sectional, and each row's number and output.
using TypeInFile = std::tuple<int, bool, std::vector<std::pair<int, double>>>;

// Keyed by UTF-8 name; if two types shared a name, emplace would keep only the first.
std::map<std::string, TypeInFile> TypesByName(const TPriborLib& aLib) {
    std::map<std::string, TypeInFile> types;
    for (const auto& pribor : aLib.Items()) {
        std::vector<std::pair<int, double>> rows;
        for (const auto& row : pribor->Items())
            rows.emplace_back(row->Tip(), row->Kwt());
        types.emplace(platform::Cp1251ToUtf8(pribor->NameP()),
                      TypeInFile{pribor->Tip(), pribor->SekcPribor(), rows});
    }
    return types;
}

TEST_F(FrmPriborLibEditTest, CopiesAreTypesOfTheirOwnThatBothLayoutsGiveBackWhole) {
    struct {
        const char* command;
        bool sekc;
    } const cases[] = {{"mniCopyTipPrib", false},
                       {"mniCopyPostTipPrib", false},
                       {"mniCopyTipPrib", true},
                       {"mniCopyPostTipPrib", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.sekc ? " sectional" : ""));
        window.reset();
        lib = TPriborLib::NewInstance();
        // Plain types get their own numbers, 12 and 13; sectional types keep the number they were
        // given.
        int tip = 12;
        for (const char* name : {"Панель 500", "Панель 300"}) {
            // Sectional types get one row, plain ones two.
            TPriborClass* pribor = AddType({"Завод", name, c.sekc ? 1 : 2});
            pribor->SetSekcPribor(c.sekc);
            if (!c.sekc) pribor->SetTip(tip++);
            for (const auto& row : pribor->Items()) {
                // Each row carries its type's number, which the checks below expect copies to
                // keep.
                row->SetTip(pribor->Tip());
                row->SetKwt(c.sekc ? 0.185432 : 1.25); // per section in watts, else kilowatts to 3 decimals
            }
        }
        Open();
        window->tvPribopLib->expandAll();
        window->tvPribopLib->setCurrentItem(ItemOf(lib->Items()[0].get()));
        Choose(c.command);
        ASSERT_GT(lib->Items().size(), 2u);

        std::set<int> tips;
        for (const auto& pribor : lib->Items()) {
            SCOPED_TRACE(platform::Cp1251ToUtf8(pribor->NameP()));
            EXPECT_EQ(pribor->SekcPribor(), c.sekc);
            // Number 1 is expected exactly for sectional types, and never for plain ones.
            EXPECT_EQ(pribor->Tip() == 1, c.sekc);
            tips.insert(pribor->Tip());
            for (const auto& row : pribor->Items())
                EXPECT_EQ(row->Tip(), pribor->Tip());
        }
        if (!c.sekc) {
            // Plain copies get numbers of their own: as many distinct numbers as types.
            EXPECT_EQ(tips.size(), lib->Items().size()) << "each its own number";
        }

        const auto inMemory = TypesByName(*lib);
        // Each case saves to files of its own, so that no overwrite question comes between.
        const std::string stem = std::string(c.command) + (c.sekc ? "-sekc" : "");
        // Each file is written in one layout and read back; the types must match memory in number,
        // flag, row numbers and outputs.
        for (const auto& [command, file] :
             {std::pair{"mniSave", stem + ".libx"}, {"mniSaveAsOld", stem + ".lib"}}) {
            SCOPED_TRACE(file);
            dialogs->fileAnswers.push_back(Dir() / file);
            Action(command)->trigger();
            ASSERT_TRUE(dialogs->messages.empty()) << dialogs->messages.front();
            auto back = TPriborLib::NewInstance();
            back->Open(Dir() / file);
            EXPECT_EQ(TypesByName(*back), inMemory);
        }
    }
}

TEST_F(FrmPriborLibEditTest, DeleteAsksFirstAndDeletesTheSelectedAndCheckedTypesOnce) {
    AddSmallCatalog();
    // K3 has no rows and shares its supplier with K1 and K2.
    AddTypes({{"Керми", "Радиатор К3", 0}});
    Open();
    // Nothing selected and nothing checked: no question is asked.
    Choose("mniDelTip");
    EXPECT_TRUE(dialogs->questions.empty()) << "nothing selected, nothing checked";

    window->tvPribopLib->expandAll();
    TPriborClass* k2 = lib->Items()[2].get();
    TPriborClass* k3 = lib->Items()[3].get();
    ItemOf(k2)->setCheckState(0, Qt::Checked);
    ItemOf(k3)->setCheckState(0, Qt::Checked);
    ASSERT_EQ(Panel1SelectCount(), 2u);
    // K2 is both checked and current; it must be deleted once.
    window->tvPribopLib->setCurrentItem(ItemOf(k2));
    // An editor opened on K2 must let the type go when it is deleted.
    Action("mniEdit")->trigger();
    QPointer<TfrmEdit> editor = window->findChildren<TfrmEdit*>().front();

    // Declining keeps all four types.
    dialogs->answers.push_back(false);
    Choose("mniDelTip");
    ASSERT_EQ(dialogs->questions, std::vector<std::string>{"Удалить выделенные ТИПы приборов ?"});
    EXPECT_EQ(lib->Items().size(), 4u);

    dialogs->answers.push_back(true);
    Choose("mniDelTip");
    EXPECT_TRUE(dialogs->messages.empty());
    EXPECT_EQ(Names(), (std::vector<std::string>{"Радиатор К1", "Колонна А1"}));
    EXPECT_TRUE(editor.isNull() || editor->PriborClass() == nullptr)
        << "the editor of a deleted type forgets it";
    // The current item becomes the supplier of the deleted type.
    EXPECT_EQ(Current(), Q("Керми")) << "the deleted type's supplier";
    // Deleting empties the checked set.
    EXPECT_EQ(Panel1SelectCount(), 0u);
    EXPECT_TRUE(TreeHoldsOnlyCatalogTypes());
}

// ---- What is being typed ----

// Where the user is still typing in the panel of the selected type, and what the type then holds.
struct TypingCase {
    // Label for the failure trace.
    const char* where;
    // Leaves a value typed in the panel but not committed.
    std::function<void(TfrmPriborLibEdit&)> type;
    // Tells whether the type read back from file holds the typed value.
    std::function<bool(const TPriborClass&)> taken;
};

const TypingCase kTypingCases[] = {
    {"output cell of the first size row",
     [](TfrmPriborLibEdit& aWindow) {
         auto* sizes = aWindow.findChild<QTableView*>(QStringLiteral("grdPriborData"));
         // The cell editor is left open with "9,999", a decimal comma.
         ASSERT_NE(testenv::TypeIntoCell(*sizes, sizes->model()->index(0, 1), Q("9,999")), nullptr);
     },
     [](const TPriborClass& aType) { return aType.Items()[0]->Kwt() == 9.999; }},
    // Beyond its bound, the number waits for the edit to end.
    {"number box",
     [](TfrmPriborLibEdit& aWindow) {
         auto* box = aWindow.findChild<editor::TNumberBox*>(QStringLiteral("spnA"));
         box->setFocus();
         box->selectAll();
         // Eight digits are typed, and 9999999, seven nines, is the value expected to be taken.
         QTest::keyClicks(box, Q("12345678"));
     },
     [](const TPriborClass& aType) { return aType.A() == 9999999; }},
    {"text box",
     [](TfrmPriborLibEdit& aWindow) {
         auto* edit = aWindow.findChild<QLineEdit*>(QStringLiteral("edtKomentar"));
         edit->setFocus();
         QTest::keyClicks(edit, Q("Nota"));
     },
     [](const TPriborClass& aType) { return aType.Koment() == "Nota"; }},
};

TEST_F(FrmPriborLibEditTest, CommandsTakeWhatIsBeingTypedFirst) {
    // The commands that load the tree again, each with what the user answers on the way.
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"mniCopyTipPrib", [] {}},
        {"mniCopyPostTipPrib", [] {}},
        {"mniAddTipPrib", [] {}},
        {"mniUpdate", [] {}},
        // The selected type goes with every deletion; declined, the command changes nothing else.
        {"mniDelTip", [this] { dialogs->answers.push_back(false); }},
        {"mniImport",
         [this] {
             dialogs->fileAnswers.push_back(Dir() / "table.csv");
             ImportTable(Dir() / "table.csv");
         }},
    };
    // Six commands times three typing places: 18 runs, each with a fresh catalog and window.
    for (const auto& [command, answer] : commands) {
        for (const TypingCase& typing : kTypingCases) {
            SCOPED_TRACE(std::string(command) + ", " + typing.where);
            window.reset();
            lib = TPriborLib::NewInstance();
            AddSmallCatalog();
            Open();
            window->tvPribopLib->expandAll();
            window->tvPribopLib->setCurrentItem(ItemOf(lib->Items()[0].get()));
            // The value is typed after the type is selected and before the command runs.
            typing.type(*window);
            answer();
            Choose(command);
            // Import shows its counts message; the other commands must show none.
            EXPECT_TRUE(dialogs->messages.empty() || std::string_view(command) == "mniImport");

            const fs::path file = Dir() / "typed.libx";
            // A round trip through a file checks that the typed value reached the catalog; K1 is
            // still the first type after each command.
            lib->Save(file);
            auto back = TPriborLib::NewInstance();
            back->Open(file);
            EXPECT_TRUE(typing.taken(*back->Items()[0]));
        }
    }
}

TEST_F(FrmPriborLibEditTest, ABoxTypedIntoWithNoNumberStopsEveryCommandWithItsMessage) {
    AddSmallCatalog();
    Open();
    window->tvPribopLib->expandAll();
    TPriborClass* k1 = lib->Items()[0].get();
    window->tvPribopLib->setCurrentItem(ItemOf(k1));
    const double a = k1->A();
    auto* box = Control<editor::TNumberBox>("spnA");
    box->selectAll();
    // A lone "-" is no number, so the box cannot give its value back.
    QTest::keyClicks(box, Q("-"));
    // A menu command, a click on another type, closing.
    Choose("mniAddTipPrib");
    QTest::mouseClick(window->tvPribopLib->viewport(), Qt::LeftButton, {},
                      window->tvPribopLib->visualItemRect(ItemOf(lib->Items()[1].get())).center());
    window->close();

    // Each attempt shows the same message and is stopped.
    EXPECT_EQ(dialogs->messages, std::vector<std::string>(3, "'-' is not a valid integer value"));
    // Nothing took effect: no type added, K1 still current, the window open, the box text kept and
    // the type's value unchanged.
    EXPECT_EQ(lib->Items().size(), 3u);
    EXPECT_EQ(Current(), Q("Радиатор К1"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(box->text(), Q("-"));
    EXPECT_EQ(k1->A(), a);
}

TEST_F(FrmPriborLibEditTest, DeleteByConditionOnlyShowsItsMessage) {
    AddSmallCatalog();
    Open();
    // The command only shows its message and deletes nothing.
    Choose("mniDelUsl");
    EXPECT_EQ(dialogs->messages, std::vector<std::string>{"Условие не определено!"});
    EXPECT_EQ(lib->Items().size(), 3u);
}

} // namespace
