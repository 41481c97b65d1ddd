// The 2009 binary device catalog: fields, edge cases, damaged files.
#include "tests/catalog/storage_test.h"

#include <functional>

namespace storagetest {
namespace {

using catalog::CatalogError;

// Fields of the first type that are not set here are expected at fixed values that come from the
// helpers' defaults. The second type and the second row are left all default, so the counts of two
// show that a default record still makes a type or a row.
TEST_F(StorageTest, Reads2009Fields) {
    Type2009 type;
    type.name = Cp("Второе");
    type.NameP = Cp("Панель");
    type.rows = {Row2009{Cp("Р1"), 60, 12.5, 0.5, 0.75, 400, 500, 1}, Row2009{}};
    const auto lib = TPriborLib::NewInstance();
    // The catalog's own fields are set before loading, so the test can show that reading a 2009
    // file replaces only the types.
    lib->SetTimeChange(5);
    lib->SetKomentary("k");
    lib->SetAuthor("a");
    LoadBytes(*lib, File2009({type, Type2009{}}));
    ASSERT_EQ(lib->Items().size(), 2u);
    const TPriborClass& p = *lib->Items()[0];
    EXPECT_EQ(p.name(), Cp("Второе"));
    EXPECT_EQ(p.NameP(), Cp("Панель"));
    EXPECT_EQ(p.Postavka(), "S");
    EXPECT_EQ(p.Adress(), "A");
    EXPECT_EQ(p.Koment(), "K");
    EXPECT_EQ(p.Tip(), 2);
    EXPECT_EQ(p.Grup(), 1);
    EXPECT_EQ(p.Otvod(), 2);
    EXPECT_EQ(p.Hod(), 3);
    EXPECT_EQ(p.DyPatrubka(), 15);
    EXPECT_EQ(p.A(), 1000);
    EXPECT_EQ(p.DTm(), 70);
    EXPECT_EQ(p.G(), 360);
    EXPECT_EQ(p.beta1(), 1.02);
    EXPECT_EQ(p.beta2(), 1.03);
    EXPECT_EQ(p.beta3(), 1.07);
    EXPECT_EQ(p.MatTrub(), 1);
    EXPECT_EQ(p.IzgTerm(), 2);
    EXPECT_EQ(p.TipTerm1Tr(), 3);
    EXPECT_EQ(p.TipTerm2Tr(), 4);
    EXPECT_EQ(p.ColJarus(), 2);
    EXPECT_EQ(p.KMSsek14(), 2.9);
    EXPECT_EQ(p.KMSsek13_19(), 1.7);
    EXPECT_EQ(p.KMSsek20(), 1.3);
    // napr holds the five triples of direction values in file order. The loop walks it three at a
    // time: N takes napr[0..2], m takes napr[3..5], and so on up to ag at napr[12..14].
    const double* napr = type.napr;
    // Each entry is a pointer to a TPriborClass accessor that returns a struct with Vniz, Vverx
    // and NizNiz, so calling it through p.*triple checks all five in the same way.
    for (auto triple :
         {&TPriborClass::N, &TPriborClass::m, &TPriborClass::c, &TPriborClass::p, &TPriborClass::ag}) {
        EXPECT_EQ((p.*triple)().Vniz, napr[0]);
        EXPECT_EQ((p.*triple)().Vverx, napr[1]);
        EXPECT_EQ((p.*triple)().NizNiz, napr[2]);
        napr += 3;
    }
    EXPECT_EQ(p.Dy(), 20);
    EXPECT_TRUE(p.Visible());
    // Both rows count, including the default Row2009{} one.
    ASSERT_EQ(p.Items().size(), 2u);
    const TPriborStr& row = *p.Items()[0];
    EXPECT_EQ(row.Name(), Cp("Р1"));
    EXPECT_EQ(row.Glub(), 60);
    EXPECT_EQ(row.Mas(), 12.5);
    EXPECT_EQ(row.Kwt(), 0.5);
    EXPECT_EQ(row.Litr(), 0.75);
    EXPECT_EQ(row.Dlina(), 400);
    EXPECT_EQ(row.Visota(), 500);
    EXPECT_TRUE(row.Prohodnoi());
    EXPECT_EQ(lib->TimeChange(), 5) << "the catalog's own fields are not touched";
    EXPECT_EQ(lib->Komentary(), "k");
    EXPECT_EQ(lib->Author(), "a");
}

TEST_F(StorageTest, EdgeCasesOf2009Layout) {
    const double today = platform::Today();
    // one builds a file of a single default type after aChange edits it, so each case differs from
    // the default only in the fields it names.
    const auto one = [](std::function<void(Type2009&)> aChange) {
        Type2009 type;
        aChange(type);
        return File2009({type});
    };
    // With no rows, the file ends with the type's row count. Its last four bytes are that count,
    // which the last case overwrites.
    std::string noRows = one([](Type2009& t) { t.rows.clear(); });
    // Offset 50 of a 2009 file holds the four-byte type count. All FF bytes there make it
    // negative, and that must read as no types rather than as an error.
    const struct {
        const char* what;
        std::string file;
        std::function<void(const TPriborLib&)> check;
    } cases[] = {
        {"no types", File2009({}), [](const TPriborLib& lib) { EXPECT_TRUE(lib.Items().empty()); }},
        {"a negative count is none", File2009({}).replace(50, 4, "\xFF\xFF\xFF\xFF"),
         [](const TPriborLib& lib) { EXPECT_TRUE(lib.Items().empty()); }},
        {"Tip 1 is not sectional", one([](Type2009& t) { t.Tip = 1; }),
         [](const TPriborLib& lib) {
             // Tip 1 is read as it is, yet SekcPribor stays false, so the 2009 reader does not set
             // the sectional flag from Tip.
             EXPECT_EQ(lib.Items()[0]->Tip(), 1);
             EXPECT_FALSE(lib.Items()[0]->SekcPribor());
         }},
        {"flags are true only as 1", one([](Type2009& t) {
             // A flag byte of 2 must read false: only the value 1 counts as true, not any nonzero
             // value.
             t.Visible = 2;
             t.rows[0].Prohodnoi = 2;
         }),
         [](const TPriborLib& lib) {
             EXPECT_FALSE(lib.Items()[0]->Visible());
             EXPECT_FALSE(lib.Items()[0]->Items()[0]->Prohodnoi());
         }},
        {"outputs above 50 are watts", one([](Type2009& t) {
             t.rows = {Row2009{}, Row2009{}};
             t.rows[0].Kwt = 75;
             t.rows[1].Kwt = 50;
         }),
         [](const TPriborLib& lib) {
             // A row output above 50 is taken as watts and divided by 1000, so 75 becomes 0.075
             // while exactly 50 stays 50.
             EXPECT_DOUBLE_EQ(lib.Items()[0]->Items()[0]->Kwt(), 0.075);
             EXPECT_EQ(lib.Items()[0]->Items()[1]->Kwt(), 50);
         }},
        {"byte fields keep the low 8 bits", one([](Type2009& t) { t.Grup = 300; }),
         [](const TPriborLib& lib) { EXPECT_EQ(lib.Items()[0]->Grup(), 44); }},
        {"rows have Tip 0 and are enabled; types dated today", one([](Type2009& t) { t.Tip = 9; }),
         [today](const TPriborLib& lib) {
             // Rows carry no Tip in this layout, so even under the type's Tip 9 each row reads Tip
             // 0 and is enabled. The type's dates are the day of reading, which is taken once
             // before the loop.
             EXPECT_EQ(lib.Items()[0]->Items()[0]->Tip(), 0);
             EXPECT_TRUE(lib.Items()[0]->Items()[0]->Enabled());
             EXPECT_EQ(lib.Items()[0]->DateCreate, today);
             EXPECT_EQ(lib.Items()[0]->DateEditing, today);
         }},
        {"empty texts", one([](Type2009& t) {
             // Empty counted texts must read as empty strings, both on the type and on a row.
             t.Koment = "";
             t.rows[0].Name = "";
         }),
         [](const TPriborLib& lib) {
             EXPECT_EQ(lib.Items()[0]->Koment(), "");
             EXPECT_EQ(lib.Items()[0]->Items()[0]->Name(), "");
         }},
        {"a negative row count is none", noRows.replace(noRows.size() - 4, 4, "\xFF\xFF\xFF\xFF"),
         [](const TPriborLib& lib) { EXPECT_TRUE(lib.Items()[0]->Items().empty()); }},
    };
    // Each case loads into a fresh SampleCatalog, so an empty result shows that the read replaced
    // the sample's types rather than adding to them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lib = SampleCatalog();
        LoadBytes(*lib, c.file);
        c.check(*lib);
    }
}

// In the old layout the type number sits just past the 110-byte header and the three-byte marker,
// as a two-byte value at offsets 113 and 114. A type read from a 2009 file must be written there
// as zero.
TEST_F(StorageTest, CatalogFrom2009SavedOldHasTypeNumberZero) {
    const auto lib = TPriborLib::NewInstance();
    LoadBytes(*lib, File2009({Type2009{}}));
    lib->SaveOld(File("Pribor.lib"));
    const std::string file = platform::ReadWholeFile(File("Pribor.lib"));
    ASSERT_GT(file.size(), 115u);
    EXPECT_EQ(file.substr(113, 2), std::string(2, '\0'));
}

TEST_F(StorageTest, CountedTextsStayWithinTheirBytes) {
    // A count N = 10 with a length of 2 takes two bytes and skips all ten; a length of 200 in a
    // count N = 2 takes the one byte there is.
    Type2009 type;
    type.rows.clear();
    std::string file = File2009({type});
    const std::size_t name = 54; // the counted text of the type's name: N = 2, L = 1, "n"
    ASSERT_EQ(file.substr(name, 6), std::string("\x02\0\0\0\x01n", 6));
    // Fourteen bytes go in where six were: a count of 10, a length byte of 2, then the first nine
    // bytes of "nm-padding". Reading must take two characters yet step over all ten counted bytes
    // to reach NameP.
    file.replace(name, 6, std::string("\x0A\0\0\0\x02nm-padding", 14));
    const auto lib = TPriborLib::NewInstance();
    LoadBytes(*lib, file);
    EXPECT_EQ(lib->Items()[0]->name(), "nm");
    EXPECT_EQ(lib->Items()[0]->NameP(), "P");

    // The fourteen bytes are put back as a count of 2 with a length of 200. Only the one byte "n"
    // lies inside the count, so the length is capped there and NameP still follows in place.
    file.replace(name, 14, std::string("\x02\0\0\0\xC8n", 6));
    LoadBytes(*lib, file);
    EXPECT_EQ(lib->Items()[0]->name(), "n");
    EXPECT_EQ(lib->Items()[0]->NameP(), "P");
}

TEST_F(StorageTest, Damaged2009FilesLeaveTheCatalogAsItWas) {
    // There are two types, the second with two rows, so the cuts below fall inside the header, the
    // type records and the rows alike.
    Type2009 two;
    two.rows = {Row2009{}, Row2009{}};
    const std::string file = File2009({Type2009{}, two});
    std::string negativeText = file;
    // Offset 54 is the count of the first type's name. A negative count there must be an error,
    // unlike a negative type count or row count.
    negativeText.replace(54, 4, "\xFF\xFF\xFF\xFF");
    std::string hugeCount = file;
    // A type count far beyond what the file holds must fail rather than read past the end.
    hugeCount.replace(50, 4, "\xFF\xFF\xFF\x7F");
    std::vector<std::string> damaged = {negativeText, hugeCount};
    // Every prefix shorter than the whole file counts as damaged, the empty one included.
    for (std::size_t cut = 0; cut < file.size(); ++cut)
        damaged.push_back(file.substr(0, cut));
    for (const std::string& bytes : damaged) {
        const auto lib = SampleCatalog();
        try {
            LoadBytes(*lib, bytes);
            ADD_FAILURE() << "no error for " << bytes.size() << " bytes";
        } catch (const CatalogError& error) {
            // The error text must contain test.lib, the file name the read is made under.
            EXPECT_NE(std::string(error.what()).find("test.lib"), std::string::npos) << error.what();
        }
        // Apart from its dates, the sample's first type must compare equal to a fresh sample's, so
        // a failed read leaves it as it was.
        EXPECT_EQ(Differences(*lib->Items()[0], *SampleCatalog()->Items()[0], {"DateCreate", "DateEditing"}),
                  "");
    }
}

} // namespace
} // namespace storagetest
