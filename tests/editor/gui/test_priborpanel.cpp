/*
 * Drives the catalog editor window offscreen through its widgets and checks what reaches the
 * catalog types. The fixture builds a TPriborLib with fully valued types, opens TfrmPriborLibEdit
 * over it and waits for the tree to load. For the test's duration it swaps in scripted dialogs and
 * restores the previous ones afterwards. Snapshot and With compare every gettable property of a
 * type before and after an edit, so any change a test did not expect fails it. The tests select,
 * check and edit through the tree, the bound controls and both grids, then check TNumberBox and
 * TDropDownList on their own under RussianSettings.
 */
#include "editor/gui/priborpanel.h"
#include "editor/gui/qttext.h"

#include "catalog/priborlib.h"
#include "editor/gui/dropdownlist.h"
#include "editor/gui/frmpriborlibedit.h"
#include "editor/gui/numberbox.h"
#include "editor/gui/sizegridmodel.h"
#include "platform/cp1251.h"
#include "platform/numformat.h"
#include "tests/support/celledit.h"
#include "tests/support/scripteddialogs.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using catalog::PropertyKind;
using catalog::PropertyValue;
using catalog::TPriborClass;
using catalog::TPriborLib;
using editor::TDropDownList;
using editor::TfrmPriborLibEdit;
using editor::TNumberBox;
using editor::TSizeGridModel;
using platform::Utf8ToCp1251;

namespace {

using editor::Q;

// Every valued property of a type, in table order, to compare a type before and after an edit.
std::vector<PropertyValue> Snapshot(const TPriborClass& aPriborClass) {
    // Properties without a getter are skipped, so With must skip exactly the same ones to keep
    // positions aligned.
    std::vector<PropertyValue> values;
    for (const auto& property : TPriborClass::Properties().All())
        if (property.get) values.push_back(property.get(aPriborClass));
    return values;
}

// The snapshot with some properties replaced.
std::vector<PropertyValue> With(std::vector<PropertyValue> values,
                                std::initializer_list<std::pair<std::string_view, PropertyValue>> changes) {
    // index counts only properties that have a getter, matching the positions Snapshot filled. A
    // name in changes that matches no property is ignored without error.
    int index = 0;
    for (const auto& property : TPriborClass::Properties().All()) {
        if (!property.get) continue;
        for (const auto& [name, value] : changes)
            if (property.name == name) values[std::size_t(index)] = value;
        ++index;
    }
    return values;
}

// A date serial far from today, given to DateEditing by AddType, so a test can tell when an action
// left the edit date alone.
const double kLongAgo = 41703; // 2014-03-05

// The regional settings the system is made for, put back afterwards.
class RussianSettings {
public:
    // The current separators and format are saved before being overridden, so the destructor
    // restores them when the scope ends, even after a failed expectation.
    RussianSettings()
        : fSeparator(platform::DecimalSeparator()), fDateFormat(platform::ShortDateFormat()),
          fDateSeparator(platform::DateSeparator()) {
        // The comma separator is what expected texts such as "1,01" rely on, and the dot date
        // separator gives the dotted dates in the status line.
        platform::SetDecimalSeparator(',');
        platform::SetShortDateFormat("dd/MM/yyyy");
        platform::SetDateSeparator('.');
    }
    ~RussianSettings() {
        platform::SetDecimalSeparator(fSeparator);
        platform::SetShortDateFormat(fDateFormat);
        platform::SetDateSeparator(fDateSeparator);
    }

private:
    char fSeparator;
    std::string fDateFormat;
    char fDateSeparator;
};

// The editor window over a small catalog, shown offscreen with its tree loaded.
class PriborPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Replaces the global dialog provider so confirmations are answered from fDialogs->answers
        // instead of waiting on a real dialog.
        fPreviousDialogs = platform::SetDialogs(std::make_unique<platform::ScriptedDialogs>());
        // The cast holds because the provider just installed is a ScriptedDialogs.
        fDialogs = static_cast<platform::ScriptedDialogs*>(&platform::CurrentDialogs());
    }
    void TearDown() override {
        // The window is destroyed while the scripted dialogs are still installed, and only then
        // are the previous ones put back.
        fWindow.reset();
        platform::SetDialogs(std::move(fPreviousDialogs));
    }

    // A type with a value of its own in every bound property, all within the controls' bounds.
    TPriborClass* AddType(const char* aPostavka, const char* aName) {
        // Texts go through Utf8ToCp1251 because the catalog holds single-byte text, and the tests
        // compare against converted strings too.
        TPriborClass* t = fLib->Add();
        t->SetNameP(Utf8ToCp1251(aName));
        t->SetPostavka(Utf8ToCp1251(aPostavka));
        t->SetAdress(Utf8ToCp1251("ул. Мира, 1"));
        t->SetKoment(Utf8ToCp1251("высота 500"));
        t->SetA(1000.123456789);
        t->SetDTm(64.5);
        t->SetG(359.25);
        t->Setbeta1(1.0123456789);
        // 0.1 + 0.2 is not exactly 0.3, so any path that round-trips through the shown text would
        // change it.
        t->Setbeta2(0.1 + 0.2);
        t->Setbeta3(1.07);
        t->SetDyPatrubka(20);
        t->SetDy(25);
        t->SetHod(4);
        t->SetColJarus(3);
        t->SetOtvod(6);
        t->SetKMSsek14(2.95);
        // Differs from its two-decimal display only far past the second decimal, so rounding by a
        // box would show up as a change.
        t->SetKMSsek13_19(1.7000000001);
        t->SetKMSsek20(1.3);
        t->SetGrup(2);
        t->SetMatTrub(3);
        t->SetIzgTerm(2);
        t->SetTipTerm1Tr(5);
        t->SetTipTerm2Tr(20);
        t->SetTip(12);
        t->DateCreate = platform::EncodeDate(2013, 2, 1);
        t->DateEditing = kLongAgo;
        // Three size rows, which the status line reports as the device count.
        for (const char* row : {"R100", "R300", "R500"}) {
            catalog::TPriborStr* r = t->Add(false);
            r->SetName(row);
            r->SetKwt(0.5);
            r->SetVisota(500);
        }
        return t;
    }

    void Open(bool aMultiSelect = false) {
        fLib->Update();
        fWindow = std::make_unique<TfrmPriborLibEdit>(nullptr);
        fWindow->SetPriborLib(fLib.get());
        fWindow->show();
        // Loading finishes asynchronously; waiting on IsLoading makes sure the tree items exist
        // before tests look them up.
        WaitForLoad();
        if (aMultiSelect) {
            // Triggering mniVisibleChecked starts another load, so the wait is repeated before the
            // tree is used.
            fWindow->findChild<QAction*>(QStringLiteral("mniVisibleChecked"))->trigger();
            WaitForLoad();
        }
        fWindow->tvPribopLib->expandAll();
    }

    // Types T1, T2 and T3 of one supplier; T2 and T3 checked (T1 too when asked), T1 selected.
    void OpenThree(bool aCheckT1) {
        t1 = AddType("Завод", "T1");
        t2 = AddType("Завод", "T2");
        t3 = AddType("Завод", "T3");
        Open();
        // Checks are made before T1 is selected, so selecting T1 is the last thing the panel sees
        // before a test edits.
        if (aCheckT1) Check(t1);
        Check(t2);
        Check(t3);
        Select(t1);
    }

    void WaitForLoad() {
        // Polls for up to 10 seconds. An ASSERT in a void helper returns only from the helper, so
        // the calling test carries on after a timeout.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !fWindow->IsLoading(); }, 10000));
    }

    QTreeWidgetItem* ItemOf(const TPriborClass* aPriborClass) const {
        // Walks every tree item, suppliers included, matching by the type pointer the item
        // carries. A miss records a failure and returns null.
        for (QTreeWidgetItemIterator it(fWindow->tvPribopLib); *it; ++it)
            if (TfrmPriborLibEdit::ItemPriborClass(*it) == aPriborClass) return *it;
        ADD_FAILURE() << "no item";
        return nullptr;
    }
    // Only items that ItemPostav recognises as suppliers are matched, by the text in column 0.
    QTreeWidgetItem* PostavItem(const char* aName) const {
        for (QTreeWidgetItemIterator it(fWindow->tvPribopLib); *it; ++it)
            if (TfrmPriborLibEdit::ItemPostav(*it) && (*it)->text(0) == Q(aName)) return *it;
        ADD_FAILURE() << "no supplier " << aName;
        return nullptr;
    }
    void Select(const TPriborClass* aPriborClass) {
        fWindow->tvPribopLib->setCurrentItem(ItemOf(aPriborClass));
    }
    void Check(const TPriborClass* aPriborClass, bool aChecked = true) {
        // The check state is set on the tree item directly; tests then read the window's select
        // list and status line to see what followed.
        ItemOf(aPriborClass)->setCheckState(0, aChecked ? Qt::Checked : Qt::Unchecked);
    }

    template <class W> W* Control(const char* aName) const {
        // Finds a control by object name anywhere under the window. A missing name fails the test
        // but still returns null to the caller.
        W* widget = fWindow->findChild<W*>(QString::fromLatin1(aName));
        EXPECT_NE(widget, nullptr) << aName;
        return widget;
    }
    QString Status3() const { return fWindow->txtStatus3->text(); }

    // Declared first, so the regional settings are in force before the library and window exist
    // and are restored only after both are gone.
    RussianSettings fSettings;
    // Members are destroyed in reverse order and TearDown resets the window first, so the library
    // outlives the window that edits it.
    std::unique_ptr<TPriborLib> fLib = TPriborLib::NewInstance();
    std::unique_ptr<TfrmPriborLibEdit> fWindow;
    platform::ScriptedDialogs* fDialogs = nullptr;
    std::unique_ptr<platform::Dialogs> fPreviousDialogs;
    // Set by OpenThree or by a test itself; they point at types inside fLib.
    TPriborClass* t1 = nullptr;
    TPriborClass* t2 = nullptr;
    TPriborClass* t3 = nullptr;
};

// A control, its Qt property and what it shows for the type of AddType.
struct Shown {
    const char* control;
    const char* qtProperty;
    QVariant value;
};

TEST_F(PriborPanelTest, SelectingTypeFillsEveryControlAndStatusLine) {
    TPriborClass* t = AddType("Завод", "Тип 1");
    Open();
    Select(t);

    // Each entry compares a Qt property as a QVariant, so whole-number boxes expect doubles such
    // as 20.0 and lists expect their int index.
    const Shown shown[] = {
        {"edtName", "text", Q("Тип 1")},
        {"edtPostav", "text", Q("Завод")},
        {"edtAdress", "text", Q("ул. Мира, 1")},
        {"edtKomentar", "text", Q("высота 500")},
        {"spnA", "value", 1000.123456789},
        {"spndTnu", "value", 64.5},
        {"spnG", "value", 359.25},
        {"spnBeta1", "value", 1.0123456789},
        {"spnBeta2", "value", 0.1 + 0.2},
        {"spnBeta3", "value", 1.07},
        {"spnDyPatrubka", "value", 20.0},
        {"spnDyGreushElem", "value", 25.0},
        {"spnChisloHodov", "value", 4.0},
        {"spnChisloRiadov", "value", 3.0},
        {"spnChisloOtvodov", "value", 6.0},
        {"spnKMSDy_14", "value", 2.95},
        {"spnKMSsek13_19", "value", 1.7000000001},
        {"spnKMSsek20", "value", 1.3},
        {"pbxHidroGrupp", "currentIndex", 2},
        {"pbxMaterGreushElem", "currentIndex", 3},
        {"pbxPostList", "currentIndex", 2},
        {"cbbTipTerm1Tr", "currentIndex", 5},
        {"cbbTipTerm2Tr", "currentIndex", 20},
        {"chk1SekPrib", "checked", false},
    };
    for (const Shown& s : shown)
        EXPECT_EQ(Control<QObject>(s.control)->property(s.qtProperty), s.value) << s.control;
    // The label combines Tip, the size-row count and both dates, formatted with the dot separator
    // set by RussianSettings.
    EXPECT_EQ(Control<QLabel>("txtTip")->text(),
              Q("Тип прибора 12 всего приборов - 3, добавлен 01.02.2013, изменён 05.03.2014"));
    // What the boxes show: whole parts, two decimals, whole values bare.
    EXPECT_EQ(Control<TNumberBox>("spnA")->text(), Q("1000"));
    EXPECT_EQ(Control<TNumberBox>("spnBeta1")->text(), Q("1,01"));
    EXPECT_EQ(Control<TNumberBox>("spnKMSsek20")->text(), Q("1,30"));
    // These counts are the valve lists filled for the maker position 2 that AddType stores in
    // IzgTerm.
    EXPECT_EQ(Control<QComboBox>("cbbTipTerm1Tr")->count(), 8);
    EXPECT_EQ(Control<QComboBox>("cbbTipTerm2Tr")->count(), 26);
    EXPECT_EQ(Control<QTableView>("grdPriborData")->model()->rowCount(), 3);
}

TEST_F(PriborPanelTest, EditWritesWholePanelIntoSelectedTypeAndOneValueIntoCheckedTypes) {
    OpenThree(false);
    // T3 gets its own Hod and Koment, so the test can show that checked types receive only the
    // edited value and not the selected type's whole panel.
    t3->SetHod(9);
    t3->SetKoment("other");
    // Changed behind the panel's back: the edit stores what the panel shows.
    t1->SetKoment("behind");
    t1->SetHod(1);
    // Snapshots are taken after the out-of-band changes, so With describes exactly what the one
    // setValue is expected to change.
    const auto before1 = Snapshot(*t1), before2 = Snapshot(*t2), before3 = Snapshot(*t3);

    Control<TNumberBox>("spnA")->setValue(1234);

    const double today = platform::Today();
    // Checked types get the new A and today's edit date and keep everything else, including T3's
    // own Hod and Koment.
    EXPECT_EQ(Snapshot(*t2), With(before2, {{"A", 1234.0}, {"DateEditing", today}}));
    EXPECT_EQ(Snapshot(*t3), With(before3, {{"A", 1234.0}, {"DateEditing", today}}));
    // The selected, unchecked T1 has its whole panel written back, which restores the Koment and
    // Hod it showed when selected.
    EXPECT_EQ(Snapshot(*t1), With(before1, {{"A", 1234.0},
                                            {"DateEditing", today},
                                            {"Koment", Utf8ToCp1251("высота 500")},
                                            {"Hod", std::int32_t(4)}}));
}

TEST_F(PriborPanelTest, EditOfCheckedSelectedTypeCopiesOnlyTheChangedValue) {
    // With T1 both checked and selected, only the changed values travel, so T1's out-of-band
    // Koment survives the edit.
    OpenThree(true);
    t1->SetKoment("behind");
    const auto before1 = Snapshot(*t1), before2 = Snapshot(*t2), before3 = Snapshot(*t3);

    Control<TNumberBox>("spnChisloOtvodov")->setValue(17);
    // Clearing the list with index -1 is expected to store 255 in MatTrub on all three types.
    Control<QComboBox>("pbxMaterGreushElem")->setCurrentIndex(-1);

    const double today = platform::Today();
    for (auto [t, before] : {std::pair{t1, before1}, {t2, before2}, {t3, before3}})
        EXPECT_EQ(Snapshot(*t), With(before, {{"Otvod", std::int32_t(17)},
                                              {"MatTrub", std::int32_t(255)},
                                              {"DateEditing", today}}));
}

TEST_F(PriborPanelTest, RenameChangesOnlySelectedTypeAndNoDate) {
    OpenThree(false);
    const auto before1 = Snapshot(*t1), before2 = Snapshot(*t2), before3 = Snapshot(*t3);

    // Renaming writes NameP to the selected type only and does not touch DateEditing, unlike the
    // number edits above.
    Control<QLineEdit>("edtName")->setText(Q("Новое имя"));

    EXPECT_EQ(Snapshot(*t1), With(before1, {{"NameP", Utf8ToCp1251("Новое имя")}}));
    EXPECT_EQ(Snapshot(*t2), before2);
    EXPECT_EQ(Snapshot(*t3), before3);
    // The tree item still shows the old name right after the edit.
    EXPECT_EQ(ItemOf(t1)->text(0), Q("T1"));
}

TEST_F(PriborPanelTest, CatalogTextsTakeOnlyCharactersTheCatalogHolds) {
    TPriborClass* t = AddType("Завод", "T");
    Open();
    Select(t);
    // ß, ü and 中 have no place in code page 1251 and become '?', while «, Ё and № do, so they are
    // kept.
    const QString typed = Q("Straße ü 中 «Ёж» №");
    const std::string kept = Utf8ToCp1251("Stra?e ? ? «Ёж» №");
    const std::pair<const char*, std::string_view> fields[] = {
        {"edtName", "NameP"}, {"edtPostav", "Postavka"}, {"edtKomentar", "Koment"}, {"edtAdress", "Adress"}};
    for (const auto& [field, property] : fields) {
        auto* edit = Control<QLineEdit>(field);
        edit->clear();
        edit->insert(typed);
        // The edit shows the substituted text itself, so what the user sees matches what is
        // stored.
        EXPECT_EQ(edit->text(), Q("Stra?e ? ? «Ёж» №")) << field;
        EXPECT_EQ(TPriborClass::Properties().Find(property)->get(*t), PropertyValue(kept)) << field;
    }
    // The filter field applies the same substitution even though it is bound to no property.
    auto* filtr = Control<QLineEdit>("cedtFiltr");
    filtr->insert(typed);
    EXPECT_EQ(filtr->text(), Q("Stra?e ? ? «Ёж» №"));

    auto* sizes = Control<QTableView>("grdPriborData");
    // Size-grid cells go through the same conversion into the row's name.
    ASSERT_TRUE(testenv::EditCell(*sizes, sizes->model()->index(0, 0), typed));
    EXPECT_EQ(t->Items()[0]->Name(), kept);
}

TEST_F(PriborPanelTest, ValuesOutsideTheBoxesStayExactUntilTheUserEditsThem) {
    TPriborClass* t = AddType("Завод", "T");
    // Each value lies outside what its control can show, whether past a box's bounds or beyond a
    // list's items.
    t->SetDy(0);
    t->SetDTm(160);
    t->SetKMSsek20(1234.5678);
    t->SetMatTrub(9);
    t->SetIzgTerm(30);
    t->SetGrup(7);
    Open();
    Select(t);
    // The box reports the stored 0 unclamped.
    EXPECT_EQ(Control<TNumberBox>("spnDyGreushElem")->value(), 0);
    EXPECT_EQ(Control<TNumberBox>("spnKMSsek20")->text(), Q("1234,57"));
    // Lists show empty text for positions beyond their items rather than falling back to another
    // item.
    for (const char* list : {"pbxHidroGrupp", "pbxMaterGreushElem", "pbxPostList"})
        EXPECT_EQ(Control<QComboBox>(list)->currentText(), QString()) << list;
    // Grup 7 is above 1, so the non-sectional panel is the one shown.
    EXPECT_FALSE(Control<QWidget>("cpnlNoSekc")->isHidden());
    EXPECT_TRUE(Control<QWidget>("cpnlSekc")->isHidden());

    // Editing an unrelated field writes the panel back; the out-of-range values must come back
    // exactly as stored.
    Control<QLineEdit>("edtKomentar")->setText(Q("x"));

    EXPECT_EQ(t->Dy(), 0);
    EXPECT_EQ(t->DTm(), 160);
    EXPECT_EQ(t->KMSsek20(), 1234.5678);
    // The lists keep their positions beyond their items.
    EXPECT_EQ(t->MatTrub(), 9);
    EXPECT_EQ(t->IzgTerm(), 30);
    EXPECT_EQ(t->Grup(), 7);
    EXPECT_EQ(t->Koment(), "x");

    // The bounds hold for what the user steps to.
    Control<TNumberBox>("spndTnu")->stepBy(1);
    // Stepping up from 160 lands on 150, the box's upper bound, so only user steps are clamped.
    EXPECT_EQ(t->DTm(), 150);
}

// Retyped, the text shown stands for itself, in a box, a coefficient cell and a size cell alike.
TEST_F(PriborPanelTest, RetypingTheShownTextStoresWhatWasTyped) {
    TPriborClass* t = AddType("Завод", "T");
    t->Setbeta2(2.1254);
    t->N().Vniz = 1.23456;
    t->Items()[0]->SetMas(0.1 + 0.2);
    t->Items()[1]->SetMas(0.1 + 0.2);
    Open();
    Select(t);
    auto* box = Control<TNumberBox>("spnBeta2");
    // 2.1254 is shown rounded to two decimals.
    ASSERT_EQ(box->text(), Q("2,13"));
    box->selectAll();
    // Typing the shown text back replaces the exact value with what was typed, 2.13, rather than
    // keeping 2.1254.
    QTest::keyClicks(box, Q("2,13"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(t->beta2(), 2.13);

    auto* corrections = Control<QTableWidget>("grdAddNapr");
    ASSERT_TRUE(testenv::EditCell(*corrections, corrections->model()->index(0, 1), Q("1,2346")));
    // The coefficient cell shows four decimals, so retyping 1,2346 replaces the stored 1.23456.
    EXPECT_EQ(t->N().Vniz, 1.2346);

    auto* sizes = Control<QTableView>("grdPriborData");
    // 0.1 + 0.2 shows as 0,3. Retyped in row 0 it becomes exactly 0.3, while row 1, opened and
    // closed without typing, keeps the inexact sum.
    ASSERT_EQ(sizes->model()->data(sizes->model()->index(0, 5)), Q("0,3"));
    ASSERT_TRUE(testenv::EditCell(*sizes, sizes->model()->index(0, 5), Q("0,3")));
    ASSERT_TRUE(testenv::EditCell(*sizes, sizes->model()->index(1, 5)));
    EXPECT_EQ(t->Items()[0]->Mas(), 0.3);
    EXPECT_EQ(t->Items()[1]->Mas(), 0.1 + 0.2) << "opened and closed unchanged";
}

TEST_F(PriborPanelTest, GroupChoosesTheResistancePanel) {
    TPriborClass* t = AddType("Завод", "T");
    Open();
    // The supplier is selected before the type each time, so reselecting the type refreshes the
    // panels from the new Grup.
    for (int grup : {0, 1, 2, 3, 4}) {
        t->SetGrup(std::uint8_t(grup));
        fWindow->tvPribopLib->setCurrentItem(PostavItem("Завод"));
        Select(t);
        // Groups 0 and 1 show cpnlSekc; groups 2 and above show cpnlNoSekc.
        EXPECT_EQ(Control<QWidget>("cpnlSekc")->isHidden(), grup > 1) << grup;
        EXPECT_EQ(Control<QWidget>("cpnlNoSekc")->isHidden(), grup < 2) << grup;
    }
    // The user's pick switches the panels too.
    Control<TDropDownList>("pbxHidroGrupp")->setCurrentIndex(1);
    // The user's pick is written to Grup and switches the panels without reselecting the type.
    EXPECT_EQ(t->Grup(), 1);
    EXPECT_FALSE(Control<QWidget>("cpnlSekc")->isHidden());
    EXPECT_TRUE(Control<QWidget>("cpnlNoSekc")->isHidden());
}

TEST_F(PriborPanelTest, SectionalCheckBoxMakesTypeSectional) {
    TPriborClass* t = AddType("Завод", "T");
    Open();
    Select(t);
    // The click lands inside the check box; the type is then expected to be sectional with Tip 1.
    QTest::mouseClick(Control<QCheckBox>("chk1SekPrib"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(t->SekcPribor());
    EXPECT_EQ(t->Tip(), 1);
}

TEST_F(PriborPanelTest, ValveMakerRefillsBothValveListsAndKeepsPositions) {
    TPriborClass* t = AddType("Завод", "T");
    // With maker position 0 the valve lists are empty, yet the stored positions 3 and 4 stay put.
    t->SetIzgTerm(0);
    t->SetTipTerm1Tr(3);
    t->SetTipTerm2Tr(4);
    Open();
    Select(t);
    auto* onePipe = Control<TDropDownList>("cbbTipTerm1Tr");
    auto* twoPipe = Control<TDropDownList>("cbbTipTerm2Tr");
    EXPECT_EQ(onePipe->count(), 0);
    EXPECT_EQ(onePipe->ItemIndex(), 3);
    EXPECT_EQ(onePipe->currentText(), QString());

    // Picking maker 2 fills both lists, which then show the kept positions 3 and 4 without the
    // type's values changing.
    Control<QComboBox>("pbxPostList")->setCurrentIndex(2);
    EXPECT_EQ(onePipe->count(), 8);
    EXPECT_EQ(twoPipe->count(), 26);
    EXPECT_EQ(onePipe->currentIndex(), 3);
    EXPECT_EQ(twoPipe->currentIndex(), 4);
    EXPECT_EQ(t->IzgTerm(), 2);
    EXPECT_EQ(t->TipTerm1Tr(), 3);
    EXPECT_EQ(t->TipTerm2Tr(), 4);

    // Going back to maker 0 empties both lists again without losing TipTerm2Tr.
    Control<QComboBox>("pbxPostList")->setCurrentIndex(0);
    EXPECT_EQ(onePipe->count(), 0);
    EXPECT_EQ(twoPipe->count(), 0);
    EXPECT_EQ(t->TipTerm2Tr(), 4);
}

TEST_F(PriborPanelTest, CoefficientCellsReadWithLibrarySeparator) {
    TPriborClass* t = AddType("Завод", "T");
    t->N().Vniz = 1.23456;
    t->m().NizNiz = 2;
    Open();
    Select(t);
    auto* grid = Control<QTableWidget>("grdAddNapr");
    // Coefficient cells show four decimals, and whole values with none.
    EXPECT_EQ(grid->item(0, 1)->text(), Q("1,2346"));
    EXPECT_EQ(grid->item(1, 3)->text(), Q("2"));
    EXPECT_EQ(grid->item(2, 0)->text(), Q("поправка С"));

    // Every case types into row 3, column 2, which maps to p().Vverx. Either separator parses and
    // surrounding spaces are ignored; unparsable or mixed text such as "1.5," stores 0.
    const struct {
        const char* typed;
        double stored;
    } cases[] = {{"1,5", 1.5},    {"1.5", 1.5},    {"abc", 0}, {"", 0},
                 {"-2,5E1", -25}, {"-2.5E1", -25}, {"1.5,", 0}, {" 1,5 ", 1.5}};
    for (const auto& c : cases) {
        // Reset to 7 before each case, so a stored 0 is visibly the case's result and not left
        // over from the previous one.
        t->p().Vverx = 7;
        ASSERT_TRUE(testenv::EditCell(*grid, grid->model()->index(3, 2), Q(c.typed)));
        EXPECT_EQ(t->p().Vverx, c.stored) << c.typed;
        // The cell keeps the text as typed, even when what it stored was 0.
        EXPECT_EQ(grid->item(3, 2)->text(), Q(c.typed));
    }
    // Coefficient edits leave DateEditing untouched.
    EXPECT_EQ(t->DateEditing, kLongAgo);
}

TEST_F(PriborPanelTest, CoefficientCellCommittedUnchangedReachesCheckedTypesWithItsExactValue) {
    OpenThree(false);
    // The supplier is selected first, so selecting T1 afterwards loads the value set behind the
    // panel's back.
    fWindow->tvPribopLib->setCurrentItem(PostavItem("Завод"));
    t1->N().Vniz = 1.23456;
    Select(t1);
    auto* grid = Control<QTableWidget>("grdAddNapr");
    ASSERT_EQ(grid->item(0, 1)->text(), Q("1,2346"));
    const auto before2 = Snapshot(*t2);

    // Opened and closed without typing, the cell commits the exact 1.23456 rather than its shown
    // 1,2346, and the commit reaches checked T2 and T3.
    ASSERT_TRUE(testenv::EditCell(*grid, grid->model()->index(0, 1)));

    EXPECT_EQ(t1->N().Vniz, 1.23456);
    EXPECT_EQ(t2->N().Vniz, 1.23456);
    EXPECT_EQ(t3->N().Vniz, 1.23456);
    EXPECT_EQ(Snapshot(*t2), before2) << "nothing else, not even a date";
}

// Closing the window with a cell still open commits the cell to a whole window (the sanitizer run
// catches a commit that reaches a window already half destroyed).
TEST_F(PriborPanelTest, WindowDestroyedWithACellOpenCommitsItWhole) {
    OpenThree(false);
    auto* grid = Control<QTableWidget>("grdAddNapr");
    // TypeIntoCell leaves the cell editor open with the text typed, so the window is destroyed
    // before anything commits it.
    ASSERT_NE(testenv::TypeIntoCell(*grid, grid->model()->index(0, 1), Q("2,5")), nullptr);

    // Destroying the window must commit the open cell to the selected T1 and the checked T2.
    fWindow.reset();

    EXPECT_EQ(t1->N().Vniz, 2.5);
    EXPECT_EQ(t2->N().Vniz, 2.5);
}

TEST_F(PriborPanelTest, CoefficientCellReachesCheckedTypesWithSupplierSelected) {
    OpenThree(false);
    fWindow->tvPribopLib->setCurrentItem(PostavItem("Завод"));
    // With a supplier selected, the status shows that no type is selected.
    EXPECT_EQ(Control<QLabel>("txtTip")->text(), Q("НЕТ ВЫБРАННОГО ТИПА"));

    auto* grid = Control<QTableWidget>("grdAddNapr");
    // Row 4, column 3 maps to ag().NizNiz. With no type selected, only the checked types receive
    // the value.
    ASSERT_TRUE(testenv::EditCell(*grid, grid->model()->index(4, 3), Q("0,75")));

    EXPECT_EQ(t2->ag().NizNiz, 0.75);
    EXPECT_EQ(t3->ag().NizNiz, 0.75);
    // The unchecked T1 keeps its own 1.0.
    EXPECT_EQ(t1->ag().NizNiz, 1.0);
}

TEST_F(PriborPanelTest, SupplierSelectedAfterTypeWritesNothing) {
    TPriborClass* t = AddType("Завод", "T");
    Open();
    Select(t);
    fWindow->tvPribopLib->setCurrentItem(PostavItem("Завод"));
    // Selecting the supplier resets the list positions to -1 but leaves the supplier name in
    // edtPostav.
    EXPECT_EQ(Control<TDropDownList>("pbxHidroGrupp")->ItemIndex(), -1);
    EXPECT_EQ(Control<TDropDownList>("cbbTipTerm1Tr")->ItemIndex(), -1);
    EXPECT_EQ(Control<TDropDownList>("cbbTipTerm2Tr")->ItemIndex(), -1);
    EXPECT_EQ(Control<QLineEdit>("edtPostav")->text(), Q("Завод"));
    const auto before = Snapshot(*t);

    // With no type shown, edits reach no type at all.
    Control<QLineEdit>("edtPostav")->setText(Q("Другой"));
    Control<TNumberBox>("spnA")->setValue(5);

    EXPECT_EQ(Snapshot(*t), before);
}

TEST_F(PriborPanelTest, SizeRowsAddAndDelete) {
    TPriborClass* t = AddType("Завод", "T");
    Open();
    Select(t);
    auto* grid = Control<QTableView>("grdPriborData");
    // Returns the first selected row, or -1 when nothing is selected.
    auto selectedRow = [grid]() {
        const QModelIndexList rows = grid->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    };

    // The new row gets the name Новый, height 500 and the type's Tip, and becomes the selected
    // row.
    Control<QToolButton>("btnAddPribStr")->click();
    ASSERT_EQ(t->Items().size(), 4u);
    EXPECT_EQ(t->Items()[3]->Name(), Utf8ToCp1251("Новый"));
    EXPECT_EQ(t->Items()[3]->Visota(), 500);
    EXPECT_EQ(t->Items()[3]->Tip(), 12);
    EXPECT_EQ(grid->model()->rowCount(), 4);
    EXPECT_EQ(selectedRow(), 3);
    EXPECT_TRUE(Control<QLabel>("txtTip")->text().contains(Q("всего приборов - 4,")));

    // Deleting row 1 removes R300, and row 1, now R500, stays selected.
    grid->selectRow(1);
    Control<QToolButton>("btnDelPribStr")->click();
    ASSERT_EQ(t->Items().size(), 3u);
    EXPECT_EQ(t->Items()[1]->Name(), "R500");
    EXPECT_EQ(selectedRow(), 1);

    // Deleting the last row leaves no row selected.
    grid->selectRow(2);
    Control<QToolButton>("btnDelPribStr")->click();
    EXPECT_EQ(t->Items().size(), 2u);
    EXPECT_EQ(selectedRow(), -1);

    // Nothing selected: nothing deleted.
    Control<QToolButton>("btnDelPribStr")->click();
    EXPECT_EQ(t->Items().size(), 2u);
    // Adding and deleting rows leave DateEditing unchanged.
    EXPECT_EQ(t->DateEditing, kLongAgo);
}

TEST_F(PriborPanelTest, SizeGridEditsRowsInPlace) {
    TPriborClass* t = AddType("Завод", "T");
    Open();
    Select(t);
    QAbstractItemModel* model = Control<QTableView>("grdPriborData")->model();
    // The tester checks the model's consistency on every change and aborts the test at the first
    // violation.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal), Q("Qну, кВт"));
    EXPECT_EQ(model->data(model->index(0, 1)), Q("0,5"));

    // setData accepts either separator and trims surrounding spaces.
    EXPECT_TRUE(model->setData(model->index(0, 0), Q("Р-600")));
    EXPECT_TRUE(model->setData(model->index(0, 1), Q("1,25")));
    EXPECT_TRUE(model->setData(model->index(1, 1), Q("2.5")));
    EXPECT_TRUE(model->setData(model->index(1, 2), Q(" 600 ")));
    // A cell opened and closed unchanged keeps the exact value behind its text.
    t->Items()[2]->SetMas(0.1 + 0.2);
    EXPECT_EQ(model->data(model->index(2, 5)), Q("0,3"));
    auto* grid = Control<QTableView>("grdPriborData");
    ASSERT_TRUE(testenv::EditCell(*grid, model->index(2, 5)));
    // Non-numeric text in column 6 is refused.
    EXPECT_FALSE(model->setData(model->index(0, 6), Q("много")));
    // Columns 7 and 8 are check cells, written through CheckStateRole.
    EXPECT_TRUE(model->setData(model->index(1, 7), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(model->setData(model->index(2, 8), Qt::Unchecked, Qt::CheckStateRole));

    const catalog::TPriborStrList& rows = t->Items();
    EXPECT_EQ(rows[0]->Name(), Utf8ToCp1251("Р-600"));
    EXPECT_EQ(rows[0]->Kwt(), 1.25);
    EXPECT_EQ(rows[0]->Litr(), 0);
    EXPECT_EQ(rows[1]->Kwt(), 2.5);
    EXPECT_EQ(rows[1]->Visota(), 600);
    EXPECT_EQ(rows[2]->Mas(), 0.1 + 0.2);
    EXPECT_TRUE(rows[1]->Prohodnoi());
    EXPECT_FALSE(rows[2]->Enabled());
}

TEST_F(PriborPanelTest, CheckBoxesCountInBothModes) {
    std::vector<TPriborClass*> types;
    for (const char* name : {"A1", "A2", "A3", "A4"})
        types.push_back(AddType("Завод", name));
    AddType("Другой", "B1");
    // Opened in the mode reached through mniVisibleChecked.
    Open(true);
    const auto& list = fWindow->Panel1->SelectList();

    // A type checked first is held once when its supplier is checked as well.
    Check(types[1]);
    // A single checked type shows its count with a label; after checking a supplier the status
    // holds the bare count.
    EXPECT_EQ(Status3(), Q("Выбрано - 1"));
    PostavItem("Завод")->setCheckState(0, Qt::Checked);
    // Checking the supplier checks its four types and holds A2 only once, so the count is 4, not
    // 5.
    EXPECT_EQ(list.Count(), 4u);
    EXPECT_EQ(Status3(), Q("4"));
    for (TPriborClass* t : types)
        EXPECT_EQ(ItemOf(t)->checkState(0), Qt::Checked);

    // Unchecking A3 removes it and keeps the order A2, A1, A4, with the type checked first still
    // first.
    Check(types[2], false);
    EXPECT_EQ(Status3(), Q("Выбрано - 3"));
    EXPECT_EQ(std::vector<TPriborClass*>(list.begin(), list.end()),
              (std::vector<TPriborClass*>{types[1], types[0], types[3]}));

    // Unchecking the supplier empties the whole list.
    PostavItem("Завод")->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(Status3(), Q("0"));
}

TEST_F(PriborPanelTest, ReloadEmptiesSelectionAndForgetsDeletedTypes) {
    t1 = AddType("Завод", "T1");
    t2 = AddType("Завод", "T2");
    TPriborClass* kept = AddType("Другой", "K");
    Open();
    Check(t2);
    Select(t1);
    // The scripted dialog answers yes to the delete confirmation.
    fDialogs->answers.push_back(true);

    // After the delete and reload, only K is expected to remain in the library.
    fWindow->findChild<QAction*>(QStringLiteral("mniDelTip"))->trigger();
    WaitForLoad();

    ASSERT_EQ(fLib->Items().size(), 1u);
    // After the reload the select list is empty and the panel shows no type.
    EXPECT_TRUE(fWindow->Panel1->SelectList().IsEmpty());
    EXPECT_EQ(Status3(), QString());
    EXPECT_EQ(Control<QTableView>("grdPriborData")->model()->rowCount(), 0);
    EXPECT_EQ(Control<TDropDownList>("pbxHidroGrupp")->ItemIndex(), -1);
    // Edits reach no type until one is shown again.
    const auto before = Snapshot(*kept);
    Control<TNumberBox>("spnA")->setValue(77);
    Control<QLineEdit>("edtName")->setText(Q("x"));
    auto* grid = Control<QTableWidget>("grdAddNapr");
    ASSERT_TRUE(testenv::EditCell(*grid, grid->model()->index(0, 1), Q("9")));
    EXPECT_EQ(Snapshot(*kept), before);
    // K's Vniz stays at 1.32 despite the 9 typed into the cell.
    EXPECT_EQ(kept->N().Vniz, 1.32);
}

// Number boxes: what they show, what they keep and what they accept.
TEST(NumberBoxTest, ShowsAndKeepsItsValue) {
    RussianSettings settings;
    struct Case {
        TNumberBox::Kind kind;
        double set;
        double kept;
        const char* shown;
    };
    // Whole boxes show no decimals, and Decimal boxes two unless the value is whole. In every case
    // below the stored value is kept unrounded.
    const Case cases[] = {
        {TNumberBox::Kind::Whole, 1000.7, 1000.7, "1000"},
        {TNumberBox::Kind::Whole, -5, -5, "-5"}, // outside the bounds: kept, until the user edits it
        {TNumberBox::Kind::Whole, 1e12, 1e12, "1000000000000"},
        {TNumberBox::Kind::Decimal, 1, 1, "1"},
        {TNumberBox::Kind::Decimal, 1.5, 1.5, "1,50"},
        {TNumberBox::Kind::Decimal, 1.0123456789, 1.0123456789, "1,01"},
        {TNumberBox::Kind::Decimal, 1.999, 1.999, "2,00"},
    };
    for (const Case& c : cases) {
        TNumberBox box(c.kind, 0, 9999, 1, 0);
        box.setValue(c.set);
        EXPECT_EQ(box.value(), c.kept) << c.set;
        EXPECT_EQ(box.text(), Q(c.shown)) << c.set;
    }
}

TEST(NumberBoxTest, TypedTextWithinBoundsAndSteps) {
    RussianSettings settings;
    // The whole box is bounded from 3 to 2000; the decimal box runs from 0 to 10 in steps of 0.01.
    TNumberBox whole(TNumberBox::Kind::Whole, 3, 2000, 1, 3);
    TNumberBox decimal(TNumberBox::Kind::Decimal, 0, 10, 0.01, 1);
    whole.show();
    decimal.show();
    QString text = Q("12,5");
    int pos = 0;
    // Whole boxes refuse a fraction and hex. A lone minus or a trailing separator is incomplete,
    // mixed separators are refused, and surrounding spaces are allowed.
    EXPECT_EQ(whole.validate(text, pos), QValidator::Invalid);
    text = Q("0x10");
    EXPECT_EQ(whole.validate(text, pos), QValidator::Invalid);
    text = Q("-");
    EXPECT_EQ(whole.validate(text, pos), QValidator::Intermediate);
    text = Q("12,");
    EXPECT_EQ(decimal.validate(text, pos), QValidator::Intermediate);
    text = Q("1.5");
    EXPECT_EQ(decimal.validate(text, pos), QValidator::Acceptable);
    text = Q("1.5,");
    EXPECT_EQ(decimal.validate(text, pos), QValidator::Invalid);
    text = Q(" 1,5 ");
    EXPECT_EQ(decimal.validate(text, pos), QValidator::Acceptable);

    // Typed beyond the bound: the nearer bound when the edit ends.
    whole.selectAll();
    QTest::keyClicks(&whole, QStringLiteral("5000"));
    QTest::keyClick(&whole, Qt::Key_Return);
    EXPECT_EQ(whole.value(), 2000);
    EXPECT_EQ(whole.text(), Q("2000"));

    // Enter without typing keeps the value as it is, not as it shows.
    decimal.setValue(1.0123456789);
    QTest::keyClick(&decimal, Qt::Key_Return);
    EXPECT_EQ(decimal.value(), 1.0123456789);

    // Either separator, whatever the regional settings.
    decimal.selectAll();
    QTest::keyClicks(&decimal, Q("0.95"));
    QTest::keyClick(&decimal, Qt::Key_Return);
    EXPECT_EQ(decimal.value(), 0.95);
    EXPECT_EQ(decimal.text(), Q("0,95"));

    decimal.selectAll();
    QTest::keyClicks(&decimal, Q("2,5"));
    // The value follows the typing at once, without waiting for Return.
    EXPECT_EQ(decimal.value(), 2.5);
    decimal.stepBy(3);
    // Three steps of 0.01 from 2.5 give 2.53; EXPECT_DOUBLE_EQ tolerates the rounding error of the
    // floating-point sum.
    EXPECT_DOUBLE_EQ(decimal.value(), 2.53);
    decimal.stepBy(1000);
    // A thousand steps overshoot, so the value clamps to the upper bound of 10.
    EXPECT_EQ(decimal.value(), 10);
}

TEST(DropDownListTest, KeepsPositionBeyondItsItems) {
    TDropDownList list;
    list.SetItems({Q("а"), Q("б")});
    // Position 7 is kept on a two-item list even though no item shows.
    list.setProperty("currentIndex", 7);
    EXPECT_EQ(list.property("currentIndex"), 7);
    EXPECT_EQ(list.currentText(), QString());
    // Once eight items exist, position 7 shows its item.
    list.SetItems({Q("0"), Q("1"), Q("2"), Q("3"), Q("4"), Q("5"), Q("6"), Q("7")});
    EXPECT_EQ(list.ItemIndex(), 7);
    EXPECT_EQ(list.currentText(), Q("7"));
    // Emptying the items still keeps 7; only SetItemIndex(-1) clears the position.
    list.SetItems({});
    EXPECT_EQ(list.ItemIndex(), 7);
    list.SetItemIndex(-1);
    EXPECT_EQ(list.ItemIndex(), -1);
}

} // namespace
