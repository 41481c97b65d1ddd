/*
 * Tests the pipe catalog: a singleton TTrubLib holds types (TTrubClass), and each type holds rows
 * (TTrubStr). The first group of tests covers the catalog in memory: adding, copying, moving,
 * lookups and the derived lists. The second group covers the Lib file in its current and older
 * layouts. The Bytes builder writes expected and damaged file images field by field, CurrentHeader
 * and CurrentRow giving the current layout and OldHeader, OldType and OldRow the older one. The
 * fixture frees the singleton after each test and keeps files in a temporary folder, so each test
 * starts from an empty catalog.
 */
#include "catalog/catalogerror.h"
#include "catalog/trubfile.h"
#include "catalog/trublib.h"
#include "platform/ansipath.h"
#include "platform/cp1251.h"
#include "platform/files.h"
#include "tests/platform/testenv.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace catalog;
using platform::PathToAnsi;
using platform::PathToUtf8;
using platform::Utf8ToCp1251;

namespace {

// Little-endian file bytes, built field by field.
class Bytes {
public:
    // The cast to unsigned writes a negative value in two's complement, so -1 becomes FF FF FF FF.
    Bytes& I32(std::int32_t v) { return LittleEndian(static_cast<std::uint32_t>(v), 4); }
    Bytes& U16(std::uint16_t v) { return LittleEndian(v, 2); }
    // F32 and F64 write the IEEE bit pattern of the value, not an integer conversion of it.
    Bytes& F32(float v) { return LittleEndian(std::bit_cast<std::uint32_t>(v), 4); }
    Bytes& F64(double v) { return LittleEndian(std::bit_cast<std::uint64_t>(v), 8); }
    Bytes& Byte(std::uint8_t v) { return Raw(std::string(1, static_cast<char>(v))); }
    Bytes& Zeros(std::size_t n) { return Raw(std::string(n, '\0')); }
    // Raw appends the bytes as given, with no length in front; all other writers end here or in
    // LittleEndian.
    Bytes& Raw(std::string_view s) {
        fData += s;
        return *this;
    }
    // Count N = L + 1, the length byte and the text.
    Bytes& Counted(std::string_view s) {
        // For "T4" this writes the count 3 as 03 00 00 00, the length byte 2, then 'T' and '4',
        // seven bytes in all. Text over 255 bytes makes the length byte wrap.
        return I32(static_cast<std::int32_t>(s.size() + 1)).Byte(static_cast<std::uint8_t>(s.size())).Raw(s);
    }
    // A length byte and the text, padded with zeros to the capacity.
    Bytes& Short(std::string_view s, std::size_t capacity, std::uint8_t length) {
        // The length is passed separately so a test can write a length byte that disagrees with
        // the text, as longNames does with 255 and 201. Capacity must be at least s.size(), or the
        // unsigned subtraction wraps.
        return Byte(length).Raw(s).Zeros(capacity - s.size());
    }
    const std::string& Str() const { return fData; }

private:
    // Writes the low n bytes, least significant first: 0x0102 with n = 2 gives 02 01.
    Bytes& LittleEndian(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            fData += static_cast<char>(v >> (8 * i) & 0xFF);
        return *this;
    }
    std::string fData;
};

std::string CurrentHeader() {
    // 50 bytes: the length byte 38, the 38-byte title in code page 1251, then 11 zeros. Offset 13
    // is the title's 13th character, 'w', which marks the current layout.
    return Bytes().Byte(38).Raw(Utf8ToCp1251("Цех VELTA new catalogs Библиотека труб")).Zeros(11).Str();
}

// One row record of the current layout.
Bytes& CurrentRow(Bytes& b, std::int32_t dy, std::string_view gost, std::int32_t nMater,
                  std::int32_t ispolz) {
    // Dy as int32, then six doubles in the order SaveWritesTheCurrentLayout sets them (NarDy,
    // TolSten, Massa, Byhta, Darm, RachDy), the counted GOST text, the material number and the
    // in-use value. For dy 15 with an empty GOST that is 4 + 48 + 5 + 8 = 65 bytes.
    return b.I32(dy).F64(dy + 0.5).F64(2.5).F64(1.25).F64(3).F64(4).F64(0.016).Counted(gost).I32(nMater).I32(
        ispolz);
}

// Older layout: a header of 75 bytes whose byte 13 is not 'w'.
std::string OldHeader() {
    // Every byte is 'x', so byte 13 is not 'w' and the older reader is chosen.
    return std::string(75, 'x');
}

// Name and supplier each take a length byte plus 200 bytes, followed by 2 zeros, the float, the
// type number byte, 7 zeros and a separator: 417 bytes per type. In these tests '!' ends the type
// list, and row records follow it.
Bytes& OldType(Bytes& b, std::string_view name, std::uint8_t number, char separator) {
    b.Short(name, 200, static_cast<std::uint8_t>(name.size()))
        .Short("Post", 200, 4)
        .Zeros(2)
        .F32(0.5f)
        .Byte(number);
    return b.Zeros(7).Raw(std::string(1, separator));
}

Bytes& OldRow(Bytes& b, std::uint16_t dy, std::uint8_t number, std::uint8_t ispolz, char separator) {
    // A row is the Dy as uint16, 6 zeros, the six doubles and the GOST as a length byte plus 50
    // bytes.
    b.U16(dy).Zeros(6).F64(dy + 0.5).F64(2.5).F64(1.25).F64(3).F64(4).F64(0.016).Short("GOST", 50, 4);
    // Then the type number byte, the in-use byte, 3 zeros and the separator: 113 bytes per row in
    // all.
    return b.Byte(number).Byte(ispolz).Zeros(3).Raw(std::string(1, separator));
}

class TrubLibTest : public ::testing::Test {
protected:
    // Freeing here means the next test's GetInstance gets a new, empty catalog rather than this
    // test's types.
    ~TrubLibTest() override { TTrubLib::FreeInstance(); }

    // Types numbered as given, each named by its number.
    TTrubLib& Catalog(std::initializer_list<std::int32_t> numbers) {
        // Adds to whatever the singleton already holds, so the new types follow any existing ones.
        TTrubLib& lib = *TTrubLib::GetInstance();
        for (const std::int32_t n : numbers) {
            TTrubClass* type = lib.Add();
            type->SetNMater(n);
            // Naming each type "T<n>" lets Names() show the order and identity of types after
            // moves, copies and loads.
            type->Setname("T" + std::to_string(n));
        }
        return lib;
    }

    std::string WriteFile(const std::string& name, const std::string& bytes) const {
        const fs::path path = temp.Path() / name;
        // No backup is asked for, so the folder holds only the files the tests create, which the
        // directory counts later rely on.
        platform::WriteFileSafely(path, bytes, platform::Backup::None);
        // Returns the ANSI form of the path, the form Open and Save take.
        return PathToAnsi(path);
    }

    testenv::TempFolder temp;
};

std::vector<std::string> Names(const TTrubLib& lib) {
    std::vector<std::string> names;
    for (const auto& type : lib.Items())
        names.push_back(type->name());
    return names;
}

// --- the catalog in memory ----------------------------------------------------------------------

TEST_F(TrubLibTest, AddNumbersByPositionAndNothingRenumbers) {
    TTrubLib& lib = *TTrubLib::GetInstance();
    // GetInstance keeps returning the same object until FreeInstance.
    EXPECT_EQ(TTrubLib::GetInstance(), &lib);
    TTrubClass* first = lib.Add();
    EXPECT_EQ(first->NMater(), 0);
    EXPECT_EQ(first->name(), Utf8ToCp1251("Новый ТИП труб"));
    EXPECT_TRUE(first->Post().empty());
    EXPECT_EQ(first->Sherohow(), 0.0f);
    lib.Add();
    lib.Add();
    // Deleting a type that is already gone, or null, returns false instead of throwing.
    EXPECT_TRUE(lib.Del(first));
    EXPECT_FALSE(lib.Del(first));
    EXPECT_FALSE(lib.Del(nullptr));
    // After the delete, two types remain, numbered 1 and 2. Add numbers the new one by its
    // position (2), so two types now carry number 2; Del renumbers nothing.
    EXPECT_EQ(lib.Add()->NMater(), 2);
    EXPECT_EQ(lib.Items()[1]->NMater(), 2);
    TTrubLib::FreeInstance();
    EXPECT_TRUE(TTrubLib::GetInstance()->Items().empty()) << "a fresh catalog after FreeInstance";
}

TEST_F(TrubLibTest, CopyLeavesOutASupplierThatSaysNo) {
    TTrubLib& lib = Catalog({7});
    TTrubClass* source = lib.Items()[0].get();
    source->SetSherohow(0.25f);
    for (const std::int32_t dy : {15, 20}) {
        TTrubStr* row = source->Add();
        row->SetDy(dy);
        row->SetGost("G" + std::to_string(dy));
        row->SetNMater(7);
        row->SetIspolz(dy == 20);
        row->SetNarDy(dy + 0.5);
        row->SetTolSten(dy + 0.25);
        row->SetMassa(dy * 3.0);
        row->SetByhta(dy * 2.0);
        row->SetDarm(dy * 4.0);
        row->SetRachDy(dy * 5.0);
    }
    // Only the supplier text "ООО нет поставщика" is cleared in the copy; "ООО Нет" and "Завод"
    // are kept unchanged.
    for (const auto& [post, kept] :
         {std::pair{"ООО нет поставщика", false}, std::pair{"ООО Нет", true}, std::pair{"Завод", true}}) {
        source->SetPost(Utf8ToCp1251(post));
        ASSERT_TRUE(lib.Copy(source));
        const TTrubClass& copy = *lib.Items().back();
        EXPECT_EQ(copy.Post(), kept ? source->Post() : "") << post;
        EXPECT_EQ(copy.name(), Utf8ToCp1251("Копия T7"));
        // Like Add, the copy is numbered by its position at the end of the list, not by the
        // source's number.
        EXPECT_EQ(copy.NMater(), static_cast<std::int32_t>(lib.Items().size() - 1));
        EXPECT_EQ(copy.Sherohow(), 0.25f);
        ASSERT_EQ(copy.Items().size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            const TTrubStr& a = *source->Items()[i];
            const TTrubStr& b = *copy.Items()[i];
            // Rows are duplicated into new objects, not shared with the source.
            EXPECT_NE(&a, &b);
            EXPECT_EQ(b.Dy(), a.Dy());
            EXPECT_EQ(b.Gost(), a.Gost());
            EXPECT_EQ(b.NMater(), 7) << "rows keep the number of their source";
            EXPECT_EQ(b.Ispolz(), a.Ispolz());
            EXPECT_EQ(b.NarDy(), a.NarDy());
            EXPECT_EQ(b.TolSten(), a.TolSten());
            EXPECT_EQ(b.Massa(), a.Massa());
            EXPECT_EQ(b.Byhta(), a.Byhta());
            EXPECT_EQ(b.Darm(), a.Darm());
            EXPECT_EQ(b.RachDy(), a.RachDy());
        }
    }
    EXPECT_FALSE(lib.Copy(nullptr));
    // A type that is not in the catalog can still be copied in; the result is named "Копия F".
    TTrubClass foreign;
    foreign.Setname("F");
    EXPECT_TRUE(lib.Copy(&foreign));
    EXPECT_EQ(lib.Items().back()->name(), Utf8ToCp1251("Копия F"));
}

TEST_F(TrubLibTest, DyListHoldsTheBoresInUseInRowOrder) {
    TTrubClass type;
    const struct {
        std::int32_t dy;
        bool inUse;
    } rows[] = {{15, true}, {20, true}, {15, true}, {25, false}, {-5, true}};
    for (const auto& r : rows) {
        TTrubStr* row = type.Add();
        row->SetDy(r.dy);
        row->SetIspolz(r.inUse);
    }
    // Only rows with Ispolz set are listed, in row order, keyed by Dy as decimal text. The
    // duplicate 15 and the negative -5 are kept, and 25 is left out because it is not in use.
    const TDyList& list = type.DyList();
    std::vector<std::string> keys;
    for (const auto& entry : list.Entries())
        keys.push_back(entry.Key);
    EXPECT_EQ(keys, (std::vector<std::string>{"15", "20", "15", "-5"}));
    // Entry 2 is the second "15", and it points to row 2, not to row 0.
    EXPECT_EQ(list.Entries()[2].Object, type.Items()[2].get());
    EXPECT_EQ(list.Find("15"), type.Items()[0].get()) << "the first match wins";
    EXPECT_EQ(list.Find("25"), nullptr);
    // Marking row 3 in use changes the next read: the list is built again from the rows each time.
    type.Items()[3]->SetIspolz(true);
    EXPECT_EQ(type.DyList().Entries().size(), 5u) << "rebuilt on every read";
    // The same list object is returned on every read, so a reference held earlier sees the rebuilt
    // contents.
    EXPECT_EQ(&type.DyList(), &list);
}

TEST_F(TrubLibTest, NameListFollowsTheCatalogAndSearchesWithoutCase) {
    TTrubLib& lib = Catalog({0, 1});
    lib.Items()[1]->Setname(Utf8ToCp1251("Сталь"));
    const TNameList& names = lib.NameList();
    ASSERT_EQ(names.Entries().size(), 2u);
    // The search matches the cp1251 upper-case form of the name.
    EXPECT_EQ(names.Find(Utf8ToCp1251("СТАЛЬ")), lib.Items()[1].get());
    lib.Del(lib.Items()[0].get());
    // Deleting a type also drops it from the name list on the next read.
    EXPECT_EQ(lib.NameList().Entries().size(), 1u);
}

TEST_F(TrubLibTest, GetTrubClassByPositionAndByNumber) {
    // Asking an empty catalog for position 0 gives null, not an error.
    EXPECT_EQ(TTrubLib::GetInstance()->GetTrubClass(0, true), nullptr) << "empty catalog";
    TTrubLib& lib = Catalog({0, 1, 3});
    struct Case {
        std::int32_t n;
        bool absolute;
        const char* expected; // name, or null
    };
    // With absolute set, n is a position: 2 finds T3, and 3 or -1 give null. Without it, n is
    // still a position, but the type there must carry number n. So 1 finds T1, 3 and -1 are out of
    // range and give null, and 2 lands on T3 and throws.
    for (const Case& c :
         {Case{0, true, "T0"}, Case{2, true, "T3"}, Case{3, true, nullptr}, Case{-1, true, nullptr},
          Case{1, false, "T1"}, Case{3, false, nullptr}, Case{-1, false, nullptr}}) {
        const TTrubClass* found = lib.GetTrubClass(c.n, c.absolute);
        EXPECT_EQ(found ? found->name() : "null", c.expected ? c.expected : "null")
            << c.n << " " << c.absolute;
    }
    try {
        lib.GetTrubClass(2, false);
        FAIL() << "expected CatalogError";
    } catch (const CatalogError& e) {
        EXPECT_STREQ(e.what(), "Ошибка: TTrubClass недоступен номер 2");
    }
}

TEST_F(TrubLibTest, MovesReportTheNewPositionOrZero) {
    TTrubLib& lib = Catalog({0, 1, 2});
    TTrubClass* a = lib.Items()[0].get();
    TTrubClass* b = lib.Items()[1].get();
    TTrubClass* c = lib.Items()[2].get();
    // Each move returns the new position, and 0 when nothing moves. Moving to the front also
    // returns 0, so 0 alone does not tell which happened.
    EXPECT_EQ(lib.MoveUp(b), 0);
    EXPECT_EQ(Names(lib), (std::vector<std::string>{"T1", "T0", "T2"}));
    EXPECT_EQ(lib.MoveUp(b), 0) << "already first";
    // Trace: after b moved up the order is T1, T0, T2; moving c up gives T1, T2, T0 and returns 1.
    // Moving b down at 256 then gives T2, T1, T0.
    EXPECT_EQ(lib.MoveUp(c), 1);
    EXPECT_EQ(lib.MoveDown(a), 0) << "already last";
    EXPECT_EQ(lib.MoveDown(b), 1);
    EXPECT_EQ(Names(lib), (std::vector<std::string>{"T2", "T1", "T0"}));
    TTrubClass foreign;
    EXPECT_EQ(lib.MoveUp(&foreign), 0);
    EXPECT_EQ(lib.MoveDown(nullptr), 0);
    EXPECT_EQ(a->NMater(), 0) << "moving renumbers nothing";

    TTrubClass& type = *a;
    TTrubStr* r0 = type.Add();
    TTrubStr* r1 = type.Add();
    // Rows follow the same rules: r1 is last, so the call returns 0; moving r0 down returns 1 and
    // puts r1 first.
    EXPECT_EQ(type.MoveDown(r1), 0);
    EXPECT_EQ(type.MoveDown(r0), 1);
    EXPECT_EQ(type.TrubStr(0), r1);
    EXPECT_EQ(type.MoveUp(r0), 0);
    EXPECT_EQ(type.TrubStr(0), r0);
}

TEST_F(TrubLibTest, RowsByPositionAndDeletion) {
    TTrubClass type;
    EXPECT_EQ(type.TrubStr(0), nullptr);
    const TTrubStr* row = type.Add();
    // A new row starts with zero numbers, an empty GOST and Ispolz false.
    EXPECT_EQ(row->Dy(), 0);
    EXPECT_EQ(row->NarDy(), 0.0);
    EXPECT_TRUE(row->Gost().empty());
    EXPECT_FALSE(row->Ispolz());
    EXPECT_EQ(type.TrubStr(0), row);
    EXPECT_EQ(type.TrubStr(1), nullptr);
    EXPECT_EQ(type.TrubStr(-1), nullptr);
    TTrubStr stranger;
    // Deleting a row that belongs to no type, or null, returns false.
    EXPECT_FALSE(type.Del(&stranger));
    EXPECT_FALSE(type.Del(nullptr));
    EXPECT_TRUE(type.Del(row));
    EXPECT_TRUE(type.Items().empty());
}

TEST_F(TrubLibTest, InnerDiameterAndWallConvertBothWays) {
    TTrubClass type;
    for (const double outer : {20.0, 57.0}) {
        TTrubStr* row = type.Add();
        row->SetNarDy(outer);
        row->SetTolSten(2);
    }
    // The expected values fit RachDy = (NarDy - 2 * TolSten) / 1000: (20 - 4) / 1000 = 0.016 and
    // (57 - 4) / 1000 = 0.053.
    type.GetRasD();
    EXPECT_DOUBLE_EQ(type.Items()[0]->RachDy(), 0.016);
    EXPECT_DOUBLE_EQ(type.Items()[1]->RachDy(), 0.053);
    type.Items()[0]->SetTolSten(0);
    // This goes back the other way: (20 - 0.016 * 1000) / 2 = 2, restoring the zeroed wall.
    // EXPECT_NEAR allows for the rounding of the floating-point product.
    type.GetTolshSten();
    EXPECT_NEAR(type.Items()[0]->TolSten(), 2, 1e-12);
    EXPECT_NEAR(type.Items()[1]->TolSten(), 2, 1e-12);
}

TEST_F(TrubLibTest, ListsCanBeReplaced) {
    TTrubLib& lib = Catalog({0});
    // SetItems hands back the previous list, which the caller then owns, and the catalog uses the
    // new one.
    auto previous = lib.SetItems(std::make_unique<TTrubClassList>());
    ASSERT_EQ(previous->size(), 1u);
    EXPECT_TRUE(lib.Items().empty());
    auto rows = std::make_unique<TTrubStrList>();
    rows->push_back(std::make_unique<TTrubStr>());
    EXPECT_TRUE((*previous)[0]->SetItems(std::move(rows))->empty());
    EXPECT_EQ((*previous)[0]->Items().size(), 1u);
}

// --- the file -----------------------------------------------------------------------------------

TEST_F(TrubLibTest, EmptyCatalogIsTheHeaderAndACount) {
    TTrubLib& lib = *TTrubLib::GetInstance();
    const std::string file = PathToAnsi(temp.Path() / "Trub.lib");
    ASSERT_TRUE(lib.Save(file));
    EXPECT_EQ(lib.FileName(), file);
    // An empty catalog is 54 bytes: the 50-byte header and a type count of 0.
    EXPECT_EQ(platform::ReadWholeFile(file), CurrentHeader() + Bytes().I32(0).Str());
    Catalog({0});
    // Opening replaces the current types, so the type added by Catalog is gone afterwards.
    ASSERT_TRUE(lib.Open(file));
    EXPECT_TRUE(lib.Items().empty());
}

TEST_F(TrubLibTest, SaveWritesTheCurrentLayout) {
    TTrubLib& lib = Catalog({4});
    TTrubClass& type = *lib.Items()[0];
    type.SetPost("P");
    type.SetSherohow(0.5f);
    TTrubStr& row = *type.Add();
    row.SetDy(15);
    row.SetNarDy(15.5);
    row.SetTolSten(2.5);
    row.SetMassa(1.25);
    row.SetByhta(3);
    row.SetDarm(4);
    row.SetRachDy(0.016);
    row.SetGost(std::string(300, 'g'));
    row.SetNMater(4);
    row.SetIspolz(true);
    Bytes expected;
    // A type is its counted name, counted supplier, number as int32, Sherohow as float and row
    // count, followed by its rows.
    expected.Raw(CurrentHeader()).I32(1).Counted("T4").Counted("P").I32(4).F32(0.5f).I32(1);
    // The 300-character GOST is saved as 255 because its length is a single byte, and Ispolz true
    // is written as 1.
    CurrentRow(expected, 15, std::string(255, 'g'), 4, 1);
    EXPECT_EQ(TrubFileImage(lib), expected.Str());
}

TEST_F(TrubLibTest, SavedCatalogOpensAsItWas) {
    TTrubLib& lib = Catalog({3, 3, -1});
    lib.Items()[1]->Setname(std::string(400, '\xC0'));
    lib.Items()[1]->SetPost(Utf8ToCp1251("Поставщик"));
    lib.Items()[2]->SetSherohow(1.5e-4f);
    for (int i = 0; i < 3; ++i) {
        TTrubStr* row = lib.Items()[0]->Add();
        row->SetDy(10 * i - 5);
        row->SetNarDy(i + 0.1);
        row->SetTolSten(i + 0.2);
        row->SetMassa(i + 0.3);
        row->SetByhta(i + 0.4);
        row->SetDarm(i + 0.5);
        row->SetRachDy(-i);
        row->SetGost(Utf8ToCp1251("ГОСТ ") + std::to_string(i));
        row->SetNMater(i);
        row->SetIspolz(i != 1);
    }
    const std::string file = PathToAnsi(temp.Path() / "Trub.lib");
    ASSERT_TRUE(lib.Save(file));
    const std::string image = TrubFileImage(lib);
    // Freeing the instance means the data read back cannot come from objects still held in memory.
    TTrubLib::FreeInstance();

    TTrubLib& read = *TTrubLib::GetInstance();
    ASSERT_TRUE(read.Open(file));
    // A second Open of the same file must still give 3 types, not 6.
    ASSERT_TRUE(read.Open(file)) << "a second open replaces, not adds";
    EXPECT_EQ(read.FileName(), file);
    ASSERT_EQ(read.Items().size(), 3u);
    EXPECT_EQ(read.Items()[1]->name(), std::string(255, '\xC0'));
    EXPECT_EQ(read.Items()[1]->Post(), Utf8ToCp1251("Поставщик"));
    EXPECT_EQ(read.Items()[2]->NMater(), -1);
    EXPECT_EQ(read.Items()[2]->Sherohow(), 1.5e-4f);
    ASSERT_EQ(read.Items()[0]->Items().size(), 3u);
    const TTrubStr& row = *read.Items()[0]->Items()[2];
    EXPECT_EQ(row.Dy(), 15);
    EXPECT_EQ(row.NarDy(), 2.1);
    EXPECT_EQ(row.RachDy(), -2.0);
    EXPECT_EQ(row.Gost(), Utf8ToCp1251("ГОСТ 2"));
    EXPECT_EQ(row.NMater(), 2);
    EXPECT_FALSE(read.Items()[0]->Items()[1]->Ispolz());
    EXPECT_TRUE(row.Ispolz());
    // Saving the catalog that was read gives the same bytes, so every field survives the round
    // trip.
    EXPECT_EQ(TrubFileImage(read), image);
}

TEST_F(TrubLibTest, CurrentLayoutIsKnownByByte13Alone) {
    Bytes b;
    // Apart from byte 13, the 50 header bytes are junk, which shows that no other header byte is
    // checked.
    b.Raw(std::string(13, '?'))
        .Raw("w")
        .Raw(std::string(36, '?'))
        .I32(1)
        .Counted("T")
        .Counted("")
        .I32(9)
        .F32(0)
        .I32(2);
    CurrentRow(b, 15, "", 9, 2);
    CurrentRow(b, 20, "", 9, 1);
    TTrubLib& lib = *TTrubLib::GetInstance();
    ASSERT_TRUE(lib.Open(WriteFile("odd.lib", b.Str())));
    ASSERT_EQ(lib.Items().size(), 1u);
    ASSERT_EQ(lib.Items()[0]->Items().size(), 2u);
    // The row saved with in-use value 2 reads as false.
    EXPECT_FALSE(lib.Items()[0]->Items()[0]->Ispolz()) << "only 1 means in use";
    EXPECT_TRUE(lib.Items()[0]->Items()[1]->Ispolz());
}

TEST_F(TrubLibTest, OlderLayoutFindsTypesByNumber) {
    Bytes b;
    b.Raw(OldHeader());
    OldType(b, "A", 0, ' ');
    OldType(b, "B", 1, ' ');
    OldType(b, "C", 5, '!');
    OldRow(b, 40, 5, 1, ' '); // 5 is not below 3 types: skipped
    OldRow(b, 32, 1, 7, ' '); // joins B
    OldRow(b, 25, 2, 1, ' '); // below 3, but no type is numbered 2: the load ends
    OldRow(b, 15, 0, 1, '!');
    // Type numbers here are 0, 1 and 5, and rows name their type by number. The row for 2 throws
    // the same error GetTrubClass(2, false) gives, because position 2 holds number 5.
    const std::string file = WriteFile("old.lib", b.Str());
    TTrubLib& lib = *TTrubLib::GetInstance();
    lib.SetFileName("before");
    try {
        lib.Open(file);
        FAIL() << "expected CatalogError";
    } catch (const CatalogError& e) {
        EXPECT_STREQ(e.what(), "Ошибка: TTrubClass недоступен номер 2");
    }
    // After the throw, the file name stays as it was, yet the types and the row read before the
    // failure stay in the catalog.
    EXPECT_EQ(lib.FileName(), "before");
    EXPECT_EQ(Names(lib), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(lib.Items()[2]->NMater(), 5);
    EXPECT_EQ(lib.Items()[2]->Post(), "Post");
    EXPECT_EQ(lib.Items()[2]->Sherohow(), 0.5f);
    EXPECT_TRUE(lib.Items()[0]->Items().empty());
    EXPECT_TRUE(lib.Items()[2]->Items().empty());
    ASSERT_EQ(lib.Items()[1]->Items().size(), 1u);
    const TTrubStr& row = *lib.Items()[1]->Items()[0];
    EXPECT_EQ(row.Dy(), 32);
    EXPECT_EQ(row.NarDy(), 32.5);
    EXPECT_EQ(row.TolSten(), 2.5);
    EXPECT_EQ(row.Massa(), 1.25);
    EXPECT_EQ(row.Byhta(), 3.0);
    EXPECT_EQ(row.Darm(), 4.0);
    EXPECT_EQ(row.RachDy(), 0.016);
    EXPECT_EQ(row.Gost(), "GOST");
    EXPECT_EQ(row.NMater(), 1);
    // The old in-use byte here was 7 and still reads as true, whereas the current layout counts
    // only 1.
    EXPECT_TRUE(row.Ispolz());
}

TEST_F(TrubLibTest, OlderLayoutEndsWithTheFile) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> types;
        std::size_t rowsOfFirst;
    };
    Bytes twoTypes, cutType, rowsToEnd, longNames;
    OldType(OldType(twoTypes.Raw(OldHeader()), "A", 0, ' '), "B", 1, ' ');
    // The second type has only 415 of its 417 bytes, so it is dropped without an error.
    OldType(cutType.Raw(OldHeader()), "A", 0, ' ').Raw(std::string(415, 'z'));
    // The 3 trailing bytes are too few for another 113-byte row and are ignored.
    OldRow(OldRow(OldType(rowsToEnd.Raw(OldHeader()), "A", 0, '!'), 15, 0, 0, ' '), 20, 0, 1, ' ').Raw("cut");
    // Length bytes 255 and 201 exceed the 200-byte fields; the name reads as its full 200 bytes,
    // and the record still totals 417 bytes.
    longNames.Raw(OldHeader()).Short(std::string(200, 'n'), 200, 255).Short("", 200, 201).Zeros(14).Raw("!");
    std::string noSeparator = twoTypes.Str();
    noSeparator.pop_back();
    const Case cases[] = {
        {"types up to the end, no '!'", twoTypes.Str(), {"A", "B"}, 0},
        {"last type without separator", noSeparator, {"A", "B"}, 0},
        {"type record cut short", cutType.Str(), {"A"}, 0},
        {"rows up to the end", rowsToEnd.Str(), {"A"}, 2},
        {"lengths past their fields", longNames.Str(), {std::string(200, 'n')}, 0},
        {"75 bytes", OldHeader(), {}, 0},
        {"short file", "abc", {}, 0},
        {"empty file", "", {}, 0},
    };
    for (const Case& c : cases) {
        TTrubLib& lib = *TTrubLib::GetInstance();
        // In every case the older layout stops quietly at the end of the data. Files too short for
        // a header, the empty one included, give an empty catalog rather than an error.
        ASSERT_TRUE(lib.Open(WriteFile("old.lib", c.bytes))) << c.name;
        EXPECT_EQ(Names(lib), c.types) << c.name;
        if (!lib.Items().empty()) {
            EXPECT_EQ(lib.Items()[0]->Items().size(), c.rowsOfFirst) << c.name;
        }
    }
}

TEST_F(TrubLibTest, DamagedCurrentFilesRaiseWithoutReadingPastTheEnd) {
    TTrubLib& lib = Catalog({1, 2});
    lib.Items()[0]->Add()->SetGost("GOST");
    lib.Items()[1]->Add();
    const std::string image = TrubFileImage(lib);
    std::vector<std::string> damaged;
    // Every cut from 14 bytes up must raise. Shorter files have no byte 13, and those are taken as
    // the older layout, which accepts them, as "short file" shows.
    for (std::size_t size = 14; size < image.size(); ++size)
        damaged.push_back(image.substr(0, size));
    // A count of a million types with no data behind it.
    damaged.push_back(CurrentHeader() + Bytes().I32(1000000).Str());
    // A name whose count is -1.
    damaged.push_back(CurrentHeader() + Bytes().I32(1).I32(-1).Str());
    // A count of 5000 with only 4 bytes behind it.
    damaged.push_back(CurrentHeader() + Bytes().I32(1).I32(5000).Byte(3).Raw("abc").Str());
    // A row count of two billion with no rows behind it.
    damaged.push_back(CurrentHeader() +
                      Bytes().I32(1).Counted("T").Counted("").I32(0).F32(0).I32(2000000000).Str());
    for (const std::string& bytes : damaged) {
        const std::string file = WriteFile("bad.lib", bytes);
        lib.SetFileName("before");
        try {
            lib.Open(file);
            ADD_FAILURE() << "accepted " << bytes.size() << " bytes";
        } catch (const CatalogError& e) {
            // The message must begin with "Файл повреждён: " and the file name; text after that is
            // not checked.
            EXPECT_EQ(std::string(e.what()).rfind("Файл повреждён: " + file, 0), 0u) << e.what();
        }
        // A failed open leaves the recorded file name as it was.
        EXPECT_EQ(lib.FileName(), "before");
    }
}

TEST_F(TrubLibTest, CountedTextIsBoundByItsCount) {
    // The length byte says 9 but the count holds 4 bytes: the text ends with the count.
    Bytes b;
    // The count 4 covers the length byte and "abc". The reader ends the name there instead of
    // taking 9 bytes, so the supplier "P" that follows is still read in its place.
    b.Raw(CurrentHeader()).I32(1).I32(4).Byte(9).Raw("abc").Counted("P").I32(1).F32(0).I32(0);
    TTrubLib& lib = *TTrubLib::GetInstance();
    ASSERT_TRUE(lib.Open(WriteFile("t.lib", b.Str())));
    ASSERT_EQ(lib.Items().size(), 1u);
    EXPECT_EQ(lib.Items()[0]->name(), "abc");
    EXPECT_EQ(lib.Items()[0]->Post(), "P");
}

TEST_F(TrubLibTest, MissingFileIsReportedAndChangesNothing) {
    TTrubLib& lib = Catalog({0});
    lib.SetFileName("before");
    for (const std::string& name :
         {PathToAnsi(temp.Path() / "none.lib"), PathToAnsi(temp.Path()), std::string()}) {
        try {
            lib.Open(name);
            FAIL() << "expected CatalogError";
        } catch (const CatalogError& e) {
            EXPECT_EQ(std::string(e.what()), "Не удалось найти базу труб - " + name);
        }
    }
    EXPECT_EQ(lib.Items().size(), 1u);
    EXPECT_EQ(lib.FileName(), "before");
}

TEST_F(TrubLibTest, SaveReplacesTheWholeFileOrNothing) {
    TTrubLib& lib = Catalog({0});
    const std::string file = WriteFile("Trub.lib", std::string(5000, 'o'));
    ASSERT_TRUE(lib.Save(file));
    // The old 5000-byte file is replaced in full, with no trailing bytes left from it.
    EXPECT_EQ(platform::ReadWholeFile(file), TrubFileImage(lib));
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 1)
        << "no backup, no temporary";
    // Saving into a folder that does not exist throws FileError rather than returning false, and
    // the recorded name stays the earlier one.
    EXPECT_THROW(lib.Save(PathToAnsi(temp.Path() / "missing" / "Trub.lib")), platform::FileError);
    EXPECT_EQ(lib.FileName(), file);
}

// A catalog the folder holds in another case is the file read and written, and the name recorded
// is the one written, so that the catalog opens again by it.
TEST_F(TrubLibTest, AFileInAnotherCaseIsTheOneReadWrittenAndRecorded) {
    TTrubLib& lib = Catalog({4});
    const std::string held = WriteFile("TRUB.LIB", "previous");
    const std::string given = PathToAnsi(temp.Path() / "Trub.lib");
    ASSERT_TRUE(lib.Save(given));
    // The name recorded is the existing "TRUB.LIB", not the "Trub.lib" that was asked for.
    EXPECT_EQ(lib.FileName(), held);
    EXPECT_EQ(platform::ReadWholeFile(held), TrubFileImage(lib));
    // Still one file: no second file was created beside the existing one.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 1);
    TTrubLib::FreeInstance();

    TTrubLib& read = *TTrubLib::GetInstance();
    ASSERT_TRUE(read.Open(given));
    EXPECT_EQ(Names(read), std::vector<std::string>{"T4"});
}

#ifndef _WIN32
// A pipe catalog reached through a symbolic link, as a team shares one: the file it leads to is
// replaced and the link stays.
TEST_F(TrubLibTest, SaveWritesTheFileALinkLeadsTo) {
    TTrubLib& lib = Catalog({3});
    const std::string shared = WriteFile("shared.lib", "previous");
    const fs::path link = temp.Path() / "Trub.lib";
    fs::create_symlink("shared.lib", link);
    ASSERT_TRUE(lib.Save(PathToAnsi(link)));
    // The link still points to the same target afterwards, so it was not replaced by a plain file.
    EXPECT_EQ(fs::read_symlink(link), "shared.lib");
    EXPECT_EQ(platform::ReadWholeFile(shared), TrubFileImage(lib));
    // Two entries remain, the link and its target.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 2);
}
#endif

// File names are ANSI text (code page 1251 under the Russian settings of the Windows check); the
// messages name the file in UTF-8.
TEST_F(TrubLibTest, CyrillicFoldersOpenSaveAndNameTheirFiles) {
    // The folder name mixes Cyrillic letters, guillemets and Latin text.
    const fs::path folder = temp.Path() / u8"Справочники «Ravindo»";
    fs::create_directory(folder);
    const fs::path path = folder / u8"Трубы.lib";
    TTrubLib& lib = Catalog({7});
    ASSERT_TRUE(lib.Save(PathToAnsi(path)));
    EXPECT_EQ(platform::ReadWholeFile(path), TrubFileImage(lib));
    EXPECT_EQ(lib.FileName(), PathToAnsi(path));
    TTrubLib::FreeInstance();

    TTrubLib& read = *TTrubLib::GetInstance();
    ASSERT_TRUE(read.Open(PathToAnsi(path)));
    EXPECT_EQ(Names(read), std::vector<std::string>{"T7"});
    // The recorded name is the ANSI form that was passed to Open.
    EXPECT_EQ(read.FileName(), PathToAnsi(path));

    const std::pair<fs::path, std::string> failures[] = {
        {folder / u8"Нет.lib", "Не удалось найти базу труб - " + PathToUtf8(folder / u8"Нет.lib")},
        {path, "Файл повреждён: " + PathToUtf8(path) + " ("},
    };
    // The file now claims 5 types but holds none, so opening it must raise the damaged-file
    // message.
    platform::WriteFileSafely(path, CurrentHeader() + Bytes().I32(5).Str(), platform::Backup::None);
    for (const auto& [file, message] : failures) {
        try {
            read.Open(PathToAnsi(file));
            ADD_FAILURE() << "expected: " << message;
        } catch (const CatalogError& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, message.size()), message);
        }
    }
}

} // namespace
