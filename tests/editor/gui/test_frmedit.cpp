/*
 * Tests the size-table editor window that editor::ShowPriborClassEditor opens for a catalog type.
 * The tests cover how the window shows rows, how Apply writes them back, the command that
 * generates rows from a section template, the column-transfer command and the template file kept
 * in the user's folder. The fixture installs scripted dialogs, sets '.' as the decimal separator,
 * shows an owner and builds a type with two rows. Each test opens a window through Open and works
 * it through named child widgets. It then checks the type's rows, the callback count and the
 * messages the scripted dialogs recorded. The destructor deletes any window still open and puts
 * the dialogs and the separator back.
 */
#include "editor/gui/frmedit.h"
#include "editor/gui/qttext.h"

#include "catalog/priborlib.h"
#include "platform/cp1251.h"
#include "platform/files.h"
#include "platform/inifile.h"
#include "platform/numformat.h"
#include "tests/platform/usersandbox.h"
#include "tests/support/celledit.h"
#include "tests/support/scripteddialogs.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <utility>
#include <vector>

// Texts of failed checks as text, not as bytes.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace fs = std::filesystem;
using catalog::TPriborClass;
using catalog::TPriborStr;
using editor::TfrmEdit;
using platform::Cp1251ToUtf8;
using platform::Utf8ToCp1251;

namespace {

using editor::Q;

// The size table's column count: the row number, then seven fields. The window test checks it
// before reading the headers.
constexpr int kColumns = 8;

// A size row with every field set.
struct Row {
    const char* name;
    // Passed by AddRow, in this order, to the row setters of the same names.
    double kwt, visota, dlina, glub, mas, litr;
};

// Appends a row and fills every field. The name is converted from UTF-8 to CP1251 because the
// catalog keeps names as CP1251 bytes, and the tests read them back through Cp1251ToUtf8.
void AddRow(TPriborClass& aType, const Row& aRow) {
    TPriborStr* row = aType.Add(false);
    row->SetName(Utf8ToCp1251(aRow.name));
    row->SetKwt(aRow.kwt);
    row->SetVisota(aRow.visota);
    row->SetDlina(aRow.dlina);
    row->SetGlub(aRow.glub);
    row->SetMas(aRow.mas);
    row->SetLitr(aRow.litr);
    // Tip 7, Prohodnoi true and Enabled false all differ from what an apply writes: the type's
    // Tip, or 1 for a sectional type, then false and true. So a test sees each of them reset.
    row->SetTip(7);
    row->SetProhodnoi(true);
    row->SetEnabled(false);
}

// A window on a type, with the dialogs scripted, the user's folders in a temporary folder and the
// owner shown; counts the callbacks.
class FrmEditTest : public ::testing::Test {
protected:
    // previousSeparator is read in the initializer, before the body sets '.', so the destructor
    // can restore whatever separator was in force.
    FrmEditTest() : previousSeparator(platform::DecimalSeparator()) {
        auto scripted = std::make_unique<platform::ScriptedDialogs>();
        // A raw pointer is kept before ownership moves into SetDialogs, so tests can queue answers
        // and read messages on the installed instance; SetDialogs hands back the one it replaces.
        dialogs = scripted.get();
        previousDialogs = platform::SetDialogs(std::move(scripted));
        platform::SetDecimalSeparator('.');
        // The callback depends on the owner being visible: ApplyNeverCallsBackIntoAClosedOwner
        // hides it and then sees no call.
        owner.show();
        // The first row's values show the display rounding: 560.4 as 560, 800.5 as 801, 2.475 as
        // 2.5, 0.235 as 0.23. An output of 1.5 shows as 1500 in the non-sectional layout. The
        // non-ASCII name tests the CP1251 round trip. The second row is blank with zeros.
        AddRow(type, {"РБС-500 «Ё»", 1.5, 560.4, 800.5, 90, 2.475, 0.235});
        AddRow(type, {"", 0, 0, 0, 0, 0, 0});
    }
    // The window is deleted first, while the scripted dialogs are still installed. A QPointer to a
    // deleted window gives null, and deleting null does nothing.
    ~FrmEditTest() override {
        delete form.data();
        platform::SetDialogs(std::move(previousDialogs));
        platform::SetDecimalSeparator(previousSeparator);
    }

    // Each call opens a new window and repoints form at it; an earlier window stays open but is no
    // longer tracked. The callback counts its calls and records whether the window was still
    // visible when it ran, which shows whether the call came after the close.
    TfrmEdit& Open(TPriborClass* aType) {
        form = editor::ShowPriborClassEditor(aType, &owner, [this] {
            ++callbacks;
            // form is checked before use because the QPointer goes null once its window is
            // destroyed.
            shownAtCallback = form && form->isVisible();
        });
        return *form;
    }
    TfrmEdit& Open() { return Open(&type); }

    // Looks up a descendant by object name. A missing widget is reported as a failure naming it,
    // and null is returned.
    template <class W> W* Find(const char* name) const {
        W* widget = form->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QTableWidget* Grid() const { return Find<QTableWidget>("grdPriborTachData"); }
    // The first template tab's grid: column 0 the row number, 1 the caption, 2 the value.
    QTableWidget* Maska() const { return Find<QTableWidget>("StringSekcia"); }

    // A cell with no item reads as an empty string, so a cell never set and one set to "" compare
    // equal.
    static QString Text(const QTableWidget* aGrid, int aRow, int aColumn) {
        const QTableWidgetItem* item = aGrid->item(aRow, aColumn);
        return item ? item->text() : QString();
    }
    // Every column of one row, so a whole row can be compared in one check.
    static QStringList RowTexts(const QTableWidget* aGrid, int aRow) {
        QStringList texts;
        for (int column = 0; column < aGrid->columnCount(); ++column)
            texts << Text(aGrid, aRow, column);
        return texts;
    }
    // Types into a cell as the grid's editor would leave it.
    static void SetText(QTableWidget* aGrid, int aRow, int aColumn, const QString& aText) {
        // Rows added by setRowCount have no items, so one is created before the text is set.
        if (!aGrid->item(aRow, aColumn)) aGrid->setItem(aRow, aColumn, new QTableWidgetItem);
        aGrid->item(aRow, aColumn)->setText(aText);
    }
    // Column 2 holds the template values; columns 0 and 1 are not editable.
    void SetMaska(int aRow, const char* aValue) const { SetText(Maska(), aRow, 2, Q(aValue)); }

    void Click(const char* aButton) const { Find<QPushButton>(aButton)->click(); }
    void Trigger(const char* aAction) const { Find<QAction>(aAction)->trigger(); }
    // The window goes once closed; deferred deletions run here as the event loop would run them.
    bool Closed() const {
        // Without this the QPointer would stay set until an event loop ran the pending
        // deleteLater.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return form.isNull();
    }

    // Under the sandbox's AppData folder, so no test touches the real user profile.
    fs::path MaskaFile() const { return sandbox.AppData() / "Ravindo" / "Velta" / "ravindo_pribor_add.ini"; }
    // A template file with every key missing, so that each shows its default.
    void UseDefaultTemplate() const {
        fs::create_directories(MaskaFile().parent_path());
        // Only the section header, so every key falls back to its default.
        std::ofstream(MaskaFile()) << "[Rad_Maska]\n";
    }
    std::string MaskaValue(const char* aKey) const {
        // The key is converted to CP1251 and the value back to UTF-8. The default "?" tells a
        // missing key apart from one stored as empty.
        return Cp1251ToUtf8(platform::IniFile(MaskaFile()).ReadString("Rad_Maska", Utf8ToCp1251(aKey), "?"));
    }

    // Declared first, so it is built before every other member and destroyed after them, and the
    // user folders stay redirected for the whole test.
    testenv::UserSandbox sandbox;
    platform::ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<platform::Dialogs> previousDialogs;
    char previousSeparator;
    QWidget owner;
    TPriborClass type;
    QPointer<TfrmEdit> form;
    int callbacks = 0;
    bool shownAtCallback = false;
};

// ---- The size table ----

TEST_F(FrmEditTest, WindowHasItsCaptionsTabsAndCommands) {
    // Checks the captions, tabs, menu commands and button texts, including each button's &
    // mnemonic.
    Open();
    EXPECT_EQ(form->windowTitle(), Q("Редактор"));
    EXPECT_TRUE(form->isWindow());
    // A top-level window that is still a child of the owner, so the owner's findChildren sees it.
    EXPECT_EQ(form->parent(), &owner);
    const char* captions[] = {"№",     "Наименование", "Qну, Вт",   "Высота, мм",
                              "Длина", "Глубина, мм",  "Масса, кг", "Объем, л"};
    ASSERT_EQ(Grid()->columnCount(), kColumns);
    for (int column = 0; column < kColumns; ++column)
        EXPECT_EQ(Grid()->horizontalHeaderItem(column)->text(), Q(captions[column]));

    // Three template tabs, each a 9-by-3 grid; the first is the one Maska returns.
    auto* tabs = Find<QTabWidget>("tbc_Zagotovka");
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), Q("Радиатор Секц"));
    EXPECT_EQ(tabs->tabText(1), Q("Регистр"));
    EXPECT_EQ(tabs->tabText(2), Q("Неиспольз"));
    for (int tab = 0; tab < 3; ++tab) {
        auto* grid = qobject_cast<QTableWidget*>(tabs->widget(tab));
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->rowCount(), 9);
        EXPECT_EQ(grid->columnCount(), 3);
    }
    EXPECT_EQ(tabs->widget(0), Maska());

    const QList<QAction*> commands = Find<QMenu>("PopupMenu1")->actions();
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0]->objectName(), "mniRadiator");
    EXPECT_EQ(commands[0]->text(), Q("Создать радиатор из секций"));
    EXPECT_EQ(commands[1]->objectName(), "MenuItem1");
    EXPECT_EQ(commands[1]->text(), Q("Перенос  столбц"));
    // Each with its mnemonic.
    EXPECT_EQ(Find<QPushButton>("btnOk")->text(), Q("&Применить"));
    EXPECT_EQ(Find<QPushButton>("btnReLoad")->text(), Q("&Восстановить"));
    EXPECT_EQ(Find<QPushButton>("btnClose")->text(), Q("&Закрыть"));
}

// Case by case: non-sectional, the output shows as the stored value times 1000 (1.5 as 1500);
// sectional, as stored (1.5). The other columns round, and decimals use the separator in force.
TEST_F(FrmEditTest, ShowsRowsByTheColumnPatternsWithTheSeparatorInForce) {
    struct Case {
        bool sekc;
        char separator;
        QStringList first;
    };
    const Case cases[] = {
        {false, '.', {"1", Q("РБС-500 «Ё»"), "1500", "560", "801", "90", "2.5", "0.23"}},
        {true, '.', {"1", Q("РБС-500 «Ё»"), "1.5", "560", "801", "90", "2.5", "0.23"}},
        {false, ',', {"1", Q("РБС-500 «Ё»"), "1500", "560", "801", "90", "2,5", "0,23"}},
        {true, ',', {"1", Q("РБС-500 «Ё»"), "1,5", "560", "801", "90", "2,5", "0,23"}},
    };
    for (const Case& c : cases) {
        // Both the separator and the layout are set before Open, since the window formats its
        // cells when it opens.
        platform::SetDecimalSeparator(c.separator);
        type.SetSekcPribor(c.sekc);
        Open();
        ASSERT_EQ(Grid()->rowCount(), 2);
        EXPECT_EQ(RowTexts(Grid(), 0), c.first) << c.sekc << c.separator;
        EXPECT_EQ(RowTexts(Grid(), 1), QStringList({"2", "", "0", "0", "0", "0", "0", "0"}));
        for (int row = 0; row < 2; ++row) {
            // Only the row-number column is read-only; the name column is editable.
            EXPECT_FALSE(Grid()->item(row, 0)->flags() & Qt::ItemIsEditable) << "the row number";
            EXPECT_TRUE(Grid()->item(row, 1)->flags() & Qt::ItemIsEditable);
        }
        // Each window is deleted before the next case opens, so only one is ever open.
        delete form.data();
    }
}

// Apply replaces all of the type's rows with the grid's rows: three here, and the old "old" row is
// gone. It parses each cell and resets Tip, Prohodnoi and Enabled. The type's own name and layout
// are kept.
TEST_F(FrmEditTest, ApplyReplacesTheRowsResetsTheirFlagsAndCallsBackOnceAfterClosing) {
    struct Case {
        bool sekc;
        char separator;
        const char* kwt;
        double storedKwt;
        const char* mas;
    };
    // Non-sectional, "1250" is read in watts and stored as 1.25, and "1250,5" as 1.2505.
    // Sectional, it is stored as typed. " 185 " shows that blanks around a number are accepted.
    const Case cases[] = {
        {false, '.', "1250", 1.25, "2.5"},
        {true, '.', "1250", 1250, "2.5"},
        {false, ',', "1250,5", 1.2505, "2,5"},
        {true, ',', " 185 ", 185, "2,5"},
    };
    for (const Case& c : cases) {
        TPriborClass applied;
        applied.SetNameP("kept");
        applied.SetTip(5);
        applied.SetSekcPribor(c.sekc);
        AddRow(applied, {"old", 1, 1, 1, 1, 1, 1});
        platform::SetDecimalSeparator(c.separator);
        Open(&applied);
        QTableWidget* grid = Grid();
        // Adds two rows past the type's one; the middle row is left blank throughout.
        grid->setRowCount(3);
        const char* cells[][kColumns] = {
            {"", "Р-1", c.kwt, "560", "800", "90", c.mas, "0"},
            {"", "", "", "", "", "", "", ""},
            {"", "x", "abc", "12a", " 300 ", "1e2", c.separator == '.' ? "2,5" : "2.5", "-"},
        };
        for (int row = 0; row < 3; ++row)
            for (int column = 1; column < kColumns; ++column)
                SetText(grid, row, column, Q(cells[row][column]));
        Click("btnOk");
        EXPECT_EQ(callbacks, 1);
        // shownAtCallback is false, so the window was already hidden when the callback ran.
        EXPECT_FALSE(shownAtCallback) << "the callback runs after the close";
        EXPECT_TRUE(Closed());
        // Reset for the next case, whose own window counts again from zero.
        callbacks = 0;

        const catalog::TPriborStrList& rows = applied.Items();
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(Cp1251ToUtf8(rows[0]->Name()), "Р-1");
        EXPECT_DOUBLE_EQ(rows[0]->Kwt(), c.storedKwt);
        EXPECT_EQ(rows[0]->Visota(), 560);
        EXPECT_EQ(rows[0]->Dlina(), 800);
        EXPECT_EQ(rows[0]->Glub(), 90);
        EXPECT_EQ(rows[0]->Mas(), 2.5);
        EXPECT_EQ(rows[0]->Litr(), 0);
        for (const auto& row : {rows[1].get(), rows[2].get()}) {
            EXPECT_EQ(row->Kwt(), 0);
            EXPECT_EQ(row->Visota(), 0);
            EXPECT_EQ(row->Litr(), 0);
        }
        EXPECT_EQ(rows[1]->Mas(), 0);
        EXPECT_EQ(rows[2]->Mas(), 2.5) << "the other decimal separator";
        EXPECT_EQ(rows[1]->Name(), "");
        EXPECT_EQ(rows[2]->Name(), "x");
        EXPECT_EQ(rows[2]->Dlina(), 300) << "blanks around a number";
        EXPECT_EQ(rows[2]->Glub(), 100);
        for (const auto& row : rows) {
            // A sectional type's rows get Tip 1 even though the type was given 5.
            EXPECT_EQ(row->Tip(), c.sekc ? 1 : 5) << "the type's own";
            EXPECT_FALSE(row->Prohodnoi());
            EXPECT_TRUE(row->Enabled());
        }
        EXPECT_EQ(applied.NameP(), "kept");
        EXPECT_EQ(applied.SekcPribor(), c.sekc);
    }
}

// A cell that was not edited keeps its exact stored value, not the rounded text it shows. A cell
// that is retyped or pasted stores exactly what was put in.
TEST_F(FrmEditTest, ApplyKeepsTheExactValueOfEveryCellLeftAsShown) {
    // The first row shows its output to four decimals, 560.4 as 560, 800.5 as 801, 2.475 as 2.5 and
    // 0.235 as 0.23.
    type.Items()[0]->SetKwt(0.00123456789);
    for (const bool sekc : {false, true}) {
        type.SetSekcPribor(sekc);
        Open();
        // Row 1, column 3 is edited through the grid's own editor.
        ASSERT_TRUE(testenv::EditCell(*Grid(), Grid()->model()->index(1, 3), "75"));
        // A text that a command puts in stands for itself, also where it reads as the text shown.
        Find<QPlainTextEdit>("Memo1")->setPlainText(Text(Grid(), 0, 4) + "\n0");
        // Answers the column-number prompt that MenuItem1 shows.
        dialogs->inputAnswers.push_back("4");
        Trigger("MenuItem1");
        Click("btnOk");

        const catalog::TPriborStrList& rows = type.Items();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0]->Kwt(), 0.00123456789) << sekc;
        EXPECT_EQ(rows[0]->Visota(), 560.4);
        EXPECT_EQ(rows[0]->Dlina(), 801);
        EXPECT_EQ(rows[0]->Mas(), 2.475);
        EXPECT_EQ(rows[0]->Litr(), 0.235);
        EXPECT_EQ(rows[1]->Visota(), 75);
        EXPECT_FALSE(rows[0]->Prohodnoi());
        EXPECT_TRUE(rows[0]->Enabled());
    }
}

// The unit comes from the layout the table had when it opened. Typed 600 is stored as 0.6 when it
// was shown non-sectional, and as 600 when sectional, whatever the type says at apply time.
TEST_F(FrmEditTest, ApplyReadsOutputsInTheUnitTheTableShowedThemIn) {
    struct Case {
        bool shownSekc;
        const char* typed;
        double stored;
    };
    for (const Case& c : {Case{false, "600", 0.6}, Case{true, "600", 600}}) {
        type.SetSekcPribor(c.shownSekc);
        Open();
        // Switched in the catalog editor's panel while the table is open.
        type.SetSekcPribor(!c.shownSekc);
        ASSERT_TRUE(testenv::EditCell(*Grid(), Grid()->model()->index(0, 2), c.typed));
        Click("btnOk");
        EXPECT_EQ(type.Items()[0]->Kwt(), c.stored) << c.shownSekc;
    }
}

// An untouched apply, then a save in either layout and a read: every row stays with its type and
// a sectional type's outputs stay in watts.
TEST_F(FrmEditTest, UntouchedApplyKeepsEveryRowWithItsTypeInBothLayouts) {
    // Two types: K-1 is sectional and has one row; K-2 keeps Tip 2 and has three rows.
    const std::unique_ptr<catalog::TPriborLib> lib = catalog::TPriborLib::NewInstance();
    TPriborClass* sekc = lib->Add();
    sekc->SetNameP("K-1");
    sekc->SetSekcPribor(true);
    TPriborClass* plain = lib->Add();
    plain->SetNameP("K-2");
    plain->SetTip(2);
    // Outputs as exact as each layout keeps them: a section's in watts, any other's in kilowatts.
    // A sectional type has its one row, named as the type, as the old layout keeps it.
    const std::vector<Row> sekcRows = {{"K-1", 0.185432, 560, 80, 90, 2.5, 0.23}};
    const std::vector<Row> plainRows = {{"P-1", 1.235, 500, 400, 100, 12.5, 1.25},
                                        {"P-2", 2.5, 300, 800, 60, 20, 3.375},
                                        {"P-3", 0.75, 300, 500, 60, 15, 2.5}};
    for (const auto& [t, rows] : {std::pair{sekc, &sekcRows}, std::pair{plain, &plainRows}})
        for (const Row& r : *rows) {
            AddRow(*t, r);
            // The rows are given the fields Apply writes, so after save and read each one is
            // expected unchanged.
            t->Items().back()->SetTip(t->Tip());
            t->Items().back()->SetProhodnoi(false);
            t->Items().back()->SetEnabled(true);
        }
    // Applies each type without editing anything, so only the round trip through the table is
    // tested.
    for (TPriborClass* t : {sekc, plain}) {
        Open(t);
        Click("btnOk");
    }
    for (const char* name : {"Pribor.libx", "Pribor.lib"}) {
        const fs::path file = sandbox.Temp() / name;
        // The .lib extension picks the old layout through SaveOld; .libx uses Save.
        if (file.extension() == ".lib")
            lib->SaveOld(file);
        else
            lib->Save(file);
        const std::unique_ptr<catalog::TPriborLib> read = catalog::TPriborLib::NewInstance();
        read->Open(file);
        ASSERT_EQ(read->Items().size(), 2u) << name;
        for (const auto& t : read->Items()) {
            // Types are matched by name, so their order in the file does not matter.
            const bool isSekc = t->NameP() == "K-1";
            const std::vector<Row>& rows = isSekc ? sekcRows : plainRows;
            // The sectional type reads back with Tip 1 even though the test never sets its Tip.
            EXPECT_EQ(t->Tip(), isSekc ? 1 : 2) << name;
            ASSERT_EQ(t->Items().size(), rows.size()) << name << " " << t->NameP();
            for (std::size_t j = 0; j < rows.size(); ++j) {
                const TPriborStr& r = *t->Items()[j];
                EXPECT_EQ(r.Name(), rows[j].name) << name;
                // EXPECT_DOUBLE_EQ allows the last bits of rounding from the unit change and the
                // file format.
                EXPECT_DOUBLE_EQ(r.Kwt(), rows[j].kwt) << name << " " << t->NameP();
                EXPECT_EQ(r.Visota(), rows[j].visota) << name;
                EXPECT_EQ(r.Dlina(), rows[j].dlina) << name;
                EXPECT_EQ(r.Glub(), rows[j].glub) << name;
                EXPECT_EQ(r.Mas(), rows[j].mas) << name;
                EXPECT_EQ(r.Litr(), rows[j].litr) << name;
                EXPECT_EQ(r.Tip(), t->Tip()) << name;
                EXPECT_FALSE(r.Prohodnoi()) << name;
                EXPECT_TRUE(r.Enabled()) << name;
            }
        }
    }
}

// Opened and closed, a cell keeps its exact value; typed into, it stores what was typed, also
// when that reads as the text shown.
TEST_F(FrmEditTest, AnEditedCellStoresWhatWasTyped) {
    // Column 6 is retyped as "2.5", the text it already shows, and so stores 2.5. Column 7 is
    // opened and closed untouched and keeps 0.235.
    Open(); // 2.475 shows as 2.5, 0.235 as 0.23
    ASSERT_TRUE(testenv::EditCell(*Grid(), Grid()->model()->index(0, 6), "2.5"));
    ASSERT_TRUE(testenv::EditCell(*Grid(), Grid()->model()->index(0, 7)));
    Click("btnOk");
    EXPECT_EQ(type.Items()[0]->Mas(), 2.5);
    EXPECT_EQ(type.Items()[0]->Litr(), 0.235);
}

// A shortcut moves no focus: the cell still being typed into is taken all the same.
TEST_F(FrmEditTest, ApplyByItsShortcutTakesTheCellStillBeingTypedInto) {
    Open();
    // The window must be active before the keyboard focus and the key event reach it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.data()));
    // Leaves the cell editor open with "1250" typed into it and not yet committed.
    ASSERT_NE(testenv::TypeIntoCell(*Grid(), Grid()->model()->index(0, 2), "1250"), nullptr);
    // Alt+П is the mnemonic of "&Применить". The text is the lower-case letter, as a keyboard
    // sends it, and it goes to the open editor.
    QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key(u'П'), Q("п"), Qt::AltModifier);
    // The close is deferred, so the test waits until the window is deleted.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Closed(); }));
    // The uncommitted "1250" is applied: 1.25, since the layout is non-sectional.
    EXPECT_EQ(type.Items()[0]->Kwt(), 1.25);
    EXPECT_EQ(callbacks, 1);
}

// With ',' as the separator, outputs of 1.2345678 and 12.3456789 show as 1234,5678 and 12345,6789:
// times 1000, to four decimals. Each number column must be at least as wide as its widest text
// plus margins, and the window must fit 1024 by 768.
TEST_F(FrmEditTest, NumberColumnsShowTheirValuesWhole) {
    platform::SetDecimalSeparator(',');
    AddRow(type, {"R", 1.2345678, 12345, 99999, 12345, 1234.5, 1234.56});
    AddRow(type, {"R", 12.3456789, 12345, 99999, 12345, 12345.6, 12345.67});
    Open();
    ASSERT_EQ(Text(Grid(), 2, 2), Q("1234,5678"));
    ASSERT_EQ(Text(Grid(), 3, 2), Q("12345,6789"));
    // A cell's text has the style's margin on either side.
    const int margins = 2 * (Grid()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Grid()) + 1);
    for (int column = 2; column < kColumns; ++column)
        for (int row = 0; row < Grid()->rowCount(); ++row)
            EXPECT_GE(Grid()->columnWidth(column),
                      Grid()->fontMetrics().horizontalAdvance(Text(Grid(), row, column)) + margins)
                << Text(Grid(), row, column).toStdString();
    EXPECT_LE(form->minimumSizeHint().width(), 1024);
    EXPECT_LE(form->minimumSizeHint().height(), 768);
    EXPECT_LE(form->width(), 1024);
    EXPECT_LE(form->height(), 768);
}

// Characters that CP1251 lacks become "?" as they enter the table, in names and template values
// alike, while « and Ё are kept. The same holds for a name the transfer pastes in, and the "?" is
// what gets applied.
TEST_F(FrmEditTest, NamesAndTemplateValuesTakeOnlyCharactersTheCatalogHolds) {
    Open();
    ASSERT_TRUE(testenv::EditCell(*Grid(), Grid()->model()->index(1, 1), Q("Straße ü 中 «Ё»")));
    EXPECT_EQ(Text(Grid(), 1, 1), Q("Stra?e ? ? «Ё»"));
    ASSERT_TRUE(testenv::EditCell(*Maska(), Maska()->model()->index(8, 2), Q("МС-140 ü")));
    EXPECT_EQ(Text(Maska(), 8, 2), Q("МС-140 ?"));
    // Pasted names show such characters as "?" on their way into the table, where the user sees it.
    Find<QPlainTextEdit>("Memo1")->setPlainText(Q("Straße"));
    // Column 1 is the name column, so the transfer writes the pasted text there as a name.
    dialogs->inputAnswers.push_back("1");
    Trigger("MenuItem1");
    EXPECT_EQ(Text(Grid(), 0, 1), "Stra?e");
    Click("btnOk");
    EXPECT_EQ(type.Items()[0]->Name(), "Stra?e");
}

// Restore reloads the type's rows, bringing back both the count and the texts. Close then neither
// applies nor calls back, yet it still writes the template file.
TEST_F(FrmEditTest, RestoreBringsBackTheRowsAndCloseLeavesTheTypeAlone) {
    Open();
    Grid()->setRowCount(1);
    SetText(Grid(), 0, 2, "999");
    Click("btnReLoad");
    ASSERT_EQ(Grid()->rowCount(), 2);
    EXPECT_EQ(Text(Grid(), 0, 2), "1500");
    EXPECT_EQ(Text(Grid(), 1, 0), "2");

    SetText(Grid(), 0, 2, "999");
    Click("btnClose");
    EXPECT_TRUE(Closed());
    EXPECT_EQ(callbacks, 0);
    ASSERT_EQ(type.Items().size(), 2u);
    EXPECT_EQ(type.Items()[0]->Kwt(), 1.5);
    EXPECT_EQ(type.Items()[0]->Tip(), 7);
    EXPECT_TRUE(fs::exists(MaskaFile())) << "the template is stored on every close";
}

// With a null type there is nothing to reload, so the typed name stays; Apply still closes the
// window and calls back once.
TEST_F(FrmEditTest, WithoutATypeApplyOnlyClosesAndCallsBack) {
    Open(nullptr);
    SetText(Grid(), 0, 1, "kept");
    Click("btnReLoad");
    EXPECT_EQ(Text(Grid(), 0, 1), "kept");
    Click("btnOk");
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(Closed());
}

// Detach closes the window as Close does: no apply, no callback, but the template is still stored.
TEST_F(FrmEditTest, DetachClosesWithoutApplyingOrCallingBack) {
    Open();
    EXPECT_EQ(form->PriborClass(), &type);
    SetText(Grid(), 0, 2, "999");
    form->Detach();
    EXPECT_TRUE(Closed());
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(type.Items()[0]->Kwt(), 1.5);
    EXPECT_TRUE(fs::exists(MaskaFile()));
}

// The typed "2000" is applied as 2 while the owner is hidden, but no callback is made.
TEST_F(FrmEditTest, ApplyNeverCallsBackIntoAClosedOwner) {
    Open();
    owner.hide();
    SetText(Grid(), 0, 2, "2000");
    Click("btnOk");
    EXPECT_EQ(type.Items()[0]->Kwt(), 2) << "the rows are applied";
    EXPECT_EQ(callbacks, 0);
    EXPECT_TRUE(Closed());
}

// form now points only at the second window, so the first is deleted here and the destructor
// deletes the second.
TEST_F(FrmEditTest, EachCallOpensAWindowOfItsOwn) {
    TfrmEdit& first = Open();
    TfrmEdit& second = Open();
    EXPECT_NE(&first, &second);
    EXPECT_EQ(owner.findChildren<TfrmEdit*>().size(), 2);
    EXPECT_TRUE(first.isVisible() && second.isVisible());
    delete &first;
}

// ---- The generator ----

TEST_F(FrmEditTest, GeneratorMakesOneRowPerSectionCountFromTheDefaultTemplate) {
    // With default keys the generator makes one row for each section count from 3 to 15, and a row
    // is added to the table only. For 3 sections: output 3 × 185 = 555 W, named "РБС-500-3-0.555"
    // with the output in kilowatts to three decimals, length 241, volume 3 × 0.23 = 0.69. Each
    // further section adds 80 to the length.
    UseDefaultTemplate();
    Open();
    Trigger("mniRadiator");
    EXPECT_TRUE(dialogs->messages.empty());
    // 13 rows, one for each count from 3 to 15.
    ASSERT_EQ(Grid()->rowCount(), 13);
    const std::pair<int, QStringList> rows[] = {
        {0, {"1", Q("РБС-500-3-0.555"), "555", "560", "241", "90", "7.43", "0.69"}},
        {1, {"2", Q("РБС-500-4-0.740"), "740", "560", "321", "90", "9.9", "0.92"}},
        {2, {"3", Q("РБС-500-5-0.925"), "925", "560", "401", "90", "12.38", "1.15"}},
        {4, {"5", Q("РБС-500-7-1.295"), "1295", "560", "561", "90", "17.32", "1.61"}},
        {12, {"13", Q("РБС-500-15-2.775"), "2775", "560", "1201", "90", "37.13", "3.45"}},
    };
    for (const auto& [row, texts] : rows)
        EXPECT_EQ(RowTexts(Grid(), row), texts) << row;
    // The generator only fills the table; the type changes only on Apply.
    EXPECT_EQ(type.Items()[0]->Kwt(), 1.5) << "nothing applied";
}

// With ',' in force, the maximum is set to 5, so counts 3 to 5 give 3 rows. The mass "2,475" and
// the default volume "0.23" both read. The height "560 " and depth "9x" are copied without being
// parsed, and the name's kilowatts come out as 0,925.
TEST_F(FrmEditTest, GeneratorReadsEitherSeparatorWritesTheOneInForceAndCopiesHeightAndDepthAsTyped) {
    UseDefaultTemplate();
    platform::SetDecimalSeparator(',');
    Open();
    SetMaska(1, "5");
    SetMaska(3, "560 ");
    SetMaska(5, "9x");
    SetMaska(6, "2,475"); // the volume keeps its default "0.23": either separator reads
    Trigger("mniRadiator");
    ASSERT_EQ(Grid()->rowCount(), 3);
    EXPECT_EQ(RowTexts(Grid(), 2),
              QStringList({"3", Q("РБС-500-5-0,925"), "925", "560 ", "401", "9x", "12,38", "1,15"}));
}

// Section counts must lie in 1..255 with the maximum not below the minimum. A template value that
// is not a number gives its own message. Either error leaves the table as it was.
TEST_F(FrmEditTest, GeneratorRefusesSectionCountsOutOfRangeAndTextsThatAreNoNumbers) {
    UseDefaultTemplate();
    const QString range = Q("Число секций: от 1 до 255, и максимальное не меньше минимального.");
    struct Case {
        int row;
        const char* value;
        QString message;
    };
    // "16" as the minimum is above the default maximum of 15, and "4000000000" does not fit an
    // int. Rows 2, 4 and 7 are number fields that must parse as floating point.
    const Case cases[] = {
        {0, "16", range},
        {0, "0", range},
        {1, "256", range},
        {1, "4000000000", range},
        {0, "3.5", Q("'3.5' is not a valid integer value")},
        {1, "", Q("'' is not a valid integer value")},
        {2, "18 5", Q("'18 5' is not a valid floating point value")},
        {7, "0.2.3", Q("'0.2.3' is not a valid floating point value")},
        {4, ",", Q("',' is not a valid floating point value")},
    };
    for (const Case& c : cases) {
        Open();
        SetMaska(c.row, c.value);
        // Cleared before each trigger, so exactly one message belongs to this case.
        dialogs->messages.clear();
        Trigger("mniRadiator");
        ASSERT_EQ(dialogs->messages.size(), 1u) << c.value;
        EXPECT_EQ(QString::fromStdString(dialogs->messages[0]), c.message);
        ASSERT_EQ(Grid()->rowCount(), 2) << "the table stays as it was";
        EXPECT_EQ(Text(Grid(), 0, 2), "1500");
        delete form.data();
    }
    Open();
    // The full range 1..255 gives 255 rows; the last has 255 × 185 = 47175 W, named as 47.175.
    SetMaska(0, "1");
    SetMaska(1, "255");
    Trigger("mniRadiator");
    EXPECT_EQ(Grid()->rowCount(), 255);
    EXPECT_EQ(Text(Grid(), 254, 1), Q("РБС-500-255-47.175"));
}

// ---- The column transfer ----

TEST_F(FrmEditTest, TransferPutsPastedNumbersIntoTheSeparatorInForce) {
    struct Case {
        char separator;
        const char* column;
        const char* lines;
        QStringList texts;
    };
    const Case cases[] = {
        {',', "6", "1.5\n2.25", {"1,5", "2,25"}},   {'.', "6", "1,5\n2.25", {"1.5", "2.25"}},
        {',', "7", " 1.5.1 \t\n2", {"1,5.1", "2"}}, {',', "1", "1.5\nR,2", {"1.5", "R,2"}},
        {'.', " 2 ", "1,5\n2", {"1.5", "2"}},
    };
    for (const Case& c : cases) {
        platform::SetDecimalSeparator(c.separator);
        Open();
        Find<QPlainTextEdit>("Memo1")->setPlainText(Q(c.lines));
        dialogs->inputAnswers.push_back(c.column);
        Trigger("MenuItem1");
        // The column is parsed the same way the window accepts it, blanks trimmed.
        const int column = QString(c.column).trimmed().toInt();
        ASSERT_EQ(Grid()->rowCount(), 2) << c.lines;
        for (int row = 0; row < 2; ++row)
            EXPECT_EQ(Text(Grid(), row, column), c.texts[row]) << c.lines;
        // A cell outside the target column is checked to show that it keeps its text.
        EXPECT_EQ(Text(Grid(), 0, column == 1 ? 2 : 1), column == 1 ? "1500" : Q("РБС-500 «Ё»"))
            << "the other columns keep their texts";
        EXPECT_TRUE(dialogs->messages.empty());
        delete form.data();
    }
    // The first prompt's caption, prompt text and preset are recorded by the scripted dialogs.
    ASSERT_FALSE(dialogs->inputs.empty());
    EXPECT_EQ(dialogs->inputs[0].caption, "О приборе");
    EXPECT_EQ(dialogs->inputs[0].prompt, "№ Столбца");
    EXPECT_EQ(dialogs->inputs[0].preset, "1");
}

// The answers 0 (the row-number column), 8 (past the last column) and -1 are refused with one
// message each, and "x" with the integer message. In every case the row count stays at 2.
TEST_F(FrmEditTest, TransferRefusesColumnsOutsideTheTableAndTakesColumnOneOnCancel) {
    Open();
    auto* memo = Find<QPlainTextEdit>("Memo1");
    memo->setPlainText("a\nb\nc");
    for (const char* answer : {"0", "8", "-1"}) {
        dialogs->messages.clear();
        dialogs->inputAnswers.push_back(answer);
        Trigger("MenuItem1");
        EXPECT_EQ(dialogs->messages, std::vector<std::string>{"Указать бы графу таблицы. Отсчёт граф с 0."});
        EXPECT_EQ(Grid()->rowCount(), 2) << answer;
    }
    dialogs->messages.clear();
    dialogs->inputAnswers.push_back("x");
    Trigger("MenuItem1");
    EXPECT_EQ(dialogs->messages, std::vector<std::string>{"'x' is not a valid integer value"});
    EXPECT_EQ(Grid()->rowCount(), 2);

    // No answer is queued, so the prompt is cancelled and its preset "1" is used: the three memo
    // lines make three rows in the name column.
    Trigger("MenuItem1"); // cancelled: the preset
    ASSERT_EQ(Grid()->rowCount(), 3);
    // The new third row has only its number and the pasted name.
    EXPECT_EQ(RowTexts(Grid(), 2), QStringList({"3", "c", "", "", "", "", "", ""}));
    EXPECT_EQ(Text(Grid(), 0, 1), "a");
}

// The table gets one row per line, renumbered from 1. Trailing blank lines are dropped, while
// inner blank or whitespace-only lines give empty cells. "\r\n" line ends leave no '\r' behind,
// and an empty memo gives no rows.
TEST_F(FrmEditTest, TransferKeepsEveryLineOnItsOwnRow) {
    struct Case {
        const char* lines;
        QStringList texts;
    };
    const Case cases[] = {
        {"1\n2\n3\n", {"1", "2", "3"}},
        {"a\n\n  \nb\n\n \t\n", {"a", "", "", "b"}},
        {"\r\n5\r\n", {"", "5"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        Open();
        Find<QPlainTextEdit>("Memo1")->setPlainText(Q(c.lines));
        dialogs->inputAnswers.push_back("3");
        Trigger("MenuItem1");
        ASSERT_EQ(Grid()->rowCount(), c.texts.size()) << c.lines;
        for (int row = 0; row < c.texts.size(); ++row) {
            EXPECT_EQ(Text(Grid(), row, 0), QString::number(row + 1));
            EXPECT_EQ(Text(Grid(), row, 3), c.texts[row]) << c.lines;
        }
        delete form.data();
    }

    Open();
    QStringList many;
    // 300 lines, more than any grid here starts with, to show that none is dropped.
    for (int line = 1; line <= 300; ++line)
        many << QString::number(line);
    Find<QPlainTextEdit>("Memo1")->setPlainText(many.join(u'\n'));
    dialogs->inputAnswers.push_back("2");
    Trigger("MenuItem1");
    ASSERT_EQ(Grid()->rowCount(), 300) << "no line is cut";
    Click("btnOk");
    ASSERT_EQ(type.Items().size(), 300u);
    EXPECT_EQ(type.Items()[299]->Kwt(), 0.3);
}

// ---- The template ----

TEST_F(FrmEditTest, TemplateOpensEmptyWithoutAFileAndIsStoredOnClose) {
    // Without a file every value opens empty. On close the file is written with every caption as a
    // key, empty values included, and the next window reads the values back.
    Open();
    const char* captions[] = {
        "Минимальное число секций", "Максимальное число секций", "Паспортный теплсъём с 1 секции, Ватт",
        "Высота 1 секции, мм",      "Длина 1 секции, мм",        "Глубина 1 секции, мм",
        "Масса 1 секции, кг",       "Объём теплоносителя, литр", "Марка радиатора",
    };
    for (int row = 0; row < 9; ++row) {
        EXPECT_EQ(RowTexts(Maska(), row), QStringList({QString::number(row + 1), Q(captions[row]), ""}));
        EXPECT_FALSE(Maska()->item(row, 0)->flags() & Qt::ItemIsEditable);
        // The captions are the ini keys, so editing one would change which key is stored.
        EXPECT_FALSE(Maska()->item(row, 1)->flags() & Qt::ItemIsEditable) << "captions are the file's keys";
        EXPECT_TRUE(Maska()->model()->flags(Maska()->model()->index(row, 2)) & Qt::ItemIsEditable);
    }
    SetMaska(8, "МС-140");
    SetMaska(0, "3");
    Click("btnClose");
    EXPECT_TRUE(dialogs->messages.empty());
    EXPECT_EQ(MaskaValue("Марка радиатора"), "МС-140");
    EXPECT_EQ(MaskaValue("Глубина 1 секции, мм"), "") << "empty values are stored too";
    EXPECT_EQ(MaskaValue("Минимальное число секций"), "3");

    Open();
    EXPECT_EQ(Text(Maska(), 8, 2), Q("МС-140"));
    EXPECT_EQ(Text(Maska(), 5, 2), "");
}

// A file the folder holds in another case is the template, read and stored there.
TEST_F(FrmEditTest, TemplateKeysMissingFromTheFileGiveTheirDefaults) {
    // A file whose name differs only in case is used as the template. Keys it lacks show their
    // defaults, and the close writes back into that same file; the folder ends up with one entry.
    const fs::path folder = MaskaFile().parent_path();
    fs::create_directories(folder);
    for (const char* spelling : {"ravindo_pribor_add.ini", "RAVINDO_PRIBOR_ADD.INI"}) {
        SCOPED_TRACE(spelling);
        std::ofstream(folder / spelling) << "[Rad_Maska]\n"
                                            "Минимальное число секций=4\n"
                                            "Масса 1 секции, кг=1.5\n";
        Open();
        // Minimum and mass come from the file, the other seven are the defaults.
        const char* values[] = {"4", "15", "185", "560", "80", "90", "1.5", "0.23", "РБС-500"};
        for (int row = 0; row < 9; ++row)
            EXPECT_EQ(Text(Maska(), row, 2), Q(values[row])) << row;
        Click("btnClose");
        ASSERT_TRUE(Closed());
        EXPECT_NE(platform::ReadWholeFile(folder / spelling).find("Минимальное число секций=4\n"),
                  std::string::npos);
        // No second file is created beside the one of another case.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
        fs::remove(folder / spelling);
    }
}

#ifndef _WIN32
// A template whose save fails part way (the disk fills up once the file grows) is left as it was,
// byte for byte, and the user is told.
TEST_F(FrmEditTest, TemplateWhoseSaveFailsIsLeftAsItWas) {
    // A first close stores a template with "1", whose bytes are kept in before.
    Open();
    SetMaska(0, "1");
    Click("btnClose");
    ASSERT_TRUE(Closed());
    const std::string before = platform::ReadWholeFile(MaskaFile());
    Open();
    SetMaska(0, "2");                            // the first key, its size unchanged
    SetMaska(8, std::string(4096, 'x').c_str()); // a later key that needs room the disk lacks
    {
        // Limits the size of files written while it is in scope to the old size plus 64 bytes:
        // room for the first key, not for 4096 x's.
        const testenv::FileSizeLimit full(before.size() + 64);
        Click("btnClose");
    }
    EXPECT_TRUE(Closed());
    EXPECT_EQ(dialogs->messages.size(), 1u);
    // One message is shown and the file is left byte for byte as it was.
    EXPECT_EQ(platform::ReadWholeFile(MaskaFile()), before);
}
#endif

// Two failures to store the template: a file where the folder should be, then a folder where the
// file should be. Each gives one message naming the path, and the window still closes.
TEST_F(FrmEditTest, TemplateThatCannotBeStoredIsReportedAndTheWindowClosesAllTheSame) {
    // The folder cannot be made: a file stands where it would be.
    fs::create_directories(MaskaFile().parent_path().parent_path());
    // A plain file takes the folder's name, so the folder cannot be created.
    std::ofstream(MaskaFile().parent_path()) << "not a folder";
    Open();
    Click("btnClose");
    EXPECT_TRUE(Closed());
    EXPECT_EQ(dialogs->messages,
              std::vector<std::string>{"Не удалось сохранить файл: " + MaskaFile().string()});

    // The file cannot be written: a folder stands in its place. The rows were applied, so the
    // owner still hears of them.
    fs::remove(MaskaFile().parent_path());
    // A folder takes the file's path, so the file cannot be opened for writing.
    fs::create_directories(MaskaFile());
    dialogs->messages.clear();
    Open();
    SetText(Grid(), 0, 2, "2000");
    Click("btnOk");
    EXPECT_TRUE(Closed());
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_NE(dialogs->messages[0].find(MaskaFile().string()), std::string::npos) << dialogs->messages[0];
    EXPECT_EQ(type.Items()[0]->Kwt(), 2);
    // Apply had already written the rows, so the callback still runs once despite the failed save.
    EXPECT_EQ(callbacks, 1);
}

} // namespace
