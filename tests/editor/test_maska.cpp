/*
 * Tests TMaska, the import column mask: its property table (names in order, kinds, get and set),
 * its change notifications, and the ini file it reads and writes. Loading changes values key by
 * key, then notifies once with an empty name. Saving rewrites the Maska and Data keys in a fixed
 * order while keeping other sections and unknown keys, and a failed save leaves the file
 * untouched. The fixture saves and restores the process-wide decimal separator that reading and
 * writing numbers use.
 */
#include "editor/maska.h"

#include "platform/cp1251.h"
#include "platform/files.h"
#include "platform/numformat.h"
#include "tests/platform/testenv.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace fs = std::filesystem;
using catalog::PropertyKind;
using catalog::PropertyValue;
using editor::TMaska;

namespace {

// The property is looked up by name and dereferenced unchecked, so the name must exist in the
// table.
PropertyValue Get(const TMaska& mask, std::string_view name) {
    return TMaska::Properties().Find(name)->get(mask);
}

// Records the notifications of a mask.
struct Recorder {
    explicit Recorder(TMaska& mask) {
        // The callback captures this, so the recorder must outlive every change made to the mask.
        mask.SetOnChange([this](std::string_view name) { names.emplace_back(name); });
    }
    std::vector<std::string> names;
};

class MaskaTest : public ::testing::Test {
protected:
    void SetUp() override { fSeparator = platform::DecimalSeparator(); }
    void TearDown() override { platform::SetDecimalSeparator(fSeparator); }
    void Put(std::string_view bytes) { platform::WriteFileSafely(file, bytes, platform::Backup::None); }

    testenv::TempFolder dir;
    fs::path file = dir.Path() / "table.csv.ini";

private:
    char fSeparator = '.';
};

TEST_F(MaskaTest, PropertiesInDeclaredOrderAndANewMaskIsAllZero) {
    const std::vector<std::string_view> names = {
        "Visota",        "Massa",           "Glub",           "Kwt",
        "NameTip",       "NamePrib",        "Litr",           "Adress",
        "Postavshik",    "Koment",          "YesOtherCol",    "NewEditKoment",
        "Dlina",         "IsKwt",           "DefLitr",        "DefVisota",
        "DefDlina",      "DefMassa",        "DefGlub",        "DefKwt",
        "IsSeekTipLitr", "IsSeekTipVisota", "IsSeekTipDlina", "IsSeekTipMassa",
        "IsSeekTipGlub", "IsSeekTipKwt"};
    TMaska mask;
    std::vector<std::string_view> actual;
    for (const auto& p : TMaska::Properties().All()) {
        actual.push_back(p.name);
        const PropertyValue value = p.get(mask);
        // Each value must equal its type's value-initialised form: 0, false or an empty string.
        std::visit([&](const auto& v) { EXPECT_EQ(v, std::decay_t<decltype(v)>{}) << p.name; }, value);
    }
    EXPECT_EQ(actual, names);
}

// A value of the property's kind that differs from a new mask's.
PropertyValue Sample(PropertyKind kind) {
    switch (kind) {
    case PropertyKind::Integer:
        return std::int32_t{12};
    case PropertyKind::Text:
        return platform::Utf8ToCp1251("Радиатор; \"Ё\" = 1");
    case PropertyKind::Boolean:
        return true;
    default:
        return 1.0 / 3;
    }
}

TEST_F(MaskaTest, SettersStoreAndNotifyByTheirOwnNameExceptTheFixedValues) {
    for (const auto& p : TMaska::Properties().All()) {
        TMaska mask;
        Recorder recorder(mask);
        p.set(mask, Sample(p.kind));
        EXPECT_EQ(p.get(mask), Sample(p.kind)) << p.name;
        // Properties whose names begin with Def store their value without notifying anyone.
        const bool fixed = std::string_view(p.name).starts_with("Def");
        EXPECT_EQ(recorder.names,
                  fixed ? std::vector<std::string>{} : std::vector<std::string>{std::string(p.name)})
            << p.name;
    }
}

// Without a file the values stay as set and no file is created, yet one empty-name notification
// still comes.
TEST_F(MaskaTest, WithoutAFileNothingChangesAndAllAreNotified) {
    TMaska mask;
    mask.SetKwt(4);
    Recorder recorder(mask);
    mask.LoadFromFile(file);
    EXPECT_EQ(mask.Kwt(), 4);
    EXPECT_EQ(recorder.names, std::vector<std::string>{""});
    EXPECT_FALSE(fs::exists(file));
}

struct LoadCase {
    const char* name;
    std::string content;
    std::map<std::string, PropertyValue> expected; // the others as the section-only file gives them
    const char* heldAs = nullptr; // the spelling the folder holds the file under; none: as named
};

class MaskaLoadTest : public MaskaTest, public ::testing::WithParamInterface<LoadCase> {};

// What a file holding only an empty "Maska" section gives a new mask.
std::map<std::string, PropertyValue> KeyDefaults() {
    std::map<std::string, PropertyValue> values;
    for (const auto& p : TMaska::Properties().All())
        values[std::string(p.name)] = p.get(TMaska());
    const std::pair<const char*, std::int32_t> columns[] = {{"NameTip", 1}, {"NamePrib", 2}, {"Kwt", 3},
                                                            {"Visota", 4},  {"Glub", 5},     {"Dlina", 6},
                                                            {"Massa", 7},   {"Litr", 8}};
    for (const auto& [name, column] : columns)
        values[name] = column;
    values["YesOtherCol"] = true;
    values["IsKwt"] = true;
    return values;
}

TEST_P(MaskaLoadTest, ReadsEveryKeyByItsRule) {
    const LoadCase& c = GetParam();
    // The comma is in force, so "2,5" reads as 2.5 while "1.5" reads as 0.
    platform::SetDecimalSeparator(',');
    platform::WriteFileSafely(c.heldAs ? dir.Path() / c.heldAs : file, c.content, platform::Backup::None);
    TMaska mask;
    Recorder recorder(mask);
    mask.LoadFromFile(file);
    std::map<std::string, PropertyValue> expected = KeyDefaults();
    for (const auto& [name, value] : c.expected)
        expected[name] = value;
    for (const auto& [name, value] : expected)
        EXPECT_EQ(Get(mask, name), value) << name;
    EXPECT_EQ(recorder.names, std::vector<std::string>{""}) << "one notification, at the end";
}

// Section and key names match in any case. A number that does not convert keeps its default:
// NameTip=abc stays 1, and Kwt= stays 3. For booleans, "0" is false, "yes" and any other non-zero
// number are true, and "x" keeps the default. Hex "0x0A" reads as 10. Text values are trimmed. A
// file held under another case of its name is still found.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaskaLoadTest,
    ::testing::Values(
        LoadCase{"OnlyMaskaSection", "[Maska]\n", {}}, LoadCase{"EmptyFile", "", {}},
        LoadCase{
            "Unconvertible",
            "[maska]\nNameTip=abc\nKwt=\n[DATA]\nisseektipglub=yes\nYesOtherCol=0\nDefKwt=\nDefVisota=abc\n"
            "IsKwt=x\nNewEditKoment=7\n",
            {{"IsSeekTipGlub", true}, {"YesOtherCol", false}, {"NewEditKoment", true}}},
        LoadCase{
            "Values",
            "[Maska]\nNameTip=0x0A\nNamePrib=-1\nLitr=20\n[Data]\nDefKwt=1200\nDefLitr=2,5\nDefMassa=1.5\n"
            "Postav=Поставщик\nKoment= с пробелами \nIsSeekTipKwt=0\nIsSeekTipLitr=2\n",
            {{"NameTip", 10},
             {"NamePrib", -1},
             {"Litr", 20},
             {"DefKwt", 1200.0},
             {"DefLitr", 2.5},
             {"DefMassa", 0.0},
             {"Postavshik", platform::Utf8ToCp1251("Поставщик")},
             {"Koment", platform::Utf8ToCp1251("с пробелами")},
             {"IsSeekTipLitr", true}}},
        LoadCase{"FileInAnotherCase", "[Maska]\nLitr=20\n", {{"Litr", 20}}, "TABLE.CSV.INI"}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike the columns, absent fixed values and look-up switches keep whatever the mask held before
// the load.
TEST_F(MaskaTest, MissingFixedValuesAndLookUpSwitchesStayAsTheyWere) {
    Put("[Data]\nDefGlub=3\n");
    TMaska mask;
    mask.SetDefKwt(5);
    mask.SetIsSeekTipVisota(true);
    mask.LoadFromFile(file);
    EXPECT_EQ(mask.DefKwt(), 5);
    EXPECT_TRUE(mask.IsSeekTipVisota());
    EXPECT_EQ(mask.DefGlub(), 3);
}

TEST_F(MaskaTest, SaveAndLoadGiveBackEveryValue) {
    TMaska saved;
    for (const auto& p : TMaska::Properties().All())
        p.set(saved, Sample(p.kind));
    // A large fraction and a negative value test the precision written. The tolerance is relative,
    // so zero values must match exactly.
    saved.SetDefKwt(123456.789012345678);
    saved.SetDefGlub(-0.5);
    saved.SaveToFile(file);
    TMaska loaded;
    loaded.LoadFromFile(file);
    for (const auto& p : TMaska::Properties().All())
        if (p.kind == PropertyKind::Float)
            EXPECT_NEAR(std::get<double>(p.get(loaded)), std::get<double>(p.get(saved)),
                        std::abs(std::get<double>(p.get(saved))) * 1e-14)
                << p.name;
        else
            EXPECT_EQ(p.get(loaded), p.get(saved)) << p.name;
}

// The existing "nametip" keeps its spelling and place and takes the new value, and "Extra" and the
// other section stay. Missing keys are appended in fixed order, Data is created, and DefKwt is
// written with the comma in force.
TEST_F(MaskaTest, SaveWritesEveryKeyInOrderAndKeepsTheRest) {
    Put("[Other]\nx=1\n[Maska]\nExtra=keep\nnametip=9\n");
    TMaska mask;
    mask.SetDefKwt(2.5);
    mask.SetPostavshik(platform::Utf8ToCp1251("Завод"));
    platform::SetDecimalSeparator(',');
    mask.SaveToFile(file);
    EXPECT_EQ(platform::ReadWholeFile(file),
              "[Other]\nx=1\n[Maska]\nExtra=keep\nnametip=0\nNamePrib=0\nKwt=0\nVisota=0\nGlub=0\nDlina="
              "0\nMassa=0\n"
              "Litr=0\n[Data]\nDefKwt=2,5\nDefVisota=0\nDefGlub=0\nDefDlina=0\nDefMassa=0\nDefLitr=0\n"
              "Postav=Завод\nAdress=\nKoment=\nYesOtherCol=0\nNewEditKoment=0\nIsKwt=0\nIsSeekTipKwt=0\n"
              "IsSeekTipVisota=0\nIsSeekTipGlub=0\nIsSeekTipDlina=0\nIsSeekTipMassa=0\nIsSeekTipLitr=0\n");
}

// The separator in force at load decides, so a file saved under one separator may lose fractions
// under the other.
TEST_F(MaskaTest, FixedValuesReadWithTheSeparatorInForce) {
    TMaska mask;
    mask.SetDefLitr(2.5);
    mask.SetDefKwt(3);
    platform::SetDecimalSeparator(',');
    mask.SaveToFile(file);
    platform::SetDecimalSeparator('.');
    TMaska loaded;
    loaded.LoadFromFile(file);
    EXPECT_EQ(loaded.DefLitr(), 0) << "2,5 is no number under a point";
    EXPECT_EQ(loaded.DefKwt(), 3) << "a whole number reads under either separator";
}

TEST_F(MaskaTest, AFileThatCannotBeWrittenRaisesNamingIt) {
    TMaska mask;
    const fs::path bad = dir.Path() / "no-such-folder" / "t.csv.ini";
    try {
        mask.SaveToFile(bad);
        FAIL() << "no error";
    } catch (const platform::FileError& error) {
        EXPECT_NE(std::string(error.what()).find("t.csv.ini"), std::string::npos) << error.what();
    }
}

#ifndef _WIN32
// A save that fails part way (here the disk fills up once the file grows) leaves the file as it was,
// byte for byte: never the new values of some keys beside the old values of the others.
TEST_F(MaskaTest, AFailedSaveLeavesTheFileAsItWas) {
    TMaska mask;
    mask.SaveToFile(file);
    const std::string before = platform::ReadWholeFile(file);
    // NameTip is written first and keeps its length, so a save that wrote keys in place would
    // change the file before failing on the comment.
    mask.SetNameTip(5);                     // the first key, its size unchanged
    mask.SetKoment(std::string(4096, 'k')); // a later key that needs room the disk lacks
    {
        const testenv::FileSizeLimit full(before.size() + 64);
        EXPECT_THROW(mask.SaveToFile(file), platform::FileError);
    }
    EXPECT_EQ(platform::ReadWholeFile(file), before);
}
#endif

// A mask file the user may not write is not replaced: the save fails naming it.
TEST_F(MaskaTest, AWriteProtectedMaskIsNotReplaced) {
    Put("[Maska]\nNameTip=3\n");
    // The mask is made read-only for everyone, and write access is given back before the checks.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    TMaska mask;
    std::string error;
    try {
        mask.SaveToFile(file);
    } catch (const platform::FileError& e) {
        error = e.what();
    }
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    // The message is exact: a fixed prefix followed by the full path.
    EXPECT_EQ(error, "Файл защищён от записи: " + file.string());
    EXPECT_EQ(platform::ReadWholeFile(file), "[Maska]\nNameTip=3\n");
}

} // namespace
