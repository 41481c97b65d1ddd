/*
 * Checks TPriborClass, its rows of TPriborStr and the property tables of both, in which each entry
 * gives a name, a kind, a getter and a setter. The table tests walk the entries in order, reading
 * defaults through the getters and writing values through the setters, so a getter or setter tied
 * to the wrong field shows. Further tests cover how Add derives a new row from the last one, Del,
 * the SekcPribor setter changing Tip, what Clone and Assign copy and what they reset, and setters
 * that take an owned object and hand back the one they replace.
 */
#include "catalog/priborclass.h"

#include "platform/cp1251.h"
#include "platform/numformat.h"

#include <gtest/gtest.h>

#include <optional>
#include <variant>

using catalog::PropertyKind;
using catalog::PropertyValue;
using catalog::TNaprC;
using catalog::TPriborClass;
using catalog::TPriborStr;

namespace {

// Catalog texts are 1251 bytes; the UTF-8 literals of the tests are converted here.
std::string Cp(const char* utf8) {
    return platform::Utf8ToCp1251(utf8);
}

void ExpectTriple(const TNaprC& triple, double vniz, double vverx, double nizNiz) {
    EXPECT_DOUBLE_EQ(triple.Vniz, vniz);
    EXPECT_DOUBLE_EQ(triple.Vverx, vverx);
    EXPECT_DOUBLE_EQ(triple.NizNiz, nizNiz);
}

// Starts from a blank row of Add(false); the pointer stays valid as long as the type owns the row.
TPriborStr* AddRow(TPriborClass& pribor, const std::string& name, double kwt) {
    TPriborStr* row = pribor.Add(false);
    row->SetName(name);
    row->SetKwt(kwt);
    return row;
}

// The value is what the getter of a new object, or of the row set up by the test, must return.
struct ExpectedProperty {
    const char* name;
    PropertyKind kind;
    std::optional<PropertyValue> value; // none for Object
};

} // namespace

TEST(PriborClass, NewTypeHasDefaultsAndListsEveryPropertyInOrder) {
    // Today is read first; a new type's DateCreate and DateEditing must both hold this value.
    const double today = platform::Today();
    TPriborClass pribor;
    using K = PropertyKind;
    // The order is part of what is checked: Items comes first, the five triples follow Visible,
    // and the two dates close the table. Both names start as the same 1251 text, and Koment and
    // Adress start empty.
    const ExpectedProperty expected[] = {
        {"Items", K::Object, {}},
        {"name", K::Text, Cp("Новый тип")},
        {"Tip", K::Integer, 0},
        {"NameP", K::Text, Cp("Новый тип")},
        {"Postavka", K::Text, Cp("Новый поставщик")},
        {"Grup", K::Byte, 0},
        {"Otvod", K::Byte, 1},
        {"Hod", K::Byte, 2},
        {"DyPatrubka", K::Integer, 15},
        {"A", K::Float, 1000.0},
        {"DTm", K::Float, 70.0},
        {"G", K::Float, 360.0},
        {"beta1", K::Float, 1.02},
        {"beta2", K::Float, 1.02},
        {"beta3", K::Float, 1.07},
        {"MatTrub", K::Byte, 0},
        {"IzgTerm", K::Byte, 0},
        {"TipTerm1Tr", K::Byte, 0},
        {"TipTerm2Tr", K::Byte, 0},
        {"Koment", K::Text, std::string()},
        {"ColJarus", K::Integer, 1},
        {"KMSsek14", K::Float, 2.9},
        {"KMSsek13_19", K::Float, 1.7},
        {"KMSsek20", K::Float, 1.3},
        {"Adress", K::Text, std::string()},
        {"Dy", K::Integer, 20},
        {"Visible", K::Boolean, true},
        {"N", K::Object, {}},
        {"m", K::Object, {}},
        {"c", K::Object, {}},
        {"p", K::Object, {}},
        {"ag", K::Object, {}},
        {"SekcPribor", K::Boolean, false},
        {"DateCreate", K::Date, today},
        {"DateEditing", K::Date, today},
    };
    const auto all = TPriborClass::Properties().All();
    // ASSERT stops the test when the counts differ, since indexing expected by the table's
    // position would then run past its end.
    ASSERT_EQ(all.size(), std::size(expected));
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(all[i].name, expected[i].name);
        EXPECT_EQ(all[i].kind, expected[i].kind);
        // Value properties must have a getter that returns the default; Object properties have
        // neither getter nor setter.
        if (expected[i].value) {
            ASSERT_NE(all[i].get, nullptr);
            EXPECT_EQ(all[i].get(pribor), *expected[i].value);
        } else {
            EXPECT_EQ(all[i].get, nullptr);
            EXPECT_EQ(all[i].set, nullptr);
        }
    }
    EXPECT_TRUE(pribor.Items().empty());
    // The triples are not in the table and are checked field by field: Vniz, Vverx, then NizNiz.
    ExpectTriple(pribor.N(), 1.32, 1.32, 1.32);
    ExpectTriple(pribor.m(), 0.0, 0.06, 0.0);
    ExpectTriple(pribor.c(), 1.0, 1.0, 1.0);
    ExpectTriple(pribor.p(), 1.0, 1.0, 1.0);
    ExpectTriple(pribor.ag(), 1.0, 1.0, 1.0);
    EXPECT_EQ(pribor._PoglItem, nullptr);
    EXPECT_FALSE(pribor.FNewNumberTip);
}

TEST(PriborClass, SettingEveryPropertyThroughTheTableStoresIt) {
    TPriborClass pribor;
    const auto all = TPriborClass::Properties().All();
    // A distinct value per property, so a getter or setter wired to another field shows.
    auto valueFor = [&pribor](const catalog::Property<TPriborClass>& property, int i) -> PropertyValue {
        switch (property.kind) {
        case PropertyKind::Text:
            return "v" + std::to_string(i);
        case PropertyKind::Integer:
            return 100 + i;
        case PropertyKind::Byte:
            return i;
        case PropertyKind::Float:
        case PropertyKind::Date:
            return i + 0.5;
        case PropertyKind::Boolean:
            return !std::get<bool>(property.get(pribor));
        case PropertyKind::Object:
            break;
        }
        return {};
    };
    std::vector<PropertyValue> written(all.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].kind != PropertyKind::Object) {
            written[i] = valueFor(all[i], static_cast<int>(i));
            // Setters run in table order, so a setter that changes a field earlier in the table
            // overwrites what was written there: SekcPribor, at index 32, resets Tip, at index 2,
            // to 1.
            all[i].set(pribor, written[i]);
        }
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].kind == PropertyKind::Object) continue;
        SCOPED_TRACE(std::string(all[i].name));
        // SekcPribor, written after Tip, went through its setter and made the type sectional.
        const PropertyValue expected = all[i].name == "Tip" ? PropertyValue(1) : written[i];
        EXPECT_EQ(all[i].get(pribor), expected);
    }
    // Visible was true and SekcPribor false, so flipping both leaves false and true; DateEditing
    // is index 34, which gives 34 + 0.5.
    EXPECT_TRUE(pribor.SekcPribor());
    EXPECT_FALSE(pribor.Visible());
    EXPECT_DOUBLE_EQ(pribor.DateEditing, 34.5);
}

TEST(PriborClass, PropertyTableEdgeCases) {
    const auto& table = TPriborClass::Properties();
    EXPECT_EQ(table.Find("Name"), nullptr); // the type's own name is "name"
    EXPECT_EQ(table.Find("Unknown"), nullptr);

    TPriborClass pribor;
    table.Find("Grup")->set(pribor, 300); // the low 8 bits are stored
    // 300 is 0x12C; keeping its low 8 bits leaves 0x2C, which is 44.
    EXPECT_EQ(pribor.Grup(), 44);
    // A Float setter given a text throws bad_variant_access; no conversion from text is made.
    EXPECT_THROW(table.Find("A")->set(pribor, std::string("1")), std::bad_variant_access);
}

TEST(PriborStr, NewRowAndPropertyTable) {
    TPriborStr row;
    // Every field is set off a new row's value, and both booleans are flipped, so each getter has
    // something distinct to read.
    row.SetName("R500");
    row.SetKwt(1.5);
    row.SetVisota(500);
    row.SetDlina(800);
    row.SetGlub(100);
    row.SetMas(12);
    row.SetLitr(3.25);
    row.SetTip(7);
    row.SetProhodnoi(true);
    row.SetEnabled(false);
    using K = PropertyKind;
    const ExpectedProperty expected[] = {
        {"Name", K::Text, std::string("R500")},
        {"Kwt", K::Float, 1.5},
        {"Visota", K::Float, 500.0},
        {"Dlina", K::Float, 800.0},
        {"Glub", K::Float, 100.0},
        {"Mas", K::Float, 12.0},
        {"Litr", K::Float, 3.25},
        {"Tip", K::Integer, 7},
        {"Prohodnoi", K::Boolean, true},
        {"Enabled", K::Boolean, false},
    };
    const auto all = TPriborStr::Properties().All();
    ASSERT_EQ(all.size(), std::size(expected));
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(all[i].name, expected[i].name);
        EXPECT_EQ(all[i].kind, expected[i].kind);
        EXPECT_EQ(all[i].get(row), *expected[i].value);
    }

    // A blank row gets the same values through the setters, which must store each one where its
    // getter reads it.
    TPriborStr blank;
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i].set(blank, *expected[i].value);
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].get(blank), *expected[i].value) << expected[i].name;

    // A new row is enabled, not Prohodnoi, has an empty name and Tip 0, and its six numbers add up
    // to zero.
    const TPriborStr fresh;
    EXPECT_TRUE(fresh.Enabled());
    EXPECT_FALSE(fresh.Prohodnoi());
    EXPECT_TRUE(fresh.Name().empty());
    EXPECT_EQ(fresh.Tip(), 0);
    EXPECT_EQ(fresh.Kwt() + fresh.Visota() + fresh.Dlina() + fresh.Glub() + fresh.Mas() + fresh.Litr(), 0.0);
}

TEST(PriborStr, AssignAndCloneKeepTipAndEnabledOfTheTarget) {
    TPriborStr source;
    source.SetName("R500");
    source.SetKwt(1.5);
    source.SetVisota(500);
    source.SetDlina(800);
    source.SetGlub(100);
    source.SetMas(12);
    source.SetLitr(3.25);
    source.SetTip(5);
    source.SetProhodnoi(true);
    source.SetEnabled(false);

    TPriborStr target;
    // The target's Tip of 9 must survive Assign, and the source's Enabled false must reach no
    // copy.
    target.SetTip(9);
    target.Assign(source);
    const auto clone = source.DoClone();
    const auto copy = TPriborClass::CopyPriborStr(source);
    // Assign, DoClone and CopyPriborStr each copy the name, the six numbers and Prohodnoi, and
    // each gives an enabled row.
    for (const TPriborStr* row : {&target, clone.get(), copy.get()}) {
        EXPECT_EQ(row->Name(), "R500");
        EXPECT_EQ(row->Kwt(), 1.5);
        EXPECT_EQ(row->Visota(), 500);
        EXPECT_EQ(row->Dlina(), 800);
        EXPECT_EQ(row->Glub(), 100);
        EXPECT_EQ(row->Mas(), 12);
        EXPECT_EQ(row->Litr(), 3.25);
        EXPECT_TRUE(row->Prohodnoi());
        EXPECT_TRUE(row->Enabled());
    }
    // Tip is never copied: the target keeps 9, and the clone and the copy keep a new row's 0, not
    // the source's 5.
    EXPECT_EQ(target.Tip(), 9);
    EXPECT_EQ(clone->Tip(), 0);
    EXPECT_EQ(copy->Tip(), 0);
}

TEST(PriborClass, FurtherSizeStartsFromTheLastRow) {
    struct Case {
        std::optional<std::string> lastName; // none: the type has no rows
        std::string expected;
    };
    // Add(true) copies the last row's numbers and takes its name; a name of four or more bytes
    // gets a leading '*' unless it already starts with one, a shorter name is copied as it is, and
    // with no rows the new row stays blank.
    const Case cases[] = {
        {{}, ""},
        {"", ""},
        {"ab", "ab"},
        {"abc", "abc"},
        {"*ab", "*ab"},
        {"R500", "*R500"},
        {"*R500", "*R500"},
        {Cp("Ряд1"), Cp("*Ряд1")}, // four 1251 characters, eight bytes of UTF-8
        {Cp("Ряд"), Cp("Ряд")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastName.value_or("<no rows>"));
        TPriborClass pribor;
        pribor.SetTip(7);
        // The last row has every field off a new row's value, so copied fields and reset ones can
        // be told apart; the first row makes sure the copy comes from the last.
        if (c.lastName) {
            AddRow(pribor, "first", 9);
            TPriborStr* last = AddRow(pribor, *c.lastName, 1.5);
            last->SetVisota(500);
            last->SetDlina(800);
            last->SetGlub(100);
            last->SetMas(12);
            last->SetLitr(3.25);
            last->SetProhodnoi(true);
            last->SetEnabled(false);
        }
        TPriborStr* row = pribor.Add(true);
        ASSERT_EQ(pribor.Items().back().get(), row);
        EXPECT_EQ(row->Name(), c.expected);
        // The new row takes Tip from the type (7), while Prohodnoi and Enabled start as in a new
        // row.
        EXPECT_EQ(row->Tip(), 7);
        EXPECT_FALSE(row->Prohodnoi());
        EXPECT_TRUE(row->Enabled());
        const bool copied = c.lastName.has_value();
        EXPECT_EQ(row->Kwt(), copied ? 1.5 : 0);
        EXPECT_EQ(row->Visota(), copied ? 500 : 0);
        EXPECT_EQ(row->Dlina(), copied ? 800 : 0);
        EXPECT_EQ(row->Glub(), copied ? 100 : 0);
        EXPECT_EQ(row->Mas(), copied ? 12 : 0);
        EXPECT_EQ(row->Litr(), copied ? 3.25 : 0);
    }
}

TEST(PriborClass, BlankRowHasTipZero) {
    // Unlike Add(true), Add(false) gives an empty row with Tip 0 even when the type's Tip is 7.
    TPriborClass pribor;
    pribor.SetTip(7);
    AddRow(pribor, "R500", 1.5);
    TPriborStr* row = pribor.Add(false);
    EXPECT_EQ(row->Tip(), 0);
    EXPECT_TRUE(row->Name().empty());
    EXPECT_EQ(row->Kwt(), 0);
    EXPECT_EQ(pribor.Items().size(), 2u);
}

TEST(PriborClass, DelRemovesOnlyItsOwnRows) {
    TPriborClass pribor;
    TPriborClass other;
    TPriborStr* first = AddRow(pribor, "a", 1);
    TPriborStr* second = AddRow(pribor, "b", 2);
    TPriborStr* foreign = AddRow(other, "c", 3);

    // Del returns false and changes nothing for null or for a row another type owns; the foreign
    // row stays in place with its name.
    EXPECT_FALSE(pribor.Del(nullptr));
    EXPECT_FALSE(pribor.Del(foreign));
    EXPECT_EQ(other.Items().size(), 1u);
    EXPECT_EQ(foreign->Name(), "c");

    // Removing the first row moves the second to the front; deleting the same pointer again finds
    // nothing.
    EXPECT_TRUE(pribor.Del(first));
    ASSERT_EQ(pribor.Items().size(), 1u);
    EXPECT_EQ(pribor.Items().front().get(), second);
    EXPECT_FALSE(pribor.Del(first));
}

TEST(PriborClass, SekcPriborTrueMakesTheTypeSectional) {
    TPriborClass pribor;
    pribor.SetTip(12);
    // SetSekcPribor(true) forces Tip to 1; clearing it leaves Tip at 1 instead of bringing back
    // 12.
    pribor.SetSekcPribor(true);
    EXPECT_EQ(pribor.Tip(), 1);
    pribor.SetSekcPribor(false);
    EXPECT_FALSE(pribor.SekcPribor());
    EXPECT_EQ(pribor.Tip(), 1);
}

TEST(PriborClass, CloneCopiesDataButNotStateOfTheSource) {
    TPriborClass source;
    // FNewNumberTip holds a callable that the clone must keep, while Visible, SekcPribor and the
    // dates are reset.
    source.FNewNumberTip = [] { return 42; };
    source.SetSekcPribor(true);
    source.SetTip(9);
    source.SetVisible(false);
    source.DateCreate = 100;
    source.DateEditing = 200;
    // A distinct value in every place of every triple, so a triple left out or copied into
    // another shows.
    double value = 10;
    // A braced list is evaluated left to right, so N gets 10, 11, 12, m gets 13, 14, 15 and so on
    // up to 24 in ag.
    for (TNaprC* triple : {&source.N(), &source.m(), &source.c(), &source.p(), &source.ag()})
        *triple = {value++, value++, value++};
    const auto& table = TPriborClass::Properties();
    int i = 0;
    // One running counter gives each property its own value: texts t0 to t4, integers 5 to 14 and
    // floats 15.25 to 23.25.
    for (const char* text : {"name", "NameP", "Postavka", "Koment", "Adress"})
        table.Find(text)->set(source, "t" + std::to_string(i++));
    for (const char* number : {"Grup", "Otvod", "Hod", "DyPatrubka", "MatTrub", "IzgTerm", "TipTerm1Tr",
                               "TipTerm2Tr", "ColJarus", "Dy"})
        table.Find(number)->set(source, i++);
    for (const char* number :
         {"A", "DTm", "G", "beta1", "beta2", "beta3", "KMSsek14", "KMSsek13_19", "KMSsek20"})
        table.Find(number)->set(source, i++ + 0.25);
    // Both rows carry Tip 9 and the second is disabled, so the clone's rows show whether these are
    // reset.
    AddRow(source, "R1", 1)->SetTip(9);
    TPriborStr* disabled = AddRow(source, "R2", 2);
    disabled->SetEnabled(false);
    disabled->SetTip(9);

    const auto clone = source.DoClone();
    for (const auto& property : table.All()) {
        if (property.kind == PropertyKind::Object) continue;
        SCOPED_TRACE(std::string(property.name));
        // Visible, SekcPribor and both dates come back as a new type's values although the source
        // held false, true, 100 and 200; every other value property equals the source's.
        if (property.name == "Visible")
            EXPECT_EQ(property.get(*clone), PropertyValue(true));
        else if (property.name == "SekcPribor")
            EXPECT_EQ(property.get(*clone), PropertyValue(false));
        else if (property.kind == PropertyKind::Date)
            EXPECT_EQ(property.get(*clone), PropertyValue(platform::Today()));
        else
            EXPECT_EQ(property.get(*clone), property.get(source));
    }
    // Tip keeps the source's 9 even though SekcPribor is reset, since the source set Tip after
    // SekcPribor.
    EXPECT_EQ(clone->Tip(), 9);
    ExpectTriple(clone->N(), 10, 11, 12);
    ExpectTriple(clone->m(), 13, 14, 15);
    ExpectTriple(clone->c(), 16, 17, 18);
    ExpectTriple(clone->p(), 19, 20, 21);
    ExpectTriple(clone->ag(), 22, 23, 24);
    // The clone owns its own triples, at addresses other than the source's.
    EXPECT_NE(&clone->m(), &source.m());
    ASSERT_EQ(clone->Items().size(), 2u);
    for (std::size_t r = 0; r < 2; ++r) {
        EXPECT_NE(clone->Items()[r].get(), source.Items()[r].get());
        EXPECT_EQ(clone->Items()[r]->Name(), source.Items()[r]->Name());
        // Cloned rows are new objects that keep the name but have Tip 0 and are enabled, as a
        // copied row is.
        EXPECT_EQ(clone->Items()[r]->Tip(), 0);
        EXPECT_TRUE(clone->Items()[r]->Enabled());
    }
    ASSERT_TRUE(clone->FNewNumberTip);
    EXPECT_EQ(clone->FNewNumberTip(), 42);
}

TEST(PriborClass, AssignReplacesRowsAndKeepsOwnState) {
    TPriborClass source;
    AddRow(source, "new", 2);
    TPriborClass target;
    target.SetVisible(false);
    target.DateCreate = 100;
    target._PoglItem = &source;
    AddRow(target, "old1", 1);
    AddRow(target, "old2", 1);

    // Assign puts copies of the source's rows in place of the target's but keeps the target's
    // Visible, DateCreate and _PoglItem.
    target.Assign(source);
    ASSERT_EQ(target.Items().size(), 1u);
    EXPECT_EQ(target.Items()[0]->Name(), "new");
    EXPECT_FALSE(target.Visible());
    EXPECT_EQ(target.DateCreate, 100);
    EXPECT_EQ(target._PoglItem, &source);

    // Assigning a type to itself leaves it as it was.
    target.Assign(target);
    // Self-assignment must not empty the list it copies from: the one row named "new" remains.
    ASSERT_EQ(target.Items().size(), 1u);
    EXPECT_EQ(target.Items()[0]->Name(), "new");
}

TEST(PriborClass, ReplacingSettersHandBackThePreviousObject) {
    TPriborClass pribor;
    TPriborStr* row = AddRow(pribor, "a", 1);

    auto rows = std::make_unique<catalog::TPriborStrList>();
    rows->push_back(std::make_unique<TPriborStr>());
    const TPriborStr* newRow = rows->front().get();
    // SetItems takes the new list and returns the previous one, which still owns the old row, so
    // that row's pointer is still valid here.
    auto previousRows = pribor.SetItems(std::move(rows));
    ASSERT_EQ(previousRows->size(), 1u);
    EXPECT_EQ(previousRows->front().get(), row);
    ASSERT_EQ(pribor.Items().size(), 1u);
    EXPECT_EQ(pribor.Items().front().get(), newRow);

    auto triple = std::make_unique<TNaprC>();
    triple->Vniz = 3;
    const TNaprC* held = triple.get();
    const TNaprC* before = &pribor.N();
    // SetN returns the triple that N() returned before the call.
    auto previous = pribor.SetN(std::move(triple));
    EXPECT_EQ(previous.get(), before);
    EXPECT_EQ(&pribor.N(), held);
    EXPECT_EQ(pribor.N().Vniz, 3);

    // The triples and the row list always exist: null stands for a fresh object.
    EXPECT_EQ(pribor.Setag(nullptr)->Vniz, 1.0);
    ExpectTriple(pribor.ag(), 1.0, 1.0, 1.0);
    // Null leaves an empty list in place and returns the one-row list set above.
    EXPECT_EQ(pribor.SetItems(nullptr)->size(), 1u);
    EXPECT_TRUE(pribor.Items().empty());
}
