/*
 * Tests the import dialog TfrmImport. Each named control is bound both ways to a TMaska property
 * looked up by name in TMaska::Properties(). Other checks cover the bounds of pickers and number
 * boxes, the switches that enable fixed values, and the preview grid that LoadData builds from
 * List. Keyboard order, label mnemonics and fitting small screens are tested on a shown dialog,
 * along with Russian standard buttons. ImportDialogTest runs TImport::ImportCSV on a CSV with a
 * mask file beside it. A zero-delay timer acts on the modal dialog while it is open, and the test
 * then checks the catalog, the progress bar and the stored mask.
 */
#include "editor/gui/frmimport.h"
#include "editor/gui/numberbox.h"
#include "editor/gui/qttext.h"
#include "editor/gui/translations.h"

#include "platform/cp1251.h"
#include "platform/files.h"
#include "platform/numformat.h"
#include "tests/platform/testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>

// Texts of failed checks as text, not as bytes.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace fs = std::filesystem;
using catalog::PropertyValue;
using editor::TfrmImport;
using editor::TNumberBox;
using editor::TMaska;
using platform::Utf8ToCp1251;

namespace {

using editor::Q;

// Looks up a descendant by object name. A missing widget is reported as a failure naming it, and
// null is returned.
template <class W> W* Find(QWidget& form, const char* name) {
    W* widget = form.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Types the text into the control key by key, as a user would.
void Type(QWidget* control, const QString& text) {
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, control, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// A control of the dialog, the mask property it is bound to, and two values of each side.
struct BoundControl {
    const char* control;
    const char* qtProperty;
    std::string_view property;
    QVariant shown; // the control's value for `stored`
    // Text properties hold CP1251 bytes, hence Utf8ToCp1251 where the control holds a QString.
    PropertyValue stored;
};

// Built once and kept, since several tests iterate it.
const std::vector<BoundControl>& Controls() {
    static const std::vector<BoundControl> controls = {
        {"pbxNameTip", "currentIndex", "NameTip", 7, 7},
        {"pbxNameP", "currentIndex", "NamePrib", 20, 20},
        {"pbxGlubina", "currentIndex", "Glub", 1, 1},
        {"pbxDlina", "currentIndex", "Dlina", 2, 2},
        {"pbxVisota", "currentIndex", "Visota", 3, 3},
        {"pbxKwt", "currentIndex", "Kwt", 4, 4},
        {"pbxLitr", "currentIndex", "Litr", 5, 5},
        {"pbxMassa", "currentIndex", "Massa", 6, 6},
        {"chkYesOtherCol", "checked", "YesOtherCol", true, true},
        {"chkKwt", "checked", "IsKwt", true, true},
        {"edtPostav", "text", "Postavshik", Q("Завод «Ё»"), Utf8ToCp1251("Завод «Ё»")},
        {"cedtAdress", "text", "Adress", Q("ул. Мира, 1"), Utf8ToCp1251("ул. Мира, 1")},
        {"edtKomentar", "text", "Koment", Q("высота 500"), Utf8ToCp1251("высота 500")},
        {"spnGlubina", "value", "DefGlub", 1234567.0, 1234567.0},
        {"spnVisota", "value", "DefVisota", 500.0, 500.0},
        {"spnMassa", "value", "DefMassa", 20.0, 20.0},
        {"spnDlina", "value", "DefDlina", 999999.0, 999999.0},
        {"spnLitr", "value", "DefLitr", 2.125, 2.125},
        {"spnTeplosem", "value", "DefKwt", 1200.5, 1200.5},
        {"chkGlubina", "checked", "IsSeekTipGlub", true, true},
        {"chkVisota", "checked", "IsSeekTipVisota", true, true},
        {"chkMassa", "checked", "IsSeekTipMassa", true, true},
        {"chkDlina", "checked", "IsSeekTipDlina", true, true},
        {"chkLitr", "checked", "IsSeekTipLitr", true, true},
        {"chkTeplos", "checked", "IsSeekTipKwt", true, true},
    };
    return controls;
}

// Reads a property by name through the same table the bindings use.
PropertyValue MaskValue(const TMaska& mask, std::string_view property) {
    return TMaska::Properties().Find(property)->get(mask);
}

// Setting a control's Qt property updates form.Maska at once, without any apply step.
TEST(FrmImport, EveryControlWritesItsMaskProperty) {
    TfrmImport form;
    for (const BoundControl& c : Controls()) {
        QObject* control = Find<QWidget>(form, c.control);
        ASSERT_NE(control, nullptr);
        control->setProperty(c.qtProperty, c.shown);
        EXPECT_EQ(MaskValue(form.Maska, c.property), c.stored) << c.control;
    }
}

// First a new mask's controls must differ from the test values. Then the values are set through
// the property table. The checks after LoadFromFile of a missing path expect the set values, so
// that load leaves the mask's values as they were.
TEST(FrmImport, EveryControlShowsItsMaskProperty) {
    TfrmImport form;
    for (const BoundControl& c : Controls())
        EXPECT_NE(Find<QWidget>(form, c.control)->property(c.qtProperty), c.shown)
            << "a new mask shows zeros";
    for (const BoundControl& c : Controls())
        TMaska::Properties().Find(c.property)->set(form.Maska, c.stored);
    EXPECT_EQ(Find<QWidget>(form, "pbxKwt")->property("currentIndex"), 4) << "shown at once";
    form.Maska.LoadFromFile("/nonexistent/table.csv.ini"); // tells every control
    for (const BoundControl& c : Controls())
        EXPECT_EQ(Find<QWidget>(form, c.control)->property(c.qtProperty), c.shown) << c.control;
}

// Pickers list column numbers as text from 0 to their last: 10 for the type-name column, 20 for
// the others. Number boxes start at 0; only the length, height, mass and depth boxes take whole
// numbers.
TEST(FrmImport, PickersAndNumberBoxesKeepTheirBounds) {
    TfrmImport form;
    const std::pair<const char*, int> pickers[] = {{"pbxNameTip", 10}, {"pbxNameP", 20},  {"pbxGlubina", 20},
                                                   {"pbxDlina", 20},   {"pbxVisota", 20}, {"pbxKwt", 20},
                                                   {"pbxLitr", 20},    {"pbxMassa", 20}};
    for (const auto& [name, last] : pickers) {
        auto* picker = Find<QComboBox>(form, name);
        ASSERT_EQ(picker->count(), last + 1) << name;
        for (int column = 0; column <= last; ++column)
            EXPECT_EQ(picker->itemText(column), QString::number(column)) << name;
    }
    struct Box {
        const char* name;
        double max;
        bool whole;
    };
    const Box boxes[] = {{"spnGlubina", 9999999, true}, {"spnVisota", 999999, true},
                         {"spnMassa", 999999, true},    {"spnDlina", 999999, true},
                         {"spnLitr", 999999, false},    {"spnTeplosem", 999999, false}};
    for (const Box& b : boxes) {
        auto* box = Find<TNumberBox>(form, b.name);
        EXPECT_EQ(box->minimum(), 0) << b.name;
        EXPECT_EQ(box->maximum(), b.max) << b.name;
        EXPECT_EQ(box->kind() == TNumberBox::Kind::Whole, b.whole) << b.name;
    }
}

// Each fixed-value box is disabled until its check is set. Clearing the mask property through its
// setter disables the box again.
TEST(FrmImport, FixedValueIsEditableOnlyWhileItsSwitchIsSet) {
    TfrmImport form;
    const std::pair<const char*, const char*> items[] = {
        {"spnGlubina", "chkGlubina"}, {"spnVisota", "chkVisota"}, {"spnMassa", "chkMassa"},
        {"spnDlina", "chkDlina"},     {"spnLitr", "chkLitr"},     {"spnTeplosem", "chkTeplos"}};
    for (const auto& [spin, check] : items) {
        EXPECT_FALSE(Find<QWidget>(form, spin)->isEnabled()) << spin;
        Find<QCheckBox>(form, check)->setChecked(true);
        EXPECT_TRUE(Find<QWidget>(form, spin)->isEnabled()) << spin;
    }
    form.Maska.SetIsSeekTipVisota(false); // through the binding as well
    EXPECT_FALSE(Find<QWidget>(form, "spnVisota")->isEnabled());
}

// The regional settings of a Russian desktop, Qt's and the library's, put back afterwards.
class RussianNumbers {
public:
    RussianNumbers() {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        platform::SetDecimalSeparator(',');
    }
    ~RussianNumbers() {
        QLocale::setDefault(fLocale);
        platform::SetDecimalSeparator(fSeparator);
    }

private:
    QLocale fLocale;
    char fSeparator = platform::DecimalSeparator();
};

// Under Russian settings, texts lose the characters CP1251 lacks. Number boxes read either
// separator and show ',' with their decimals. A whole-number box keeps digits only, and a text
// that is not a number leaves the value unchanged.
TEST(FrmImport, TypedTextsAndNumbersReachTheMaskAsTheCatalogKeepsThem) {
    const RussianNumbers settings; // before the form: its boxes take the locale when made
    TfrmImport form;
    // Checking every box enables all number boxes and opens the expander, so the comment edit
    // takes keys.
    for (QCheckBox* check : form.findChildren<QCheckBox*>())
        check->setChecked(true); // every number box enabled, the comment edit shown
    const QString typedText = Q("Straße ü 中 «Ёж»");
    const char* keptText = "Stra?e ? ? «Ёж»";
    struct Case {
        const char* control;
        std::string_view property;
        PropertyValue before;
        QString typed; // then Enter
        QString shown;
        PropertyValue after;
    };
    const Case cases[] = {
        {"edtPostav", "Postavshik", Utf8ToCp1251("старый"), typedText, Q(keptText), Utf8ToCp1251(keptText)},
        {"cedtAdress", "Adress", Utf8ToCp1251("старый"), typedText, Q(keptText), Utf8ToCp1251(keptText)},
        {"edtKomentar", "Koment", Utf8ToCp1251("старый"), typedText, Q(keptText), Utf8ToCp1251(keptText)},
        {"spnLitr", "DefLitr", 1.0, "0.95", "0,950", 0.95},
        {"spnLitr", "DefLitr", 1.0, "0,95", "0,950", 0.95},
        {"spnTeplosem", "DefKwt", 1.0, "1200.5", "1200,500", 1200.5},
        {"spnGlubina", "DefGlub", 1.0, "9999999", "9999999", 9999999.0},
        {"spnVisota", "DefVisota", 1.0, "20.7", "207", 207.0}, // a whole number takes digits only
        {"spnMassa", "DefMassa", 7.0, "x", "7", 7.0}, // no number: the value stays
        // Enter alone gives back the value the box was given, not the one it shows; retyped, the
        // text shown stands for itself.
        {"spnTeplosem", "DefKwt", 2.1254, "", "2,125", 2.1254},
        {"spnTeplosem", "DefKwt", 2.1254, "2,125", "2,125", 2.125},
        {"spnDlina", "DefDlina", 12.7, "", "12", 12.7},
    };
    // Each case first pushes `before` into the control, then types over it and presses Enter.
    for (const Case& c : cases) {
        TMaska::Properties().Find(c.property)->set(form.Maska, c.before);
        form.Maska.LoadFromFile("/nonexistent/table.csv.ini"); // tells every control
        auto* control = Find<QWidget>(form, c.control);
        // A line-edit control is used as it is; a number box is typed into through its inner line
        // edit.
        auto* edit = qobject_cast<QLineEdit*>(control) ? qobject_cast<QLineEdit*>(control)
                                                       : control->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr) << c.control;
        // Selecting all makes the typed text replace the old one.
        edit->selectAll();
        Type(control, c.typed);
        QTest::keyClick(control, Qt::Key_Return);
        EXPECT_EQ(edit->text(), c.shown) << c.control << " " << c.typed.toStdString();
        EXPECT_EQ(MaskValue(form.Maska, c.property), c.after) << c.control << " " << c.typed.toStdString();
    }
}

// The expander's check only shows or hides the comment edit, and no mask property changes.
TEST(FrmImport, ExpanderOpensWithItsCheck) {
    TfrmImport form;
    auto* expander = Find<QWidget>(form, "Expander1")->findChild<QCheckBox*>();
    ASSERT_NE(expander, nullptr);
    QWidget* koment = Find<QWidget>(form, "edtKomentar");
    EXPECT_FALSE(expander->isChecked());
    EXPECT_FALSE(koment->isVisibleTo(&form));
    expander->setChecked(true);
    EXPECT_TRUE(koment->isVisibleTo(&form));
    EXPECT_FALSE(form.Maska.NewEditKoment()) << "the check only opens the expander";
}

// LoadData makes one grid row per List row and as many columns as the longest row, here 4. Headers
// are numbered from 0, shorter rows leave their trailing cells empty, and CP1251 texts show as
// Unicode.
TEST(FrmImport, PreviewHasAColumnForTheLongestRow) {
    TfrmImport form;
    form.List = {{Utf8ToCp1251("Радиатор")}, {"", "a", "b"}, {"c", "d"}, {"e", "f", "g", "h"}};
    form.LoadData();
    auto* grid = Find<QTableWidget>(form, "StringGrid1");
    ASSERT_EQ(grid->rowCount(), 4);
    ASSERT_EQ(grid->columnCount(), 4);
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(grid->horizontalHeaderItem(j)->text(), QString::number(j));
    const auto cell = [&](int i, int j) { return grid->item(i, j) ? grid->item(i, j)->text() : QString(); };
    EXPECT_EQ(cell(0, 0), Q("Радиатор"));
    EXPECT_EQ(cell(1, 2), "b");
    EXPECT_EQ(cell(2, 2), "");
    EXPECT_EQ(cell(3, 3), "h");
    EXPECT_EQ(grid->rowHeight(0), 21);
}

// ---- Keyboard and small screens ----

// A shown dialog with a small table in its preview, at the given size.
class ShownFormTest : public ::testing::Test {
protected:
    // Fills the preview, sizes and shows the dialog, then waits until it is active so that focus
    // and key events reach it.
    void Show(QSize size = {837, 497}) {
        form.List = {{Utf8ToCp1251("Радиатор стальной")}, {"", "a", "850"}, {"", "b", "1060"}};
        form.LoadData();
        form.resize(size);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    TfrmImport form;
};

TEST_F(ShownFormTest, FocusStartsOnTheFirstColumnPicker) {
    Show();
    EXPECT_EQ(QApplication::focusWidget(), Find<QWidget>(form, "pbxNameTip"));
}

// The checked chkVisota enables spnVisota, which then takes its place in the tab order. After Ok,
// Tab goes to the preview and from there straight back to the first picker, so the grid never
// keeps Tab.
TEST_F(ShownFormTest, TabGoesThroughTheSettingsToTheButtonAndLeavesThePreview) {
    Show();
    Find<QCheckBox>(form, "chkVisota")->setChecked(true); // its number box takes focus now
    // The expander's header has no name of its own; its comment edit is closed.
    const QStringList order = {
        "pbxNameTip", "chkYesOtherCol", "pbxNameP",  "pbxGlubina",  "pbxDlina",   "pbxVisota",
        "pbxKwt",     "pbxLitr",        "pbxMassa",  "edtPostav",   "cedtAdress", "",
        "chkKwt",     "chkGlubina",     "spnVisota", "chkVisota",   "chkMassa",   "chkDlina",
        "chkLitr",    "chkTeplos",      "Ok",        "StringGrid1", "pbxNameTip"};
    // Starts from the initial focus; each Tab then adds the next widget's name.
    QStringList visited = {QApplication::focusWidget()->objectName()};
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(visited, order);
}

// Every label has a buddy, and each buddy gets its expected caption once '&' is removed. Label and
// button mnemonics number at least ten with no repeats, and Alt+А moves focus to the address
// field.
TEST_F(ShownFormTest, EveryLabelNamesItsFieldWithItsOwnMnemonic) {
    const std::pair<const char*, const char*> captions[] = {{"pbxNameTip", "Наименование ТИПа:"},
                                                            {"pbxNameP", "Наименование:"},
                                                            {"pbxGlubina", "Глубина:"},
                                                            {"pbxDlina", "Длина:"},
                                                            {"pbxVisota", "Высота:"},
                                                            {"pbxKwt", "Теплосъём:"},
                                                            {"pbxLitr", "Литр:"},
                                                            {"pbxMassa", "Масса:"},
                                                            {"edtPostav", "Поставщик:"},
                                                            {"cedtAdress", "Адрес:"},
                                                            {"spnGlubina", "Глубина:"},
                                                            {"spnVisota", "Высота:"},
                                                            {"spnMassa", "Масса:"},
                                                            {"spnDlina", "Длина:"},
                                                            {"spnLitr", "Литр:"},
                                                            {"spnTeplosem", "Теплосъём:"}};
    QMap<QString, QString> labelOf;
    QStringList mnemonics;
    for (const QLabel* label : form.findChildren<QLabel*>()) {
        const QString text = label->text();
        EXPECT_NE(label->buddy(), nullptr) << text.toStdString();
        if (label->buddy()) labelOf[label->buddy()->objectName()] = QString(text).remove(u'&');
        // The character after the first '&', lower-cased so that case cannot hide a clash.
        if (const qsizetype at = text.indexOf(u'&'); at >= 0) mnemonics << text.mid(at + 1, 1).toLower();
    }
    for (const auto& [control, caption] : captions)
        EXPECT_EQ(labelOf.value(control), Q(caption)) << control;
    for (const QAbstractButton* button : form.findChildren<QAbstractButton*>())
        if (const qsizetype at = button->text().indexOf(u'&'); at >= 0)
            mnemonics << button->text().mid(at + 1, 1).toLower();
    EXPECT_GE(mnemonics.size(), 10);
    // Building a set drops repeats, so equal sizes mean every mnemonic is unique.
    EXPECT_EQ(mnemonics.size(), QSet<QString>(mnemonics.begin(), mnemonics.end()).size())
        << mnemonics.join(' ').toStdString();
    Show();
    QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key(u'А'), Q("а"), Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), Find<QWidget>(form, "cedtAdress")) << "Alt+А";
}

// At its own size, which a 1024 by 768 screen holds, and wider, the lower panel shows every control
// without scrolling.
TEST_F(ShownFormTest, FitsItsOwnSizeAndASmallScreen) {
    // The size the dialog has before it is ever shown.
    const QSize own = form.size();
    EXPECT_EQ(own.width(), 837);
    // The dialog's height must leave 48 pixels of a 768-high screen free.
    EXPECT_LE(own.height(), 768 - 48);
    EXPECT_LE(form.minimumSizeHint().width(), 837);
    EXPECT_LE(form.minimumSizeHint().height(), own.height());
    // The dialog's own size, a 1024 width at the same height, and 1200 by 600.
    for (const QSize size : {own, QSize(1024, own.height()), QSize(1200, 600)}) {
        Show(size);
        QApplication::processEvents(); // the layout settles
        ASSERT_EQ(form.size(), size);
        auto* panel = Find<QScrollArea>(form, "Panel1");
        const QRect view = panel->viewport()->rect();
        for (const char* name : {"GroupBox1", "edtPostav", "cedtAdress", "chkKwt", "Ok", "lst1", "spnGlubina",
                                 "spnVisota", "spnTeplosem", "chkTeplos"}) {
            QWidget* control = Find<QWidget>(form, name);
            // Maps the control's origin into viewport coordinates; its whole rectangle must lie
            // inside the visible viewport.
            EXPECT_TRUE(view.contains(QRect(control->mapTo(panel->viewport(), QPoint()), control->size())))
                << name << " at " << size.width() << "x" << size.height();
        }
    }
}

// The short number column is narrower than the code column, and the code column fits its text in
// full. The long name column is cut but is still the widest. Every cell's tooltip holds its full
// text.
TEST(FrmImport, PreviewColumnsFitTheirTextsAndTooltipsShowTheWholeText) {
    TfrmImport form;
    const QString longText =
        Q("Радиатор стальной панельный тип 22, высота 500, глубина 100, длина от 400 до 3000");
    form.List = {{Utf8ToCp1251(longText.toStdString()), "850", Utf8ToCp1251("Р-22-500-1000П")}};
    form.LoadData();
    auto* grid = Find<QTableWidget>(form, "StringGrid1");
    const QFontMetrics metrics = grid->fontMetrics();
    EXPECT_LT(grid->columnWidth(1), grid->columnWidth(2));
    EXPECT_GE(grid->columnWidth(2), metrics.horizontalAdvance(Q("Р-22-500-1000П"))) << "not cut";
    EXPECT_LT(grid->columnWidth(0), metrics.horizontalAdvance(longText)) << "a long text is cut";
    EXPECT_GT(grid->columnWidth(0), grid->columnWidth(2));
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(grid->item(0, j)->toolTip(), grid->item(0, j)->text());
    EXPECT_EQ(grid->item(0, 0)->toolTip(), longText);
}

TEST(Translations, StandardButtonsAreRussian) {
    QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
    const std::pair<QDialogButtonBox::StandardButton, const char*> buttons[] = {
        {QDialogButtonBox::Yes, "Да"}, {QDialogButtonBox::No, "Нет"}, {QDialogButtonBox::Cancel, "Отмена"}};
    for (const auto& [button, text] : buttons)
        EXPECT_EQ(box.button(button)->text().remove(u'&'), Q(text));
    // main installed them already; another call keeps the one translator.
    QCoreApplication& app = *QCoreApplication::instance();
    EXPECT_TRUE(editor::InstallRussianTranslations(app));
    // The second call still succeeds, and exactly one translator remains a child of the
    // application.
    EXPECT_EQ(app.findChildren<QTranslator*>().size(), 1);
}

// ---- Whole runs through the dialog ----

class ImportDialogTest : public ::testing::Test {
protected:
    // Writes a three-line ';' CSV whose first line carries the type's name and a mask file beside
    // it, sets ',' as the separator and hides the bar.
    void SetUp() override {
        fSeparator = platform::DecimalSeparator();
        platform::SetDecimalSeparator(',');
        Put(table, "Радиатор высота 500;;;\n;Р-400;850;400\n;Р-500П;1060;500\n");
        Put(maskFile, "[Maska]\nNameTip=0\nNamePrib=1\n[Data]\nYesOtherCol=1\nIsKwt=0\n");
        bar.hide();
    }
    void TearDown() override { platform::SetDecimalSeparator(fSeparator); }

    static void Put(const fs::path& file, std::string_view bytes) {
        // Backup::None, so nothing extra is left in the temporary folder.
        platform::WriteFileSafely(file, bytes, platform::Backup::None);
    }

    // Runs the import; `user` acts on the dialog once it shows. A dialog the user left open is
    // closed, so that a failed check never leaves the test waiting.
    void Run(std::function<void(TfrmImport&)> user) {
        // A zero-delay timer fires once ImportCSV's modal dialog is running its event loop, which
        // is how the test gets at the dialog.
        QTimer::singleShot(0, [user] {
            auto* form = qobject_cast<TfrmImport*>(QApplication::activeModalWidget());
            if (!form) return ADD_FAILURE() << "no import dialog";
            user(*form);
            if (form->isVisible()) form->reject();
        });
        editor::TImportProgressBar progress(&bar);
        // TImport imports into lib, creating the dialog through the factory it is given, and
        // reports through the progress wrapper.
        editor::TImport(lib.get(), [] {
            return std::make_unique<TfrmImport>();
        }).ImportCSV(table.string(), &progress);
    }

    // Reads back what the dialog stored beside the table.
    TMaska SavedMask() const {
        TMaska mask;
        mask.LoadFromFile(maskFile);
        return mask;
    }

    testenv::TempFolder dir;
    fs::path table = dir.Path() / "радиаторы.csv";
    fs::path maskFile = dir.Path() / "радиаторы.csv.ini";
    std::unique_ptr<catalog::TPriborLib> lib = catalog::TPriborLib::NewInstance();
    QProgressBar bar;

private:
    // The separator in force before SetUp, restored by TearDown.
    char fSeparator = ',';
};

// The dialog opens with the mask file's choices. The user picks output column 2 and length column
// 3 and types "Завод" with the cursor moved in the middle of the text. The import gives one type
// named from the first line with two rows: "850" is read as 0.85 and the length 500 comes from
// column 3. The bar ends hidden at 3 of 3, and the mask keeps the choices.
TEST_F(ImportDialogTest, StartImportImportsWithTheUsersChoices) {
    Run([](TfrmImport& form) {
        EXPECT_EQ(form.windowTitle(), Q("Импорт"));
        EXPECT_EQ(Find<QTableWidget>(form, "StringGrid1")->rowCount(), 3);
        EXPECT_EQ(Find<QComboBox>(form, "pbxNameP")->currentIndex(), 1) << "the mask file is shown";
        EXPECT_TRUE(Find<QCheckBox>(form, "chkYesOtherCol")->isChecked());
        Find<QComboBox>(form, "pbxKwt")->setCurrentIndex(2);
        Find<QComboBox>(form, "pbxDlina")->setCurrentIndex(3);
        // Typing in the middle of the text keeps the cursor where the user put it.
        auto* postav = Find<QLineEdit>(form, "edtPostav");
        // "Зод", then Home and Right put the cursor after "З", so "ав" makes "Завод".
        Type(postav, Q("Зод"));
        QTest::keyClick(postav, Qt::Key_Home);
        QTest::keyClick(postav, Qt::Key_Right);
        Type(postav, Q("ав"));
        Find<QCheckBox>(form, "chkKwt")->setChecked(true);
        auto* ok = Find<QPushButton>(form, "Ok");
        EXPECT_EQ(ok->text(), Q("Начать импорт"));
        ok->click();
    });

    ASSERT_EQ(lib->Items().size(), 1u);
    const catalog::TPriborClass& type = *lib->Items()[0];
    EXPECT_EQ(type.NameP(), Utf8ToCp1251("Радиатор высота 500"));
    EXPECT_EQ(type.Postavka(), Utf8ToCp1251("Завод"));
    ASSERT_EQ(type.Items().size(), 2u);
    EXPECT_DOUBLE_EQ(type.Items()[0]->Kwt(), 0.85);
    EXPECT_DOUBLE_EQ(type.Items()[1]->Dlina(), 500);
    EXPECT_DOUBLE_EQ(type.Items()[1]->Visota(), 500);
    EXPECT_TRUE(type.Items()[1]->Prohodnoi());
    EXPECT_TRUE(bar.isHidden());
    EXPECT_EQ(bar.value(), 3);
    EXPECT_EQ(bar.maximum(), 3);

    const TMaska saved = SavedMask();
    EXPECT_EQ(saved.Kwt(), 2);
    EXPECT_EQ(saved.Dlina(), 3);
    EXPECT_TRUE(saved.IsKwt());
    EXPECT_EQ(saved.Postavshik(), Utf8ToCp1251("Завод"));
}

// Escape closes the dialog without starting the import: the catalog stays empty, yet the new
// choices are stored and NamePrib keeps the file's 1.
TEST_F(ImportDialogTest, ClosingWithoutStartingImportsNothingButKeepsTheChoices) {
    Run([](TfrmImport& form) {
        Find<QComboBox>(form, "pbxKwt")->setCurrentIndex(5);
        Find<TNumberBox>(form, "spnTeplosem")->setValue(1.5);
        QTest::keyClick(&form, Qt::Key_Escape);
    });
    EXPECT_TRUE(lib->Items().empty());
    EXPECT_TRUE(bar.isHidden());
    const TMaska saved = SavedMask();
    EXPECT_EQ(saved.Kwt(), 5);
    EXPECT_DOUBLE_EQ(saved.DefKwt(), 1.5);
    EXPECT_EQ(saved.NamePrib(), 1);
}

} // namespace
