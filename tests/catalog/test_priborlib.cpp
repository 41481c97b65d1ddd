/*
 * Tests the device catalog TPriborLib: how Update derives the name and tip-name lookup lists, how
 * the searches by name, by tip and name, and by number pick a type, and how new numbers, add,
 * delete, copy, supplier groups, the filter and item replacement behave. The fixture installs
 * scripted dialogs and the point as decimal separator before each test and restores both
 * afterwards. It also builds types from a TypeSpec and flattens lists and groups into vectors, so
 * each result can be compared in order. Lookup lists change only on Update, so most tests call it
 * before searching.
 */
#include "catalog/priborlib.h"

#include "platform/cp1251.h"
#include "tests/support/scripteddialogs.h"
#include "platform/numformat.h"

#include <gtest/gtest.h>

#include <climits>

using catalog::TPriborClass;
using catalog::TPriborLib;

namespace {

// Turns a UTF-8 literal into CP1251 bytes, one byte per Cyrillic letter. That is why the long
// Cyrillic case below keeps 20 letters, the same as for Latin names.
std::string Cp(const char* utf8) {
    return platform::Utf8ToCp1251(utf8);
}

// The defaults give a visible, non-sectional type of tip 7 from "Supplier" with no rows.
// Designated initializers in the cases override only what a case is about, and each rowsKwt value
// becomes one row.
struct TypeSpec {
    std::string nameP;
    std::int32_t tip = 7;
    std::string postavka = "Supplier";
    bool sekc = false;
    std::vector<double> rowsKwt = {};
    bool visible = true;
    std::string adress = {};
    std::string koment = {};
};

// Each test works on its own catalog, with the point as separator and scripted dialogs.
class PriborLibTest : public ::testing::Test {
protected:
    // The fixture keeps a raw pointer to the scripted dialogs, while SetDialogs takes ownership,
    // so tests can read the recorded messages. Fixing the separator at '.' makes keys such as
    // "f=0.002" predictable.
    void SetUp() override {
        auto scripted = std::make_unique<platform::ScriptedDialogs>();
        dialogs = scripted.get();
        previousDialogs = platform::SetDialogs(std::move(scripted));
        previousSeparator = platform::DecimalSeparator();
        platform::SetDecimalSeparator('.');
    }
    // Restores what SetUp replaced, so later tests and suites see the previous dialogs and
    // separator.
    void TearDown() override {
        platform::SetDialogs(std::move(previousDialogs));
        platform::SetDecimalSeparator(previousSeparator);
    }

    // The type is appended by aLib.Add(), so aLib owns it. The method is static so that it can
    // also fill a second catalog, as the delete and copy tests do.
    static TPriborClass* AddTo(TPriborLib& aLib, const TypeSpec& spec) {
        TPriborClass* pribor = aLib.Add();
        pribor->SetSekcPribor(spec.sekc);
        pribor->SetNameP(spec.nameP);
        pribor->SetPostavka(spec.postavka);
        pribor->SetTip(spec.tip);
        pribor->SetVisible(spec.visible);
        pribor->SetAdress(spec.adress);
        pribor->SetKoment(spec.koment);
        for (double kwt : spec.rowsKwt)
            pribor->Add(false)->SetKwt(kwt);
        return pribor;
    }
    TPriborClass* Add(const TypeSpec& spec) { return AddTo(*lib, spec); }

    // Keys come back in list order, so a comparison checks order as well as content.
    static std::vector<std::string> Keys(const TPriborLib::TLookupList& list) {
        std::vector<std::string> keys;
        for (const auto& entry : list.Entries())
            keys.push_back(entry.Key);
        return keys;
    }

    std::vector<std::string> GroupNames() const {
        std::vector<std::string> names;
        for (const auto& postav : lib->PriborPostavList())
            names.push_back(postav->Name);
        return names;
    }

    // Joins the members of every supplier group, group by group. One vector then shows which types
    // grouping and the filter let through.
    std::vector<TPriborClass*> GroupedTypes() const {
        std::vector<TPriborClass*> types;
        for (const auto& postav : lib->PriborPostavList())
            types.insert(types.end(), postav->Items.begin(), postav->Items.end());
        return types;
    }

    // A fresh catalog that is separate from the process-wide one. Tests reassign it to start over
    // inside a loop.
    std::unique_ptr<TPriborLib> lib = TPriborLib::NewInstance();
    platform::ScriptedDialogs* dialogs = nullptr;

private:
    std::unique_ptr<platform::Dialogs> previousDialogs;
    char previousSeparator = '.';
};

using Texts = std::vector<std::string>;

} // namespace

// Only the empty catalog's search by number returns null without recording a message; compare the
// unknown-number test below.
TEST_F(PriborLibTest, EmptyCatalogFindsNothingSilently) {
    EXPECT_TRUE(lib->Update());
    EXPECT_TRUE(lib->PriborTipNameList().Empty());
    EXPECT_TRUE(lib->PriborNameList().Empty());
    EXPECT_TRUE(lib->PriborPostavList().empty());
    EXPECT_EQ(lib->GetPriborClassByName("", 0), nullptr);
    EXPECT_EQ(lib->GetPriborClassByTipName("", 0, 0), nullptr);
    EXPECT_EQ(lib->GetPriborClass(2), nullptr);
    EXPECT_TRUE(dialogs->messages.empty());
}

// Tip-name keys are "<tip>.<name>", with the name trimmed and then cut to 20 characters, while
// name keys keep the whole trimmed name. Sectional types add " f=" and a three-decimal number in
// the current separator. The expected values agree with the first row's Kwt over 1000: 2.4 gives
// 0.002, and 0.2 gives 0.000. A sectional type without rows, or a hidden type, gets no key.
TEST_F(PriborLibTest, UpdateBuildsTheLookupKeys) {
    struct Case {
        const char* what;
        TypeSpec spec;
        char separator;
        Texts tipNameKeys;
        Texts nameKeys;
    };
    const Case cases[] = {
        {"plain", {.nameP = "Panel 500"}, '.', {"7.Panel 500"}, {"Panel 500"}},
        {"trimmed", {.nameP = " \tPanel\r\n "}, '.', {"7.Panel"}, {"Panel"}},
        {"sectional",
         {.nameP = "Panel 500", .tip = 1, .sekc = true, .rowsKwt = {2.4, 9.9}},
         '.',
         {"1.Panel 500 f=0.002"},
         {"Panel 500 f=0.002"}},
        {"sectional, comma",
         {.nameP = "Panel 500", .tip = 1, .sekc = true, .rowsKwt = {2.4}},
         ',',
         {"1.Panel 500 f=0,002"},
         {"Panel 500 f=0,002"}},
        {"small section",
         {.nameP = "Panel", .tip = 1, .sekc = true, .rowsKwt = {0.2}},
         '.',
         {"1.Panel f=0.000"},
         {"Panel f=0.000"}},
        {"long name",
         {.nameP = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234"},
         '.',
         {"7.ABCDEFGHIJKLMNOPQRST"},
         {"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234"}},
        {"cut ends in a blank",
         {.nameP = " ABCDEFGHIJKLMNOPQRS TUV"},
         '.',
         {"7.ABCDEFGHIJKLMNOPQRS "},
         {"ABCDEFGHIJKLMNOPQRS TUV"}},
        {"long Cyrillic name",
         {.nameP = Cp("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧ")},
         '.',
         {"7." + Cp("АБВГДЕЖЗИЙКЛМНОПРСТУ")},
         {Cp("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧ")}},
        {"sectional without rows", {.nameP = "Panel", .tip = 1, .sekc = true}, '.', {}, {}},
        {"hidden", {.nameP = "Panel", .visible = false}, '.', {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new catalog for each case, so keys from earlier cases do not pile up.
        lib = TPriborLib::NewInstance();
        const TPriborClass* pribor = Add(c.spec);
        // The separator is changed after the type is added but before Update, showing that it is
        // read when keys are built.
        platform::SetDecimalSeparator(c.separator);
        lib->Update();
        EXPECT_EQ(Keys(lib->PriborTipNameList()), c.tipNameKeys);
        EXPECT_EQ(Keys(lib->PriborNameList()), c.nameKeys);
        // Each key's Object must point at the single type added.
        for (const auto* list : {&lib->PriborTipNameList(), &lib->PriborNameList()})
            for (const auto& entry : list->Entries())
                EXPECT_EQ(entry.Object, pribor);
        // Every type stands in its supplier group, listed or not.
        EXPECT_EQ(GroupedTypes(), std::vector<TPriborClass*>{lib->Items().front().get()});
    }
}

// "Same" and "same " both keep a key, the second one trimmed. The searches ignore case and return
// the type added first.
TEST_F(PriborLibTest, LookupListsKeepDuplicatesAndTheFirstWins) {
    TPriborClass* first = Add({.nameP = "Same", .postavka = "One"});
    Add({.nameP = "same ", .postavka = "Two"});
    lib->Update();
    EXPECT_EQ(Keys(lib->PriborNameList()), (Texts{"Same", "same"}));
    EXPECT_EQ(Keys(lib->PriborTipNameList()), (Texts{"7.Same", "7.same"}));
    EXPECT_EQ(lib->GetPriborClassByName("SAME", 0), first);
    EXPECT_EQ(lib->GetPriborClassByTipName("same", 7, 0), first);
}

// The tip must match, and the name is trimmed, compared without regard to case and only on its
// first 20 characters. With tip 1, the output formatted to three decimals is part of the key
// sought: 0.0024 with a comma gives "0,002" and matches, and 0.003 does not. That is why the
// non-sectional "Flat" of tip 1 is not found.
TEST_F(PriborLibTest, GetPriborClassByTipName) {
    TPriborClass* panel = Add({.nameP = "Panel 500"});
    TPriborClass* longFirst = Add({.nameP = "ABCDEFGHIJKLMNOPQRSTUVWXYZ", .tip = 8});
    Add({.nameP = "ABCDEFGHIJKLMNOPQRSTxyz", .tip = 8});
    TPriborClass* sectional = Add({.nameP = Cp("Панель"), .tip = 1, .sekc = true, .rowsKwt = {2.4}});
    Add({.nameP = "Flat", .tip = 1}); // Tip 1 but not sectional, like a copy of a sectional type
    struct Case {
        std::string name;
        std::int32_t tip;
        double fPribSek;
        char separator;
        TPriborClass* expected;
    };
    const Case cases[] = {
        {"Panel 500", 7, 0, '.', panel},
        {"  panel 500 ", 7, 123, '.', panel}, // trimmed, any case, the output counts for Tip 1 only
        {"Panel 500", 8, 0, '.', nullptr},
        {"ABCDEFGHIJKLMNOPQRSTxyz", 8, 0, '.', longFirst}, // told apart only after the 20th character
        {"ABCDEFGHIJKLMNOPQRST", 8, 0, '.', longFirst},
        {Cp("ПАНЕЛЬ"), 1, 0.002, '.', sectional},
        {Cp("Панель"), 1, 0.0024, ',', sectional},
        {Cp("Панель"), 1, 0.003, '.', nullptr},
        {"Flat", 1, 0, '.', nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.tip) + " " + std::to_string(c.fPribSek));
        platform::SetDecimalSeparator(c.separator);
        // Update runs again in each case because keys built under one separator do not match
        // output formatted under another.
        lib->Update();
        EXPECT_EQ(lib->GetPriborClassByTipName(c.name, c.tip, c.fPribSek), c.expected);
    }
}

// A trimmed, case-insensitive exact key is tried first. Otherwise a walk over the name keys in
// insertion order returns the first key that begins with the untrimmed name. An empty name
// therefore yields the first visible type, and a name longer than every key yields null.
TEST_F(PriborLibTest, GetPriborClassByName) {
    TPriborClass* panel = Add({.nameP = "Panel 500"});
    TPriborClass* sectional = Add({.nameP = "Panel", .tip = 1, .sekc = true, .rowsKwt = {10}});
    TPriborClass* radiator = Add({.nameP = "Radiator"});
    TPriborClass* convector = Add({.nameP = Cp("Конвектор")});
    // A hidden type has no name key, so neither the exact match nor the walk can return it.
    Add({.nameP = "Hidden", .visible = false});
    struct Case {
        std::string name;
        double fPribSek;
        char separator;
        TPriborClass* expected;
    };
    const Case cases[] = {
        {"Panel 500", 0, '.', panel},
        {"PANEL 500", 0, '.', panel},
        {"Panel", 0.01, '.', sectional},
        {"panel", 0.01, ',', sectional},
        {"Panel", 0.0099, '.', panel}, // no suffix: the walk finds the first key beginning with it
        {"Panel", 0, '.', panel},
        {"Panel", 0.02, '.', panel}, // no exact key: the walk ignores the output
        {"  Radiator ", 0, '.', radiator},
        {" Rad", 0, '.', nullptr}, // the walk does not trim
        {"rad", 0, '.', radiator},
        {"Radiator 2000", 0, '.', nullptr}, // a shorter key does not match
        {Cp("КОНВ"), 0, '.', convector},
        {"Hidden", 0, '.', nullptr},
        {"", 0, '.', panel},
        {"", 0.5, '.', panel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.fPribSek));
        platform::SetDecimalSeparator(c.separator);
        lib->Update();
        EXPECT_EQ(lib->GetPriborClassByName(c.name, c.fPribSek), c.expected);
    }
}

// The blank name trims to an empty key, and the exact match on it wins over the walk, which would
// return "X".
TEST_F(PriborLibTest, EmptyNamePrefersAnEmptyKey) {
    Add({.nameP = "X"});
    TPriborClass* blank = Add({.nameP = " \t "});
    lib->Update();
    EXPECT_EQ(lib->GetPriborClassByName("", 0), blank);
}

// The number is looked up over all types, hidden ones included, and the first with that tip wins.
// Each unknown number, negative included, returns null and records one Russian error message
// naming it.
TEST_F(PriborLibTest, GetPriborClassReportsAnUnknownNumber) {
    TPriborClass* first = Add({.nameP = "a", .tip = 3});
    Add({.nameP = "b", .tip = 3});
    TPriborClass* other = Add({.nameP = "c", .tip = 4, .visible = false});
    EXPECT_EQ(lib->GetPriborClass(3), first);
    EXPECT_EQ(lib->GetPriborClass(4), other);
    EXPECT_TRUE(dialogs->messages.empty());
    EXPECT_EQ(lib->GetPriborClass(42), nullptr);
    EXPECT_EQ(lib->GetPriborClass(-1), nullptr);
    EXPECT_EQ(dialogs->messages, (std::vector<std::string>{"Ошибка: TPriborClass недоступен тип 42",
                                                           "Ошибка: TPriborClass недоступен тип -1"}));
}

// The expected value is the smallest number from 2 up that no type uses. For example {0, 1, 2, 3,
// 5} gives 4, and values below 2 or far above are ignored. Alternating visibility shows that
// hidden types count.
TEST_F(PriborLibTest, NewNumberTipIsTheSmallestFreeFromTwo) {
    struct Case {
        std::vector<std::int32_t> tips;
        std::int32_t expected;
    };
    const Case cases[] = {
        {{}, 2},
        {{0, 1, 2, 3, 5}, 4},
        {{2, 3, 4}, 5},
        {{7, 2}, 3},
        {{2, 2, 3}, 4},
        {{6, 4, 3, 2, 1, 0}, 5},
        {{-5, INT_MIN, 1000000, INT_MAX}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.tips));
        lib = TPriborLib::NewInstance();
        // Hidden types hold their numbers too.
        for (std::size_t i = 0; i < c.tips.size(); ++i)
            Add({.nameP = "t", .tip = c.tips[i], .visible = i % 2 == 0});
        EXPECT_EQ(lib->NewNumberTip(), c.expected);
    }
    // Add gives the new type an FNewNumberTip callback into this catalog. The last case left -5,
    // INT_MIN, 1000000 and INT_MAX, and the new type's tip 0, so 2 is still free.
    TPriborClass* added = lib->Add();
    ASSERT_TRUE(added->FNewNumberTip);
    EXPECT_EQ(added->FNewNumberTip(), 2);
}

// The appended type has tip 0 and the CP1251 name "Новый тип". The name list keeps only "first"
// until the next Update.
TEST_F(PriborLibTest, AddAppendsANewTypeWithoutUpdating) {
    Add({.nameP = "first"});
    lib->Update();
    TPriborClass* added = lib->Add();
    ASSERT_EQ(lib->Items().size(), 2u);
    EXPECT_EQ(lib->Items().back().get(), added);
    EXPECT_EQ(added->Tip(), 0);
    EXPECT_EQ(added->NameP(), Cp("Новый тип"));
    EXPECT_EQ(Keys(lib->PriborNameList()), Texts{"first"});
}

// Null, or a type owned by another catalog, returns false and changes neither catalog.
TEST_F(PriborLibTest, DelFreesOnlyTypesOfThisCatalog) {
    TPriborClass* a = Add({.nameP = "a"});
    TPriborClass* b = Add({.nameP = "b"});
    TPriborClass* c = Add({.nameP = "c"});
    lib->Update();
    auto other = TPriborLib::NewInstance();
    TPriborClass* foreign = AddTo(*other, {.nameP = "x"});

    EXPECT_FALSE(lib->Del(nullptr));
    EXPECT_FALSE(lib->Del(foreign));
    EXPECT_EQ(other->Items().size(), 1u);
    EXPECT_EQ(lib->Items().size(), 3u);

    EXPECT_TRUE(lib->Del(b));
    ASSERT_EQ(lib->Items().size(), 2u);
    EXPECT_EQ(lib->Items()[0].get(), a);
    EXPECT_EQ(lib->Items()[1].get(), c);
    // The freed type leaves the derived lists at once; the rest waits for the next Update.
    EXPECT_EQ(Keys(lib->PriborNameList()), (Texts{"a", "c"}));
    EXPECT_EQ(Keys(lib->PriborTipNameList()), (Texts{"7.a", "7.c"}));
    EXPECT_EQ(GroupedTypes(), (std::vector<TPriborClass*>{a, c}));
    // Without an Update, the search already misses the deleted type.
    EXPECT_EQ(lib->GetPriborClassByName("b", 0), nullptr);
}

// The clone is appended to this catalog while its source stays in the other. It gets the "Копия "
// prefix, keeps the tip and rows, and loses the sectional flag.
TEST_F(PriborLibTest, CopyAppendsAMarkedClone) {
    auto other = TPriborLib::NewInstance();
    AddTo(*other, {.nameP = "three", .tip = 3});
    const TPriborClass* source =
        AddTo(*other, {.nameP = "Panel", .tip = 2, .postavka = "Kermi", .sekc = true, .rowsKwt = {1.5}});
    Add({.nameP = "Own", .tip = 2, .postavka = "KERMI"});

    TPriborClass* copy = lib->Copy(*source);
    ASSERT_EQ(lib->Items().size(), 2u);
    EXPECT_EQ(lib->Items().back().get(), copy);
    EXPECT_EQ(copy->NameP(), Cp("Копия Panel"));
    EXPECT_EQ(source->NameP(), "Panel");
    EXPECT_EQ(copy->Tip(), 2);
    EXPECT_FALSE(copy->SekcPribor());
    ASSERT_EQ(copy->Items().size(), 1u);
    EXPECT_EQ(copy->Items()[0]->Kwt(), 1.5);
    // The copy asks the catalog of its source for a free number (2 and 3 are taken there).
    ASSERT_TRUE(copy->FNewNumberTip);
    EXPECT_EQ(copy->FNewNumberTip(), 4);
    // Copy does not regroup. After Update, "Kermi" joins "KERMI" under the name of the type seen
    // first.
    EXPECT_TRUE(lib->PriborPostavList().empty());

    lib->Update();
    EXPECT_EQ(GroupNames(), Texts{"KERMI"});
    EXPECT_EQ(GroupedTypes(), (std::vector<TPriborClass*>{lib->Items()[0].get(), copy}));
}

// Suppliers group without regard to case, in Cyrillic too, but are not trimmed, so " Beta" stands
// apart. The empty supplier forms its own group and hidden types are grouped. Groups follow first
// appearance and take the first member's spelling.
TEST_F(PriborLibTest, SuppliersGroupWithoutRegardToCase) {
    TPriborClass* a = Add({.nameP = "A", .postavka = Cp("ООО Тепло")});
    TPriborClass* b = Add({.nameP = "B", .postavka = "Beta"});
    TPriborClass* c = Add({.nameP = "C", .postavka = Cp("ооо тепло"), .visible = false});
    TPriborClass* d = Add({.nameP = "D", .postavka = " Beta"});
    TPriborClass* e = Add({.nameP = "E", .postavka = ""});
    TPriborClass* f = Add({.nameP = "F", .postavka = "BETA"});
    lib->Update();
    EXPECT_EQ(GroupNames(), (Texts{Cp("ООО Тепло"), "Beta", " Beta", ""}));
    const std::vector<std::vector<TPriborClass*>> expected = {{a, c}, {b, f}, {d}, {e}};
    ASSERT_EQ(lib->PriborPostavList().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lib->PriborPostavList()[i]->Items, expected[i]) << i;

    // TPostav::Add returns the index the type was stored at.
    TPriborLib::TPostav postav;
    EXPECT_EQ(postav.Add(a), 0);
    EXPECT_EQ(postav.Add(b), 1);
}

// SetFiltr regroups at once, with no Update. It keeps a type whose upper-cased name, supplier,
// address or comment contains the filter as given, with '*' taken literally.
TEST_F(PriborLibTest, FilterNarrowsTheGroups) {
    TPriborClass* panel = Add({.nameP = "Panel 500", .postavka = "Kermi", .koment = "steel panel"});
    TPriborClass* convector = Add({.nameP = Cp("Конвектор"), .postavka = Cp("Тепло"), .adress = "Moscow"});
    TPriborClass* star = Add({.nameP = "R*1", .postavka = "X"});
    using Types = std::vector<TPriborClass*>;
    struct Case {
        std::string filtr;
        Types expected;
    };
    const Case cases[] = {
        {"", {panel, convector, star}},
        {"PANEL", {panel}},
        {"STEEL", {panel}}, // found in the comment, upper-cased
        {"KERMI", {panel}},
        {"MOSCOW", {convector}},
        {Cp("КОНВ"), {convector}},
        {Cp("ТЕПЛО"), {convector}},
        {"panel", {}}, // the filter itself is not upper-cased
        {"*", {star}},
        {"R*", {star}},
        {"P*", {}}, // no wildcards
        {"ZZZ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filtr);
        lib->SetFiltr(c.filtr);
        EXPECT_EQ(lib->Filtr(), c.filtr);
        EXPECT_EQ(GroupedTypes(), c.expected);
        EXPECT_EQ(lib->PriborNameList().Entries().size(), 3u); // the filter narrows the groups only
    }
}

// SetItems hands back the previous owning list and clears the derived lists straight away. That is
// why the old types can be destroyed before Update rebuilds from the new ones.
TEST_F(PriborLibTest, SetItemsHandsBackThePreviousTypes) {
    TPriborClass* old = Add({.nameP = "old"});
    lib->Update();
    auto types = std::make_unique<catalog::TPriborClassList>();
    types->push_back(std::make_unique<TPriborClass>());
    types->front()->SetNameP("new");

    auto previous = lib->SetItems(std::move(types));
    ASSERT_EQ(previous->size(), 1u);
    EXPECT_EQ(previous->front().get(), old);
    // The derived lists never name a type the catalog no longer holds.
    EXPECT_TRUE(lib->PriborNameList().Empty());
    EXPECT_TRUE(GroupedTypes().empty());
    previous.reset();
    lib->Update();
    EXPECT_EQ(Keys(lib->PriborNameList()), Texts{"new"});

    // Passing null hands back the current list and leaves the catalog empty.
    EXPECT_EQ(lib->SetItems(nullptr)->size(), 1u);
    EXPECT_TRUE(lib->Items().empty());
}

// GetInstance returns one shared object and NewInstance returns a separate one. FreeInstance
// destroys the shared catalog, so the next GetInstance builds an empty one, and the final call
// releases that one too.
TEST(PriborLibInstance, ProcessWideCatalogLivesUntilFreed) {
    TPriborLib* shared = TPriborLib::GetInstance();
    EXPECT_EQ(TPriborLib::GetInstance(), shared);
    shared->Add();
    {
        auto independent = TPriborLib::NewInstance();
        EXPECT_NE(independent.get(), shared);
        independent->Add();
    }
    EXPECT_EQ(TPriborLib::GetInstance(), shared);
    EXPECT_EQ(shared->Items().size(), 1u);

    TPriborLib::FreeInstance();
    EXPECT_TRUE(TPriborLib::GetInstance()->Items().empty());
    TPriborLib::FreeInstance();
}
