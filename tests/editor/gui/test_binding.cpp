#include "editor/gui/binding.h"
#include "editor/gui/qttext.h"

#include "catalog/priborclass.h"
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

using namespace editor;

namespace {

// Import-dialog style controls bound two ways to a mask that reports its changes to the scope.
class MaskBindingTest : public ::testing::Test {
protected:
    MaskBindingTest() {
        for (int i = 0; i <= 10; ++i)
            combo.addItem(QString::number(i));
        spin.setRange(0, 100);
        fixedValue.setRange(0, 999999);
        Bind(&edit, ControlSide::Text, "Postavshik");
        Bind(&spin, ControlSide::Value, "Kwt");
        Bind(&combo, ControlSide::ItemIndex, "NameTip");
        Bind(&check, ControlSide::IsChecked, "IsKwt");
        Bind(&fixedValue, ControlSide::Value, "DefKwt");
        mask.SetOnChange([this](std::string_view name) {
            notified.emplace_back(name);
            scope.Notify(name);
        });
    }

    void Bind(QObject* control, ControlSide side, std::string_view property) {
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
    std::vector<std::string> notified;
};

TEST_F(MaskBindingTest, ANewMaskShowsZerosEmptyTextAndClearedBoxes) {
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
    EXPECT_EQ(mask.Kwt(), 0) << "nothing is written before the list is told";
    for (QObject* control : std::initializer_list<QObject*>{&edit, &spin, &combo, &check, &fixedValue})
        list.Notify(control);
    EXPECT_EQ(mask.Postavshik(), platform::Utf8ToCp1251("Завод «Ё»"));
    EXPECT_EQ(mask.Kwt(), 7);
    EXPECT_EQ(mask.NameTip(), 3);
    EXPECT_TRUE(mask.IsKwt());
    EXPECT_EQ(mask.DefKwt(), 1200);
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
    mask.LoadFromFile(std::filesystem::path("/nonexistent/table.csv.ini"));
    EXPECT_EQ(fixedValue.value(), 7) << "the notification of all properties shows it";
}

TEST_F(MaskBindingTest, ShowingClampsToTheControl) {
    mask.SetKwt(1000);
    mask.SetNameTip(99);
    scope.SetObject(&mask);
    EXPECT_EQ(spin.value(), 100);
    EXPECT_EQ(combo.currentIndex(), -1) << "a position beyond the items is no item";
    EXPECT_EQ(mask.Kwt(), 1000) << "showing writes nothing back";
}

TEST_F(MaskBindingTest, AGoneControlIsLeftAlone) {
    auto gone = std::make_unique<QLineEdit>();
    scope.AddBinding(gone.get(), ControlSide::Text, "Koment", BindDirection::Bidirectional, list);
    QObject* address = gone.get();
    gone.reset();
    mask.SetKoment("k");
    scope.SetObject(&mask);
    list.Notify(address);
    EXPECT_EQ(mask.Koment(), "k");
}

// A letter typed or pasted as a base letter and a combining mark is the one letter 1251 holds.
TEST(CatalogTextTest, LettersWithACombiningMarkAreKept) {
    const QString decomposed = QString::fromUtf16(u"И\u0306ошкар-Ола, е\u0308ж и\u0306");
    QLineEdit edit;
    edit.setValidator(new TCatalogTextValidator(&edit));
    edit.insert(decomposed);
    EXPECT_EQ(edit.text(), Q("Йошкар-Ола, ёж й"));
    EXPECT_EQ(edit.cursorPosition(), edit.text().size());
    EXPECT_EQ(CatalogCharacters(decomposed), Q("Йошкар-Ола, ёж й"));
}

TEST(BindingTest, WrongNamesAndSidesAreRefusedAtCreation) {
    BindScope<TMaska> scope;
    BindingsList list;
    QLineEdit edit;
    QLabel label;
    EXPECT_THROW(scope.AddBinding(&edit, ControlSide::Text, "Postav", BindDirection::Bidirectional, list),
                 std::invalid_argument);
    EXPECT_THROW(
        scope.AddBinding(&edit, ControlSide::ItemIndex, "NameTip", BindDirection::Bidirectional, list),
        std::invalid_argument);
    QSpinBox spin;
    EXPECT_NO_THROW(
        scope.AddBinding(&spin, ControlSide::Text, "Koment", BindDirection::ControlToSource, list));
    EXPECT_THROW(scope.AddBinding(&spin, ControlSide::Text, "Koment", BindDirection::SourceToControl, list),
                 std::invalid_argument)
        << "a number box's text cannot be set";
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
    type.SetDy(0);
    type.SetGrup(7);
    load.SetObject(&type);
    EXPECT_EQ(name.text(), Q("Прибор"));
    EXPECT_EQ(dy.value(), 3) << "below the box's minimum";
    EXPECT_EQ(group.currentIndex(), -1);
    EXPECT_EQ(type.Dy(), 0) << "showing writes nothing back";

    name.setText(Q("Новый"));
    save.SetObject(&type); // writes the whole panel back
    EXPECT_EQ(type.NameP(), platform::Utf8ToCp1251("Новый"));
    EXPECT_EQ(type.Dy(), 3);
    EXPECT_EQ(type.Grup(), 255) << "no item as 8 bits";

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
    EXPECT_EQ(FromControlValue(2.5, ControlSide::Value, PropertyKind::Integer), catalog::PropertyValue(3));
    EXPECT_EQ(FromControlValue(-2.5, ControlSide::Value, PropertyKind::Integer), catalog::PropertyValue(-3));
    EXPECT_EQ(FromControlValue(1e12, ControlSide::Value, PropertyKind::Integer),
              catalog::PropertyValue(std::numeric_limits<std::int32_t>::max()));
    EXPECT_EQ(FromControlValue(2.4, ControlSide::RoundValue, PropertyKind::Float),
              catalog::PropertyValue(2.0));
    EXPECT_EQ(FromControlValue(2.4, ControlSide::Value, PropertyKind::Float), catalog::PropertyValue(2.4));
    EXPECT_EQ(FromControlValue(Q("Ж?"), ControlSide::Text, PropertyKind::Text),
              catalog::PropertyValue(std::string("\xC6?")));
    EXPECT_EQ(ToControlValue(std::string("\xC6")), QVariant(Q("Ж")));
}

TEST(QtEnvironmentTest, CyrillicGlyphsAreAvailable) {
    ASSERT_FALSE(QFontDatabase::families().isEmpty()) << "no fonts: install fonts-dejavu-core";
    QFontMetrics metrics(QApplication::font());
    for (char16_t letter : std::u16string_view(u"ЖжЁё"))
        EXPECT_TRUE(metrics.inFont(QChar(letter))) << "no glyph for U+" << std::hex << int(letter);
}

} // namespace
