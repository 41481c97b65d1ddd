/*
 * Tests how controls bound to object properties through BindScope and BindingsList show values,
 * write them back and keep text in code page 1251. A fixture binds five import-dialog controls two
 * ways to a TMaska whose change callback records each property name and forwards it to the scope,
 * so the mask's setters refresh the bound controls. Showing happens when the scope gets its
 * object. Writing back happens when the list is notified of a control, or at SetObject for a
 * control-to-source scope. Other tests check the catalog text validator against Qt's NFC, refusal
 * of wrong bindings, conversions by property kind and Cyrillic glyphs in the font.
 */
#include "editor/gui/binding.h"
#include "editor/gui/qttext.h"

#include "catalog/priborclass.h"
#include "editor/csvtable.h"
#include "editor/maska.h"
#include "platform/cp1251.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace editor;

namespace {

// Import-dialog style controls bound two ways to a mask that reports its changes to the scope.
class MaskBindingTest : public ::testing::Test {
protected:
    MaskBindingTest() {
        // Items "0" to "10" make positions 0 to 10 valid, so index 3 is an item and 99 is not.
        for (int i = 0; i <= 10; ++i)
            combo.addItem(QString::number(i));
        // Spin's maximum of 100 is what lets the clamping test see 1000 shown as 100.
        spin.setRange(0, 100);
        fixedValue.setRange(0, 999999);
        Bind(&edit, ControlSide::Text, "Postavshik");
        Bind(&spin, ControlSide::Value, "Kwt");
        Bind(&combo, ControlSide::ItemIndex, "NameTip");
        Bind(&check, ControlSide::IsChecked, "IsKwt");
        Bind(&fixedValue, ControlSide::Value, "DefKwt");
        // Without forwarding to scope.Notify a setter on the mask would change the property but no
        // control would show it; the vector lets tests see which setters reported.
        mask.SetOnChange([this](std::string_view name) {
            notified.emplace_back(name);
            scope.Notify(name);
        });
    }

    void Bind(QObject* control, ControlSide side, std::string_view property) {
        // Every fixture binding shares one list, so list.Notify(control) can reach any of the five
        // controls.
        scope.AddBinding(control, side, property, BindDirection::Bidirectional, list);
    }

    QLineEdit edit;
    QSpinBox spin;
    QComboBox combo;
    QCheckBox check;
    QDoubleSpinBox fixedValue;
    TMaska mask;
    BindScope<TMaska> scope;
    BindingsList list;
    // Names in the order the mask reported them; a fixed value such as DefKwt never appears.
    std::vector<std::string> notified;
};

TEST_F(MaskBindingTest, ANewMaskShowsZerosEmptyTextAndClearedBoxes) {
    // Controls get stale values first so the test proves SetObject overwrites each one rather than
    // leaving it.
    edit.setText("x");
    spin.setValue(9);
    combo.setCurrentIndex(4);
    check.setChecked(true);
    fixedValue.setValue(5);
    scope.SetObject(&mask);
    EXPECT_EQ(edit.text(), "");
    EXPECT_EQ(spin.value(), 0);
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_FALSE(check.isChecked());
    EXPECT_EQ(fixedValue.value(), 0);
    EXPECT_TRUE(notified.empty()) << "showing writes nothing back";
}

TEST_F(MaskBindingTest, ControlChangesReachTheMaskThroughItsSetters) {
    scope.SetObject(&mask);
    edit.setText(Q("Завод «Ё»"));
    spin.setValue(7);
    combo.setCurrentIndex(3);
    check.setChecked(true);
    fixedValue.setValue(1200);
    // Changing a control alone writes nothing; only the list.Notify calls below carry the values
    // into the mask.
    EXPECT_EQ(mask.Kwt(), 0) << "nothing is written before the list is told";
    for (QObject* control : std::initializer_list<QObject*>{&edit, &spin, &combo, &check, &fixedValue})
        list.Notify(control);
    EXPECT_EQ(mask.Postavshik(), platform::Utf8ToCp1251("Завод «Ё»"));
    EXPECT_EQ(mask.Kwt(), 7);
    EXPECT_EQ(mask.NameTip(), 3);
    EXPECT_TRUE(mask.IsKwt());
    EXPECT_EQ(mask.DefKwt(), 1200);
    // Four names for five writes: DefKwt is written but its setter calls no callback.
    EXPECT_EQ(notified, (std::vector<std::string>{"Postavshik", "Kwt", "NameTip", "IsKwt"}));
}

TEST_F(MaskBindingTest, NotificationByNameShowsAtOnceButFixedValuesWaitForAll) {
    scope.SetObject(&mask);
    mask.SetKwt(5);
    mask.SetPostavshik(platform::Utf8ToCp1251("Поставщик"));
    mask.SetDefKwt(7);
    EXPECT_EQ(spin.value(), 5);
    EXPECT_EQ(edit.text(), Q("Поставщик"));
    EXPECT_EQ(fixedValue.value(), 0) << "a fixed value's setter tells nobody";
    // The file does not exist, yet the load still reports all properties, and that broad
    // notification is the only thing that shows DefKwt.
    mask.LoadFromFile(std::filesystem::path("/nonexistent/table.csv.ini"));
    EXPECT_EQ(fixedValue.value(), 7) << "the notification of all properties shows it";
}

TEST_F(MaskBindingTest, ShowingClampsToTheControl) {
    // Values are set before SetObject so that showing them meets the control limits: 1000 against
    // a maximum of 100, and 99 against 11 items.
    mask.SetKwt(1000);
    mask.SetNameTip(99);
    scope.SetObject(&mask);
    EXPECT_EQ(spin.value(), 100);
    EXPECT_EQ(combo.currentIndex(), -1) << "a position beyond the items is no item";
    EXPECT_EQ(mask.Kwt(), 1000) << "showing writes nothing back";
}

TEST_F(MaskBindingTest, AGoneControlIsLeftAlone) {
    auto gone = std::make_unique<QLineEdit>();
    // This binding uses the fixture's list too, so the notify below goes through the same list as
    // the live controls.
    scope.AddBinding(gone.get(), ControlSide::Text, "Koment", BindDirection::Bidirectional, list);
    QObject* address = gone.get();
    gone.reset();
    mask.SetKoment("k");
    scope.SetObject(&mask);
    // The freed control's address is notified; the binding must not read it, so Koment keeps the
    // "k" set on the mask.
    list.Notify(address);
    EXPECT_EQ(mask.Koment(), "k");
}

// A letter typed or pasted as a base letter and a combining mark is the one letter 1251 holds.
TEST(CatalogTextTest, LettersWithACombiningMarkAreKept) {
    // Each Й and ё is written as a base letter followed by a separate combining breve or
    // diaeresis.
    const QString decomposed = QString::fromUtf16(u"И\u0306ошкар-Ола, е\u0308ж и\u0306");
    QLineEdit edit;
    edit.setValidator(new TCatalogTextValidator(&edit));
    edit.insert(decomposed);
    EXPECT_EQ(edit.text(), Q("Йошкар-Ола, ёж й"));
    // The validator shortens the text by composing, yet the cursor must end after the last
    // character.
    EXPECT_EQ(edit.cursorPosition(), edit.text().size());
    EXPECT_EQ(CatalogCharacters(decomposed), Q("Йошкар-Ола, ёж й"));
}

// A text box keeps of a typed or pasted text what an import of the same text stores.
TEST(CatalogTextTest, TypedOrPastedTextIsKeptAsAnImportKeepsIt) {
    for (const char* utf8 : {"И\u0306ошкар-Е\u0308лка тип", "Straße 500×600 м² 中"}) {
        // The text parsed as a one-cell import table; at(0).at(0) is that cell as 1251 bytes.
        const std::string imported = ParseImportTable(utf8).at(0).at(0);
        QLineEdit edit;
        edit.setValidator(new TCatalogTextValidator(&edit));
        edit.insert(Q(utf8));
        EXPECT_EQ(edit.text().toStdString(), platform::Cp1251ToUtf8(imported));
        // The text the box keeps must also convert to exactly the imported bytes, not just look
        // the same.
        EXPECT_EQ(FromControlValue(edit.text(), ControlSide::Text, catalog::PropertyKind::Text),
                  catalog::PropertyValue(imported))
            << utf8;
    }
}

// Catalog text composes as Unicode's normalization form C does, checked against Qt's: every character
// of code page 1251 (and a few without a 1251 form) followed by every combining mark of the Latin,
// Greek and Cyrillic letters, and by two marks out of those that compose with such a letter and those
// of every other combining class. What NFC leaves without a 1251 form: a letter becomes one '?' with
// the marks on it, a mark on a kept letter '?'.
TEST(CatalogTextTest, ComposesAsNormalizationFormC) {
    // Builds the wanted bytes from Qt's NFC: a combining character adds '?' unless its letter was
    // already lost. For example 中 followed by U+0301 stays two characters after NFC; 中 has no 1251
    // form so it becomes '?' and sets letterLost, and the mark adds nothing, giving "?".
    const auto expected = [](const QString& text) {
        std::string result;
        bool letterLost = false;
        for (const char32_t c : QStringView(text.normalized(QString::NormalizationForm_C)).toUcs4()) {
            if (QChar::combiningClass(c) != 0) {
                if (!letterLost) result += '?';
                continue;
            }
            result += platform::UnicodeToCp1251(c);
            // A literal '?' in the text converts to '?' without being a lost letter, so it must
            // not swallow the marks after it.
            letterLost = result.back() == '?' && c != U'?';
        }
        return result;
    };
    std::vector<char32_t> bases = {0x00E9, 0x04E4, 0x212A, 0x212B, 0x037E, 0x0387, 0x1FEF, 0x4E2D};
    // Each of the 256 bytes mapped to its Unicode character, making every 1251 character a base.
    for (int byte = 0; byte < 256; ++byte)
        bases.push_back(platform::Cp1251ToUnicode(static_cast<unsigned char>(byte)));
    std::vector<char32_t> marks;
    // Both ends of each range are included, giving 408 single marks in all.
    for (const auto& [first, last] : {std::pair<char32_t, char32_t>{0x0300, 0x036F},
                                      {0x0483, 0x0489},
                                      {0x1AB0, 0x1AFF},
                                      {0x1DC0, 0x1DFF},
                                      {0x20D0, 0x20FF},
                                      {0x2DE0, 0x2DFF},
                                      {0xA66F, 0xA69F},
                                      {0xFE20, 0xFE2F}})
        for (char32_t mark = first; mark <= last; ++mark)
            marks.push_back(mark);
    // 42 marks; each ordered pair, a mark with itself included, follows each base, giving 1764
    // two-mark texts per base.
    const std::u32string pairedMarks =
        U"\u0300\u0301\u0302\u0303\u0304\u0306\u0307\u0308\u0309\u030A\u030B\u030C\u030F\u0311"
        U"\u031B\u0323\u0324\u0325\u0326\u0327\u0328\u032D\u032E\u0330\u0331\u0338"  // compose
        U"\u0340\u0341\u0343\u0344"                                                  // decompose
        U"\u0310\u0483\u0315\u0316\u0321\u0334\u0345\u035C\u035D\u1DCE\u1DF7\u1DFA"; // others
    std::vector<std::string> wrong;
    // Both paths, UTF-16 from a window and UTF-8 from a file, must give the wanted bytes.
    const auto check = [&](std::u32string text) {
        const QString qtext = QString::fromUcs4(text.data(), qsizetype(text.size()));
        const std::string want = expected(qtext);
        const std::string fromWindow = platform::Utf16ToCp1251(qtext.toStdU16String());
        const std::string fromFile = platform::Utf8ToCp1251(qtext.toStdString());
        // Only the first ten mismatches are kept so that a broken composer does not flood the
        // output; each one lists the hex codes and both results.
        if ((fromWindow != want || fromFile != want) && wrong.size() < 10) {
            std::string codes;
            for (const char32_t c : text)
                codes += QString::number(c, 16).toStdString() + ' ';
            wrong.push_back(codes + "-> " + fromWindow + " / " + fromFile + ", not " + want);
        }
    };
    for (const char32_t base : bases) {
        for (const char32_t mark : marks)
            check({base, mark});
        for (const char32_t first : pairedMarks)
            for (const char32_t second : pairedMarks)
                check({base, first, second});
    }
    // A mark with no letter before it: letterLost starts false, so it must become '?'.
    check(U"\u0301x");
    EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong);
}

TEST(BindingTest, WrongNamesAndSidesAreRefusedAtCreation) {
    BindScope<TMaska> scope;
    BindingsList list;
    QLineEdit edit;
    QLabel label;
    // "Postav" is not a property of the mask and must throw at AddBinding rather than later.
    EXPECT_THROW(scope.AddBinding(&edit, ControlSide::Text, "Postav", BindDirection::Bidirectional, list),
                 std::invalid_argument);
    EXPECT_THROW(
        scope.AddBinding(&edit, ControlSide::ItemIndex, "NameTip", BindDirection::Bidirectional, list),
        std::invalid_argument);
    QSpinBox spin;
    // A spin box's text can be read for writing back but not set for showing, so only the showing
    // direction throws.
    EXPECT_NO_THROW(
        scope.AddBinding(&spin, ControlSide::Text, "Koment", BindDirection::ControlToSource, list));
    EXPECT_THROW(scope.AddBinding(&spin, ControlSide::Text, "Koment", BindDirection::SourceToControl, list),
                 std::invalid_argument)
        << "a number box's text cannot be set";
    // A label can only show, so a source-to-control binding of its text is accepted.
    EXPECT_NO_THROW(
        scope.AddBinding(&label, ControlSide::Text, "Koment", BindDirection::SourceToControl, list));
}

// The editor panel's pattern: separate show and write-back scopes over a device type.
TEST(BindingTest, ShowAndWriteBackScopesOverADeviceType) {
    QDoubleSpinBox dy;
    dy.setRange(3, 2000);
    dy.setDecimals(1);
    QComboBox group;
    group.addItems({"0", "1", "2", "3", "4"});
    QLineEdit name;
    // Two scopes with their own lists split the directions: load only shows, save only writes;
    // save binds dy as RoundValue so the written Dy is rounded.
    BindScope<catalog::TPriborClass> load, save;
    BindingsList loadList, saveList;
    load.AddBinding(&name, ControlSide::Text, "NameP", BindDirection::SourceToControl, loadList);
    load.AddBinding(&dy, ControlSide::Value, "Dy", BindDirection::SourceToControl, loadList);
    load.AddBinding(&group, ControlSide::ItemIndex, "Grup", BindDirection::SourceToControl, loadList);
    save.AddBinding(&name, ControlSide::Text, "NameP", BindDirection::ControlToSource, saveList);
    save.AddBinding(&group, ControlSide::ItemIndex, "Grup", BindDirection::ControlToSource, saveList);
    save.AddBinding(&dy, ControlSide::RoundValue, "Dy", BindDirection::ControlToSource, saveList);

    catalog::TPriborClass type;
    type.SetNameP(platform::Utf8ToCp1251("Прибор"));
    // Dy 0 is below the box's minimum of 3, and Grup 7 is beyond its five items.
    type.SetDy(0);
    type.SetGrup(7);
    load.SetObject(&type);
    EXPECT_EQ(name.text(), Q("Прибор"));
    EXPECT_EQ(dy.value(), 3) << "below the box's minimum";
    EXPECT_EQ(group.currentIndex(), -1);
    EXPECT_EQ(type.Dy(), 0) << "showing writes nothing back";

    name.setText(Q("Новый"));
    // A control-to-source scope writes every bound control when it gets its object.
    save.SetObject(&type); // writes the whole panel back
    EXPECT_EQ(type.NameP(), platform::Utf8ToCp1251("Новый"));
    EXPECT_EQ(type.Dy(), 3);
    // The combo's -1 (no item) is stored in an 8-bit property as 255.
    EXPECT_EQ(type.Grup(), 255) << "no item as 8 bits";

    // 14.6 becomes 15 through RoundValue; the group change to 2 is never notified, so Grup stays
    // 255.
    dy.setValue(14.6);
    group.setCurrentIndex(2);
    saveList.Notify(&dy);
    EXPECT_EQ(type.Dy(), 15) << "Round(Value)";
    EXPECT_EQ(type.Grup(), 255) << "only the notified control is written";
}

TEST(BindingTest, WriteBackRunsInCreationOrder) {
    QCheckBox a, b, c;
    BindScope<TMaska> scope;
    BindingsList list;
    // All three bindings write back only, so SetObject writes them, and the callback's name order
    // shows the order of creation.
    scope.AddBinding(&a, ControlSide::IsChecked, "IsSeekTipKwt", BindDirection::ControlToSource, list);
    scope.AddBinding(&b, ControlSide::IsChecked, "YesOtherCol", BindDirection::ControlToSource, list);
    scope.AddBinding(&c, ControlSide::IsChecked, "IsSeekTipLitr", BindDirection::ControlToSource, list);
    TMaska mask;
    std::vector<std::string> order;
    mask.SetOnChange([&](std::string_view name) { order.emplace_back(name); });
    scope.SetObject(&mask);
    EXPECT_EQ(order, (std::vector<std::string>{"IsSeekTipKwt", "YesOtherCol", "IsSeekTipLitr"}));
}

TEST(BindingTest, ValuesConvertByThePropertyKind) {
    using catalog::PropertyKind;
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    EXPECT_EQ(FromControlValue(2.5, ControlSide::Value, PropertyKind::Integer), catalog::PropertyValue(3));
    EXPECT_EQ(FromControlValue(-2.5, ControlSide::Value, PropertyKind::Integer), catalog::PropertyValue(-3));
    // 1e12 does not fit 32 bits and clamps to the int32 maximum.
    EXPECT_EQ(FromControlValue(1e12, ControlSide::Value, PropertyKind::Integer),
              catalog::PropertyValue(std::numeric_limits<std::int32_t>::max()));
    // RoundValue rounds even into a Float property: 2.4 gives 2.0, while Value keeps 2.4.
    EXPECT_EQ(FromControlValue(2.4, ControlSide::RoundValue, PropertyKind::Float),
              catalog::PropertyValue(2.0));
    EXPECT_EQ(FromControlValue(2.4, ControlSide::Value, PropertyKind::Float), catalog::PropertyValue(2.4));
    EXPECT_EQ(FromControlValue(Q("Ж?"), ControlSide::Text, PropertyKind::Text),
              catalog::PropertyValue(std::string("\xC6?")));
    EXPECT_EQ(ToControlValue(std::string("\xC6")), QVariant(Q("Ж")));
}

TEST(QtEnvironmentTest, CyrillicGlyphsAreAvailable) {
    // With no fonts installed the glyph checks below would mean nothing, so the test stops here.
    ASSERT_FALSE(QFontDatabase::families().isEmpty()) << "no fonts: install fonts-dejavu-core";
    QFontMetrics metrics(QApplication::font());
    for (char16_t letter : std::u16string_view(u"ЖжЁё"))
        EXPECT_TRUE(metrics.inFont(QChar(letter))) << "no glyph for U+" << std::hex << int(letter);
}

} // namespace
