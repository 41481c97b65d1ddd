// The old binary device catalog: header and record offsets, what the layout keeps, damaged files.
#include "tests/catalog/storage_test.h"

#include <cstring>
#include <functional>

namespace storagetest {
namespace {

using catalog::CatalogError;

// The header is the text of HeaderBytes plus eight zero bytes, and a later test checks it against
// HeaderBytes().size().
constexpr std::size_t kHeader = 110;
// Each record starts with a three-byte marker, and a type record then takes 520 bytes.
constexpr std::size_t kTypeEntry = 3 + 520;
// A row record is its marker plus 184 bytes.
constexpr std::size_t kRowEntry = 3 + 184;
// A section is one marker followed by a whole type record and a whole row record, 3 + 520 + 184 =
// 707 bytes.
constexpr std::size_t kSectionEntry = 3 + 520 + 184;

// The expected bytes of a number field are the sizeof(T) bytes of the value as it lies in memory.
template <class T> std::string Bytes(T aValue) {
    std::string bytes(sizeof aValue, '\0');
    std::memcpy(bytes.data(), &aValue, sizeof aValue); // the test machine is little-endian
    return bytes;
}

// A short text field is one length byte, then the text in code page 1251, then zeros up to
// aCapacity, 1 + aCapacity bytes in all. "Секция" at capacity 60 gives 1 + 6 + 54 = 61 bytes,
// which is why Postavka starts at type + 63 after NameP at type + 2.
std::string Short(std::string_view aUtf8, std::size_t aCapacity) {
    const std::string text = Cp(aUtf8);
    return char(text.size()) + text + std::string(aCapacity - text.size(), '\0');
}

// This is the exact header SaveOld writes before any record: fixed text in 1251 followed by eight
// zeros. An empty catalog's file is exactly this.
std::string HeaderBytes() {
    return Cp("Pribor.lib for Velta32(7.0)База нагревательных приборов Цех Velta2006 каталог для систем "
              "отопления 7.0") +
           std::string(8, '\0');
}

class OldLayoutTest : public StorageTest {
protected:
    // Writes aLib in the old layout to Pribor.lib and returns the file's bytes.
    std::string SaveOld(TPriborLib& aLib) {
        aLib.SaveOld(File("Pribor.lib"));
        return platform::ReadWholeFile(File("Pribor.lib"));
    }

    // Saves aLib in the old layout and opens the file into a new catalog, so the result holds only
    // what the layout keeps. Saving can also change aLib itself, as the sectional case below
    // shows.
    std::unique_ptr<TPriborLib> RoundTrip(TPriborLib& aLib) {
        aLib.SaveOld(File("Pribor.lib"));
        auto read = TPriborLib::NewInstance();
        read->Open(File("Pribor.lib"));
        return read;
    }
};

TEST_F(OldLayoutTest, WritesHeaderAndRecordsAtTheirOffsets) {
    const auto empty = TPriborLib::NewInstance();
    // A catalog without types writes the header and nothing else.
    EXPECT_EQ(SaveOld(*empty), HeaderBytes());
    EXPECT_EQ(HeaderBytes().size(), kHeader);
    EXPECT_TRUE(RoundTrip(*empty)->Items().empty());

    const auto lib = SampleCatalog();
    const std::string file = SaveOld(*lib);
    // The sample's plain type becomes one type record with two rows, and its sectional type
    // becomes one section: 110 + 523 + 2 × 187 + 707 = 1714 bytes.
    ASSERT_EQ(file.size(), kHeader + kTypeEntry + 2 * kRowEntry + kSectionEntry);
    // type, row and section each point just past a record's marker, and row is the first row.
    const std::size_t type = kHeader + 3, row = kHeader + kTypeEntry + 3;
    const std::size_t section = kHeader + kTypeEntry + 2 * kRowEntry + 3;
    const struct {
        std::size_t offset;
        std::string bytes;
    } fields[] = {
        {0, HeaderBytes()},
        {kHeader, "@@@"},
        {type + 0, Bytes<std::uint16_t>(5)},
        {type + 2, Short("Панель <22>", 60)},
        {type + 63, Short("Поставщик", 60)},
        {type + 124, "\x03\x04\x05\x19"}, // Grup, Otvod, Hod, Dy
        {type + 128, Bytes(1234.5) + Bytes(64.5) + Bytes(300.25) + Bytes(1.5) + Bytes(1.25) + Bytes(1.125)},
        {type + 176, Bytes(1.25) + Bytes(1.3) + Bytes(1.35) + Bytes(0.5) + Bytes(0.0625) + Bytes(0.25)},
        {type + 224, Bytes(2.0) + Bytes(3.0) + Bytes(4.0) + Bytes(0.5) + Bytes(1.5) + Bytes(2.5)},
        {type + 272, Bytes(7.0) + Bytes(8.0) + Bytes(9.0)},
        {type + 296, "\x02\x06\x07\x08"}, // MatTrub, IzgTerm, TipTerm1Tr, TipTerm2Tr
        {type + 300, Bytes<std::int32_t>(-20) + Bytes<std::int32_t>(3) + std::string(12, '\0')},
        {type + 320, Bytes(3.5) + Bytes(2.5) + Bytes(1.5) + std::string(8, '\0')},
        {type + 352, Short("Комментарий; 'кавычки'", 60)},
        {type + 413, Short("г. Москва", 100) + std::string(6, '\0')},
        {row - 3, "***"},
        {row + 0, Bytes<std::uint16_t>(5) + std::string(22, '\0')},
        {row + 24, Bytes(0.5) + Bytes(400.0) + Bytes(500.0) + Bytes(100.0) + Bytes(12.5) + Bytes(0.75)},
        {row + 72, std::string(48, '\0')},
        {row + 120, Short("ПК 22-500", 60) + std::string(3, '\0')},
        {row + kRowEntry - 3, "***"},
        {section - 3, "###"},
        {section, Bytes<std::uint16_t>(1) + Short("Секция", 60)},
        {section + 520, Bytes<std::uint16_t>(1)},
        {section + 520 + 24, Bytes(0.15)},
        {section + 520 + 120, Short("Секция 500", 60)},
    };
    // Each expected field is compared on its own, so a failure names its offset.
    for (const auto& field : fields)
        EXPECT_EQ(file.substr(field.offset, field.bytes.size()), field.bytes) << "offset " << field.offset;
}

TEST_F(OldLayoutTest, RoundTripKeepsWhatTheLayoutHolds) {
    const auto saved = SampleCatalog();
    const auto read = RoundTrip(*saved);
    ASSERT_EQ(read->Items().size(), 2u);
    // name, Visible and the dates are not in the layout and come back as for a new type. Every
    // other type field must survive the round trip.
    const std::set<std::string_view> notKept = {"name", "Visible", "DateCreate", "DateEditing"};
    EXPECT_EQ(Differences(*read->Items()[0], *saved->Items()[0], notKept), "");
    // A sectional type's only row is named like the type.
    EXPECT_EQ(Differences(*read->Items()[1], *saved->Items()[1], notKept, {"Name"}), "");
    EXPECT_EQ(read->Items()[1]->Items()[0]->Name(), Cp("Секция"));
    // messages collects what the reader reports, and a clean round trip reports nothing.
    EXPECT_TRUE(messages->empty());
}

TEST_F(OldLayoutTest, EdgeCasesOfTheLayout) {
    const double today = platform::Today();
    const struct {
        const char* what;
        std::function<void(TPriborLib&)> fill;
        std::function<void(const TPriborLib& saved, const TPriborLib& read)> check;
    } cases[] = {
        {"a plain type without rows is not written",
         [](TPriborLib& lib) {
             // The first type has no rows, so it is dropped. The second, with one row of Tip 3,
             // comes back as the only type.
             lib.Add()->SetNameP("empty");
             AddRow(*lib.Add(), "r", 1, 3);
         },
         [](const TPriborLib&, const TPriborLib& read) {
             ASSERT_EQ(read.Items().size(), 1u);
             EXPECT_EQ(read.Items()[0]->Tip(), 3);
         }},
        {"a sectional type without rows is not written and gets Tip 1",
         [](TPriborLib& lib) {
             TPriborClass& pribor = *lib.Add();
             pribor.SetSekcPribor(true);
             pribor.SetTip(9);
         },
         [](const TPriborLib& saved, const TPriborLib& read) {
             EXPECT_TRUE(read.Items().empty());
             // saved is checked after the save: writing sets a sectional type without rows to Tip
             // 1 in the catalog being saved, although nothing is written for it.
             EXPECT_EQ(saved.Items()[0]->Tip(), 1);
         }},
        {"a type is written with its first row's Tip and takes the rows of that Tip",
         [](TPriborLib& lib) {
             TPriborClass& pribor = *lib.Add();
             // The type's own Tip 7 gives way to its first row's Tip 5. On reading, a type takes
             // only the rows whose Tip matches, so "a" and "c" return and "b" of Tip 7 is dropped.
             pribor.SetTip(7);
             AddRow(pribor, "a", 1, 5);
             AddRow(pribor, "b", 1, 7);
             AddRow(pribor, "c", 1, 5);
         },
         [](const TPriborLib&, const TPriborLib& read) {
             ASSERT_EQ(read.Items().size(), 1u);
             EXPECT_EQ(read.Items()[0]->Tip(), 5);
             ASSERT_EQ(read.Items()[0]->Items().size(), 2u);
             EXPECT_EQ(read.Items()[0]->Items()[1]->Name(), "c");
         }},
        {"rows of a shared Tip all join the first type",
         [](TPriborLib& lib) {
             // Three rows of Tip 3 are spread over two types. On reading, all of them join the
             // first type of that Tip and the second type is left empty.
             AddRow(*lib.Add(), "a", 1, 3);
             AddRow(*lib.Items()[0], "b", 1, 3);
             AddRow(*lib.Add(), "c", 1, 3);
         },
         [](const TPriborLib&, const TPriborLib& read) {
             ASSERT_EQ(read.Items().size(), 2u);
             EXPECT_EQ(read.Items()[0]->Items().size(), 3u);
             EXPECT_TRUE(read.Items()[1]->Items().empty());
         }},
        {"a sectional type keeps one row named like the type, after the plain types",
         [](TPriborLib& lib) {
             // The sectional type is added first yet comes back second, after the plain type. Its
             // three rows collapse into the section's single row, which is named after NameP
             // "Sec".
             TPriborClass& sectional = *lib.Add();
             sectional.SetNameP("Sec");
             sectional.SetSekcPribor(true);
             for (const char* name : {"a", "b", "c"})
                 AddRow(sectional, name, 0.2, 1);
             AddRow(*lib.Add(), "plain", 1, 2);
         },
         [](const TPriborLib&, const TPriborLib& read) {
             ASSERT_EQ(read.Items().size(), 2u);
             EXPECT_EQ(read.Items()[0]->Tip(), 2);
             const TPriborClass& sectional = *read.Items()[1];
             EXPECT_TRUE(sectional.SekcPribor());
             ASSERT_EQ(sectional.Items().size(), 1u);
             EXPECT_EQ(sectional.Items()[0]->Name(), "Sec");
         }},
        {"outputs above 50 are taken as watts",
         [](TPriborLib& lib) {
             TPriborClass& pribor = *lib.Add();
             // The third argument of AddRow is the output: 60 is above 50 and returns as 0.06,
             // while 50 stays 50.
             AddRow(pribor, "a", 60, 2);
             AddRow(pribor, "b", 50, 2);
         },
         [](const TPriborLib&, const TPriborLib& read) {
             EXPECT_DOUBLE_EQ(read.Items()[0]->Items()[0]->Kwt(), 0.06);
             EXPECT_EQ(read.Items()[0]->Items()[1]->Kwt(), 50);
         }},
        {"Prohodnoi from a final Pe, Enabled always true",
         [](TPriborLib& lib) {
             TPriborClass& pribor = *lib.Add();
             // The first row is disabled and the third is marked Prohodnoi, yet neither setting is
             // kept. Prohodnoi comes only from a name ending in п or П, every row reads back
             // enabled, and an empty name gives false.
             AddRow(pribor, "Р-500п", 1, 2).SetEnabled(false);
             AddRow(pribor, "Р-500П", 1, 2);
             AddRow(pribor, "Р-500", 1, 2).SetProhodnoi(true);
             AddRow(pribor, "", 1, 2);
         },
         [](const TPriborLib&, const TPriborLib& read) {
             const auto& rows = read.Items()[0]->Items();
             ASSERT_EQ(rows.size(), 4u);
             EXPECT_TRUE(rows[0]->Prohodnoi());
             EXPECT_TRUE(rows[0]->Enabled());
             EXPECT_TRUE(rows[1]->Prohodnoi());
             EXPECT_FALSE(rows[2]->Prohodnoi());
             EXPECT_FALSE(rows[3]->Prohodnoi());
         }},
        {"texts cut to their fields, Dy to its low byte",
         [](TPriborLib& lib) {
             TPriborClass& pribor = *lib.Add();
             // Texts longer than their fields are cut: NameP from 70 to 60, Adress from 120 to
             // 100, the row name from 61 to 60. Dy keeps one byte, so 300 becomes 300 − 256 = 44.
             pribor.SetNameP(std::string(70, 'n'));
             pribor.SetAdress(std::string(120, 'a'));
             pribor.SetDy(300);
             AddRow(pribor, std::string(61, 'r'), 1, 2);
         },
         [](const TPriborLib&, const TPriborLib& read) {
             EXPECT_EQ(read.Items()[0]->NameP(), std::string(60, 'n'));
             EXPECT_EQ(read.Items()[0]->Adress(), std::string(100, 'a'));
             EXPECT_EQ(read.Items()[0]->Dy(), 44);
             EXPECT_EQ(read.Items()[0]->Items()[0]->Name(), std::string(60, 'r'));
         }},
        {"what the layout lacks comes as for a new type",
         [](TPriborLib& lib) {
             TPriborClass& pribor = *lib.Add();
             // The name, Visible false and the dates 40000 are not in the layout, so they come
             // back as a new type's: Новый тип, true and today.
             pribor.Setname("second");
             pribor.SetVisible(false);
             pribor.DateCreate = pribor.DateEditing = 40000;
             AddRow(pribor, "r", 1, 2);
         },
         [today](const TPriborLib&, const TPriborLib& read) {
             const TPriborClass& pribor = *read.Items()[0];
             EXPECT_EQ(pribor.name(), Cp("Новый тип"));
             EXPECT_TRUE(pribor.Visible());
             EXPECT_EQ(pribor.DateCreate, today);
             EXPECT_EQ(pribor.DateEditing, today);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case fills a new catalog and clears messages before the round trip, so reports from
        // earlier cases do not carry over.
        const auto saved = TPriborLib::NewInstance();
        c.fill(*saved);
        messages->clear();
        const auto read = RoundTrip(*saved);
        // Every case but one reads a type with rows.
        ASSERT_TRUE(read->Items().empty() || !read->Items()[0]->Items().empty());
        c.check(*saved, *read);
    }
}

TEST_F(OldLayoutTest, RowsOfAnUnknownTipAreReportedAndSkipped) {
    const auto lib = TPriborLib::NewInstance();
    TPriborClass& pribor = *lib->Add();
    AddRow(pribor, "a", 1, 5);
    AddRow(pribor, "b", 1, 7);
    // The type is written with its first row's Tip 5. Row "b" has Tip 7, which no type carries, so
    // it is skipped with the message shown.
    const auto read = RoundTrip(*lib);
    ASSERT_EQ(read->Items()[0]->Items().size(), 1u);
    EXPECT_EQ(*messages, std::vector<std::string>{"Ошибка: TPriborClass недоступен тип 7"});

    // A row before any type is skipped without a message.
    const std::string file = SaveOld(*lib);
    // One type record and its first row are cut out of the saved file to be put back in reverse
    // order.
    const std::string typeEntry = file.substr(kHeader, kTypeEntry);
    const std::string rowEntry = file.substr(kHeader + kTypeEntry, kRowEntry);
    messages->clear();
    // Loading into read replaces what the round trip gave with the header, then a row with no type
    // before it, then the type.
    LoadBytes(*read, file.substr(0, kHeader) + rowEntry + typeEntry);
    ASSERT_EQ(read->Items().size(), 1u);
    EXPECT_TRUE(read->Items()[0]->Items().empty());
    EXPECT_TRUE(messages->empty());
}

TEST_F(OldLayoutTest, DamagedFilesLeaveTheCatalogAsItWas) {
    const auto saved = SampleCatalog();
    const std::string file = SaveOld(*saved);
    // A file cut between entries is a shorter catalog; any other cut is damaged.
    const std::set<std::size_t> entryEnds = {kHeader, kHeader + kTypeEntry, kHeader + kTypeEntry + kRowEntry,
                                             kHeader + kTypeEntry + 2 * kRowEntry};
    // Every prefix of the file is tried. The cut at 0 is not an entry end, so it must fail.
    for (std::size_t cut = 0; cut < file.size(); ++cut) {
        const auto lib = SampleCatalog();
        // No saved file holds this NameP, so it shows whether a failed read touched the catalog.
        lib->Items()[0]->SetNameP("before");
        const std::string_view bytes = std::string_view(file).substr(0, cut);
        if (entryEnds.count(cut)) {
            EXPECT_NO_THROW(LoadBytes(*lib, bytes)) << "cut at " << cut;
            continue;
        }
        // Any cut that is not at an entry end must throw CatalogError and leave the first type's
        // NameP as it was set above.
        EXPECT_THROW(LoadBytes(*lib, bytes), CatalogError) << "cut at " << cut;
        EXPECT_EQ(lib->Items()[0]->NameP(), "before") << "cut at " << cut;
    }

    std::string unknown = file;
    // The first row's marker is overwritten with one the reader does not know.
    unknown.replace(kHeader + kTypeEntry, 3, "$$$");
    const auto lib = SampleCatalog();
    try {
        LoadBytes(*lib, unknown);
        ADD_FAILURE() << "no error";
    } catch (const CatalogError& error) {
        // The error must name the file and contain разделитель, and the catalog keeps its two
        // sample types.
        EXPECT_NE(std::string(error.what()).find("test.lib"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("разделитель"), std::string::npos) << error.what();
    }
    EXPECT_EQ(lib->Items().size(), 2u);
}

TEST_F(OldLayoutTest, ALengthBeyondItsFieldIsCutAtTheField) {
    const auto saved = SampleCatalog();
    std::string file = SaveOld(*saved);
    // A length byte of 0xFF exceeds the capacity of both fields, so the reader must take the whole
    // field and no more.
    file[kHeader + 3 + 2] = '\xFF';   // NameP of capacity 60
    file[kHeader + 3 + 413] = '\xFF'; // Adress of capacity 100, the last text of the record
    const auto read = TPriborLib::NewInstance();
    LoadBytes(*read, file);
    // NameP reads as the 60 bytes after its length byte, and Adress as the 100 bytes after its
    // own.
    EXPECT_EQ(read->Items()[0]->NameP(), file.substr(kHeader + 3 + 3, 60));
    EXPECT_EQ(read->Items()[0]->Adress(), file.substr(kHeader + 3 + 414, 100));
    // Both rows still load, so the oversized lengths did not move the reader past the end of the
    // type record.
    EXPECT_EQ(read->Items()[0]->Items().size(), 2u);
}

} // namespace
} // namespace storagetest
