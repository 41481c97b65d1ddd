// The compressed XML device catalog: exact text written, round trips, reading rules, damaged files.
#include "platform/username.h"
#include "tests/catalog/storage_test.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <tuple>
#include <utility>

#include <zlib.h>

namespace storagetest {
namespace {

using catalog::CatalogError;
using catalog::TStorage;

// Inflates a whole zlib stream with TStorage's reader, with no size limit passed.
std::string Inflate(std::string_view aBytes) {
    std::string xml;
    TStorage<TPriborLib>::DecompressStream(aBytes, xml);
    return xml;
}

// Compresses at the fastest level, the same one the header of Save's files shows.
std::string Deflate(std::string_view aText) {
    std::string bytes;
    TStorage<TPriborLib>::ComressStream(aText, bytes, catalog::TCompressionLevel::clFastest);
    return bytes;
}

// Today's date as dd.MM.yyyy with zero padding; the first of February 2024 gives 01.02.2024.
std::string TodayText() {
    int year = 0, month = 0, day = 0;
    platform::DecodeDate(platform::Today(), year, month, day);
    char text[16];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", day, month, year);
    return text;
}

// The opening of the PriborLib element as the expected documents have it, left without its closing
// bracket so callers end it with "/>" or ">". author appears only when the current user name can
// be had.
std::string PriborLibStart(std::string_view aKomentar) {
    std::string author;
    std::string start =
        R"(<?xml version="1.0"?><RAVINDO><PriborLib df="dd/MM/yyyy" filedate=")" + TodayText() + '"';
    if (platform::GetCurrentUserName(author)) start += R"( author=")" + author + '"';
    return start + R"( Komentar=")" + std::string(aKomentar) + '"';
}

// The values that the number forms round, on one type with a plain and a sectional row.
std::unique_ptr<TPriborLib> RoundingCatalog() {
    auto lib = TPriborLib::NewInstance();
    lib->SetKomentary(Cp("Ком"));
    TPriborClass& pribor = *lib->Add();
    pribor.SetTip(2);
    pribor.m().Vverx = 0;
    pribor.DateCreate = 45000;
    pribor.DateEditing = 45000.5;
    TPriborStr& plain = *pribor.Add(false);
    // Per the expected document, Glub 59.5 is written as 60, Mas 12.25 as 12,3, Kwt 0.1504 as
    // 0,15, Litr 1.5e-7 as 1,5E-7 and Visota 500.4 as 500.
    plain.SetGlub(59.5);
    plain.SetMas(12.25);
    plain.SetKwt(0.1504);
    plain.SetLitr(1.5e-7);
    // The name holds each character the writer must escape, plus ">", which it leaves as it is.
    plain.SetName("R1 & <\"x\">");
    plain.SetDlina(400);
    plain.SetVisota(500.4);
    plain.SetTip(2);
    plain.SetProhodnoi(true);
    plain.SetEnabled(false);
    // A second row of Tip 1 with Kwt 0.15. Rows of Tip 1 are written in watts, so it appears as
    // 150.
    pribor.Add(false)->SetKwt(0.15);
    pribor.Items().back()->SetTip(1);
    return lib;
}

TEST_F(StorageTest, WritesTheDocumentByteForByte) {
    // The full type element the rounding catalog must produce: unset fields at a new type's
    // values, decimals with commas, and the fraction of DateEditing kept as 45000,5.
    const std::string type =
        R"(<Item Name="Новый тип" Tip="2" NameP="Новый тип" Postavka="Новый поставщик" Grup="0" Otvod="1" )"
        R"(Hod="2" DyPatrubka="15" A="1000" DTm="70" G="360" beta1="1,02" beta2="1,02" beta3="1,07" MatTrub="0" )"
        R"(IzgTerm="0" TipTerm1Tr="0" TipTerm2Tr="0" Koment="" ColJarus="1" KMSsek14="2,9" KMSsek13_19="1,7" )"
        R"(KMSsek20="1,3" Adress="" nVniz="1,32" nVverx="1,32" nNizNiz="1,32" mVniz="0" mVverx="0" mNizNiz="0" )"
        R"(cVniz="1" cVverx="1" cNizNiz="1" pVniz="1" pVverx="1" pNizNiz="1" agVniz="1" agVverx="1" )"
        R"(agNizNiz="1" Dy="20" Visible="true" SekcPribor="false" DateCreate="45000" DateEditing="45000,5">)"
        R"(<Item Glub="60" Mas="12,3" Kwt="0,15" Litr="1,5E-7" Name="R1 &amp; &lt;&quot;x&quot;>" Dlina="400" )"
        R"(Visota="500" Tip="2" Prohodnoi="true" Enabled="false"/>)"
        R"(<Item Glub="0" Mas="0" Kwt="150" Litr="0" Name="" Dlina="0" Visota="0" Tip="1" Prohodnoi="false" )"
        R"(Enabled="true"/></Item>)";
    const struct {
        std::function<std::unique_ptr<TPriborLib>()> make;
        std::string expected;
    } cases[] = {
        {[] { return TPriborLib::NewInstance(); }, PriborLibStart("") + "/></RAVINDO>"},
        {RoundingCatalog, PriborLibStart("Ком") + ">" + type + "</PriborLib></RAVINDO>"},
        // Control characters escaped by number, the apostrophe as it is, nothing after a NUL byte.
        {[] {
             auto lib = RoundingCatalog();
             // With the rows replaced by an empty list, the type element self-closes.
             // type.find('>') is the end of its opening tag, since no '>' comes earlier in the
             // text.
             lib->Items()[0]->SetItems(std::make_unique<catalog::TPriborStrList>());
             // The explicit length of 9 keeps the NUL and "lost" inside the value, so the test can
             // see the writer drop everything from the NUL on.
             lib->SetKomentary(std::string("'\t\x1f\0lost", 9));
             return lib;
         },
         PriborLibStart("'&#09;&#31;") + ">" + type.substr(0, type.find('>')) + "/></PriborLib></RAVINDO>"},
    };
    for (const auto& c : cases) {
        const auto lib = c.make();
        // The compressed file is read back raw, so its zlib header can be checked before it is
        // inflated.
        lib->Save(File("Pribor.libx"));
        const std::string bytes = platform::ReadWholeFile(File("Pribor.libx"));
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes.substr(0, 2), "\x78\x01") << "zlib header of window bits 15, level 1";
        // The inflated text must match byte for byte, declaration and attribute order included.
        EXPECT_EQ(Inflate(bytes), c.expected);
        EXPECT_EQ(platform::DecimalSeparator(), ',') << "writing leaves the separator alone";
    }
}

TEST_F(StorageTest, XmlRoundTripKeepsEveryField) {
    const auto saved = SampleCatalog();
    // The first sample type gets values unlike the defaults so that every field has something to
    // carry: Visible false, an old DateCreate, one row passing, another disabled, and a comment
    // with a line break, a tab and guillemets.
    TPriborClass& plain = *saved->Items()[0];
    plain.SetVisible(false);
    plain.DateCreate = 40000;
    plain.Items()[0]->SetProhodnoi(true);
    plain.Items()[1]->SetEnabled(false);
    plain.SetKoment(Cp("две\nстроки\t«кавычки»"));
    // The catalog is saved once under each regional separator, and both files must read back the
    // same.
    for (char separator : {',', '.'}) {
        SCOPED_TRACE(separator);
        platform::SetDecimalSeparator(separator);
        saved->Save(File("Pribor.libx"));
        const auto read = TPriborLib::NewInstance();
        ASSERT_TRUE(read->Open(File("Pribor.libx")));
        // Whichever separator was set before, reading leaves it at ','.
        EXPECT_EQ(platform::DecimalSeparator(), ',');
        EXPECT_EQ(read->Komentary(), saved->Komentary());
        // TimeChange comes from filedate, which is written as today.
        EXPECT_EQ(read->TimeChange(), platform::Today());
        if (std::string author; platform::GetCurrentUserName(author)) {
            EXPECT_EQ(read->Author(), author);
        }
        ASSERT_EQ(read->Items().size(), saved->Items().size());
        for (std::size_t i = 0; i < saved->Items().size(); ++i)
            EXPECT_EQ(Differences(*read->Items()[i], *saved->Items()[i]), "") << "type " << i;
        EXPECT_EQ(read->PriborPostavList().size(), 2u) << "Open runs Update";
    }
}

// Values a damaged binary file may hold must not make the saved XML unreadable.
TEST_F(StorageTest, NonFiniteNumbersComeBack) {
    const auto saved = TPriborLib::NewInstance();
    TPriborClass& pribor = *saved->Add();
    // The values are NaN, the most negative finite double, the smallest denormal, and both
    // infinities.
    pribor.SetA(std::nan(""));
    pribor.SetG(-std::numeric_limits<double>::max());
    pribor.Setbeta1(std::numeric_limits<double>::denorm_min());
    pribor.N().Vniz = -HUGE_VAL;
    AddRow(pribor, "r", HUGE_VAL, 1);
    saved->Save(File("Pribor.libx"));
    const auto read = TPriborLib::NewInstance();
    read->Open(File("Pribor.libx"));
    // NaN is checked with isnan because it compares unequal to itself. Every other value must come
    // back exactly.
    EXPECT_TRUE(std::isnan(read->Items()[0]->A()));
    EXPECT_EQ(read->Items()[0]->G(), -std::numeric_limits<double>::max());
    EXPECT_EQ(read->Items()[0]->beta1(), std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(read->Items()[0]->N().Vniz, -HUGE_VAL);
    // The row has Tip 1, so its output is written in watts, and infinity survives the scaling both
    // ways.
    EXPECT_EQ(read->Items()[0]->Items()[0]->Kwt(), HUGE_VAL);
}

// A document of one type element with every required attribute; extra is put into the type
// element, rows inside it.
std::string Document(const std::string& aExtra, const std::string& aRows = "",
                     const std::string& aPriborLib = R"(df="dd/MM/yyyy" filedate="01.02.2024" Komentar="")",
                     const std::string& aRoot = "RAVINDO", const std::string& aItem = "Item") {
    // The type has Tip 7 and no SekcPribor or dates, so those optional attributes come only from
    // aExtra. A is written with a comma, so a case needs to replace only one other attribute to
    // test a point.
    return R"(<?xml version="1.0"?><)" + aRoot + "><PriborLib " + aPriborLib + "><" + aItem +
           R"( Name="n" Tip="7" NameP="P" Postavka="S" Grup="1" Otvod="1" Hod="2" DyPatrubka="15" A="1,5" )"
           R"(DTm="70" G="360" beta1="1" beta2="1" beta3="1" MatTrub="0" IzgTerm="0" TipTerm1Tr="0" )"
           R"(TipTerm2Tr="0" Koment="" ColJarus="1" KMSsek14="1" KMSsek13_19="1" KMSsek20="1" Adress="" )"
           R"(nVniz="1" nVverx="1" nNizNiz="1" mVniz="0" mVverx="0" mNizNiz="0" cVniz="1" cVverx="1" )"
           R"(cNizNiz="1" pVniz="1" pVverx="1" pNizNiz="1" agVniz="1" agVverx="1" agNizNiz="1" Dy="20" )"
           R"(Visible="true" )" +
           aExtra + ">" + aRows + "</" + aItem + "></PriborLib></" + aRoot + ">";
}

// The text with the first occurrence of aFrom replaced.
std::string Replaced(std::string aText, const std::string& aFrom, const std::string& aTo) {
    // aFrom must occur in aText. Otherwise find returns npos and replace throws std::out_of_range.
    return aText.replace(aText.find(aFrom), aFrom.size(), aTo);
}

std::string Row(const std::string& aTip, const std::string& aKwt, const std::string& aFlags) {
    // A row element with Name "r" and every required number at 1. aFlags goes in as it is,
    // carrying Prohodnoi and Enabled in whatever form a case needs.
    return R"(<Item Glub="1" Mas="1" Kwt=")" + aKwt + R"(" Litr="1" Name="r" Dlina="1" Visota="1" Tip=")" +
           aTip + "\" " + aFlags + "/>";
}

TEST_F(StorageTest, ReadsAttributesByTheirRules) {
    const double today = platform::Today();
    const struct {
        const char* what;
        std::string xml;
        std::function<void(const TPriborLib&)> check;
    } cases[] = {
        {"SekcPribor true makes Tip 1", Document(R"(SekcPribor="true")"),
         [](const TPriborLib& lib) {
             // SekcPribor true overrides the Tip="7" that the document gives.
             EXPECT_EQ(lib.Items()[0]->Tip(), 1);
             EXPECT_TRUE(lib.Items()[0]->SekcPribor());
         }},
        {"optional attributes absent", Document(""),
         [today](const TPriborLib& lib) {
             // Without SekcPribor the Tip is read as given, and without dates both dates are set
             // to today.
             EXPECT_EQ(lib.Items()[0]->Tip(), 7);
             EXPECT_FALSE(lib.Items()[0]->SekcPribor());
             EXPECT_EQ(lib.Items()[0]->DateCreate, today);
             EXPECT_EQ(lib.Items()[0]->DateEditing, today);
         }},
        {"dates present", Document(R"(DateCreate="40000,5" DateEditing="4E4")"),
         [](const TPriborLib& lib) {
             // Dates are read with a comma or in exponent form, so 4E4 is 40000.
             EXPECT_EQ(lib.Items()[0]->DateCreate, 40000.5);
             EXPECT_EQ(lib.Items()[0]->DateEditing, 40000);
         }},
        {"comma and point both read", Replaced(Document(""), R"(DTm="70")", R"(DTm="1.5")"),
         [](const TPriborLib& lib) {
             // A is written with a comma and DTm with a point in the same document, and both read
             // as 1.5.
             EXPECT_EQ(lib.Items()[0]->A(), 1.5);
             EXPECT_EQ(lib.Items()[0]->DTm(), 1.5);
         }},
        {"other root, other item name, unknown attributes",
         Document(R"(Extra="x")", "", R"(Komentar="k")", "ROOT", "Thing"),
         [](const TPriborLib& lib) {
             // Any root and item element names are accepted and unknown attributes are ignored.
             // filedate is absent, so TimeChange is 0.
             ASSERT_EQ(lib.Items().size(), 1u);
             EXPECT_EQ(lib.Komentary(), "k");
             EXPECT_EQ(lib.TimeChange(), 0) << "no filedate";
         }},
        {"byte keeps the low 8 bits", Replaced(Document(""), R"(Grup="1")", R"(Grup="300")"),
         [](const TPriborLib& lib) { EXPECT_EQ(lib.Items()[0]->Grup(), 44); }},
        {"booleans in any case or as numbers",
         Document(R"(SekcPribor="FALSE")", Row("2", "1", R"(Prohodnoi="True" Enabled="0")") +
                                               Row("2", "1", R"(Prohodnoi="2,5" Enabled="faLSe")")),
         [](const TPriborLib& lib) {
             // Case does not matter for true and false, and a number reads as a boolean by being
             // nonzero: 0 is false and 2,5 is true.
             const auto& rows = lib.Items()[0]->Items();
             EXPECT_TRUE(rows[0]->Prohodnoi());
             EXPECT_FALSE(rows[0]->Enabled());
             EXPECT_TRUE(rows[1]->Prohodnoi());
             EXPECT_FALSE(rows[1]->Enabled());
         }},
        {"watts for rows of Tip 1 only, read as exact kilowatts, also with an exponent",
         Document("", Row("1", "150", R"(Prohodnoi="false" Enabled="true")") +
                          Row("2", "0.15", R"(Prohodnoi="false" Enabled="true")") +
                          Row("1", "185.432", R"(Prohodnoi="false" Enabled="true")") +
                          Row("1", "1.85432E2", R"(Prohodnoi="false" Enabled="true")")),
         [](const TPriborLib& lib) {
             // Only rows of Tip 1 are divided by 1000, so 150 becomes 0.15 while the Tip 2 row's
             // 0.15 stays. For 185.432, EXPECT_EQ demands the very double of the literal 0.185432,
             // while the exponent form is held only to DOUBLE_EQ.
             EXPECT_DOUBLE_EQ(lib.Items()[0]->Items()[0]->Kwt(), 0.15);
             EXPECT_DOUBLE_EQ(lib.Items()[0]->Items()[1]->Kwt(), 0.15);
             EXPECT_EQ(lib.Items()[0]->Items()[2]->Kwt(), 0.185432);
             EXPECT_DOUBLE_EQ(lib.Items()[0]->Items()[3]->Kwt(), 0.185432);
         }},
        {"row attributes in another order",
         Document("",
                  R"(<Item Enabled="false" Prohodnoi="true" Tip="1" Visota="6" Dlina="5" Name="r" Litr="4" )"
                  R"(Kwt="300" Mas="2,5" Glub="1"/>)"),
         [](const TPriborLib& lib) {
             // Attributes are found by name, not by position, and Kwt 300 on this Tip 1 row gives
             // 0.3.
             const TPriborStr& row = *lib.Items()[0]->Items()[0];
             EXPECT_EQ(
                 std::make_tuple(row.Glub(), row.Mas(), row.Kwt(), row.Litr(), row.Dlina(), row.Visota()),
                 std::make_tuple(1.0, 2.5, 0.3, 4.0, 5.0, 6.0));
             EXPECT_EQ(std::make_tuple(row.Name(), row.Tip(), row.Prohodnoi(), row.Enabled()),
                       std::make_tuple(std::string("r"), 1, true, false));
         }},
        {"texts to 1251, ? for what it lacks", Replaced(Document(""), R"(NameP="P")", R"(NameP="Ёж中")"),
         [](const TPriborLib& lib) { EXPECT_EQ(lib.Items()[0]->NameP(), Cp("Ёж?")); }},
        {"filedate by df and the regional separator", Document(""),
         [](const TPriborLib& lib) { EXPECT_EQ(lib.TimeChange(), platform::EncodeDate(2024, 2, 1)); }},
        {"filedate in another order",
         Document("", "", R"(df="yyyy/MM/dd" filedate="2024.02.01" Komentar="")"),
         [](const TPriborLib& lib) { EXPECT_EQ(lib.TimeChange(), platform::EncodeDate(2024, 2, 1)); }},
        {"author read when present", Document("", "", R"(author="Пётр" Komentar="")"),
         [](const TPriborLib& lib) { EXPECT_EQ(lib.Author(), Cp("Пётр")); }},
        {"author kept when absent", Document(""),
         [](const TPriborLib& lib) { EXPECT_EQ(lib.Author(), "before"); }},
        {"comments and text between elements are not types",
         Replaced(Document("", "<!-- c -->text"), "<Item", "<!-- c --><Item"),
         [](const TPriborLib& lib) {
             // Comment and text inside the type do not become rows, and the comment before it does
             // not become a type.
             ASSERT_EQ(lib.Items().size(), 1u);
             EXPECT_TRUE(lib.Items()[0]->Items().empty());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The separator is set to ';' before each read, and reading must leave it at ','.
        platform::SetDecimalSeparator(';');
        const auto lib = TPriborLib::NewInstance();
        // The author is set beforehand, so a case can show that it is kept when the document names
        // none.
        lib->SetAuthor("before");
        LoadBytes(*lib, Deflate(c.xml));
        EXPECT_EQ(platform::DecimalSeparator(), ',');
        // Every case yields at least one type, which lets the checks index Items()[0].
        ASSERT_FALSE(lib->Items().empty());
        c.check(*lib);
    }
}

// The document with its declaration naming an encoding.
std::string Declaring(const std::string& aDocument, const std::string& aEncoding) {
    // aEncoding carries its own quotes, so cases can use either double or single quotes.
    return Replaced(aDocument, R"(<?xml version="1.0"?>)",
                    R"(<?xml version="1.0" encoding=)" + aEncoding + "?>");
}

// UTF-16 little-endian text with its byte-order mark, from text that 1251 holds.
std::string Utf16Le(const std::string& aUtf8) {
    // FF FE is the little-endian byte-order mark, and each UTF-16 unit follows as its low byte,
    // then its high byte.
    std::string bytes = "\xFF\xFE";
    // Going through 1251 limits aUtf8 to text that code page holds.
    for (char16_t unit : platform::Cp1251ToUtf16(Cp(aUtf8))) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

TEST_F(StorageTest, DecodesTheDocumentByItsDeclaredEncoding) {
    // The same document, sent in several encodings, must give one NameP.
    const std::string cyrillic = Replaced(Document(""), R"(NameP="P")", R"(NameP="Панель ёЁ №")");
    // Three bytes above 0x7F that an ISO-8859-1 reading turns into «©».
    const std::string latin = Replaced(Document(""), R"(NameP="P")", "NameP=\"\xAB\xA9\xBB\"");
    const struct {
        const char* what;
        std::string xml;
        const char* nameP; // UTF-8
    } cases[] = {
        {"UTF-8 declared", Declaring(cyrillic, R"("UTF-8")"), "Панель ёЁ №"},
        {"windows-1251 declared", Cp(Declaring(cyrillic, R"("windows-1251")")), "Панель ёЁ №"},
        {"cp1251 in capitals and single quotes", Cp(Declaring(cyrillic, "'CP1251'")), "Панель ёЁ №"},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + cyrillic, "Панель ёЁ №"},
        {"UTF-16 with its mark", Utf16Le(cyrillic), "Панель ёЁ №"},
        {"ISO-8859-1 declared", Declaring(latin, R"("ISO-8859-1")"), "«©»"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lib = TPriborLib::NewInstance();
        LoadBytes(*lib, Deflate(c.xml));
        ASSERT_EQ(lib->Items().size(), 1u);
        // NameP is held in 1251, so the UTF-8 expectation is converted before the comparison.
        EXPECT_EQ(lib->Items()[0]->NameP(), Cp(c.nameP));
    }
}

TEST_F(StorageTest, AnEncodingThatCannotBeDecodedIsAnErrorNamingIt) {
    platform::SetDecimalSeparator(';');
    const auto lib = SampleCatalog();
    try {
        LoadBytes(*lib, Deflate(Declaring(Document(""), R"("KOI8-R")")));
        ADD_FAILURE() << "no error";
    } catch (const CatalogError& error) {
        // The whole message must match, naming the file and the declared encoding as written.
        EXPECT_STREQ(error.what(),
                     "Не удалось прочитать файл: test.lib (кодировка KOI8-R не поддерживается)");
    }
    EXPECT_EQ(lib->Items().size(), 2u) << "the catalog as before";
    // The separator is still ';', so the failure came before the document was reached.
    EXPECT_EQ(platform::DecimalSeparator(), ';');
}

// Documents as the writer makes them are read in one pass over their text, others by the document
// parser. Given the same text after a byte-order mark, which only the parser takes, both agree on
// every value, on the error and on what the catalog holds after it.
class XmlReadersTest : public StorageTest {
protected:
    void ExpectReadAlike(const std::string& aXml) {
        // read loads one variant into a sample catalog whose lists Update has filled. An error
        // midway is then compared on the state it leaves as well as on its message.
        const auto read = [this](const std::string& aMark, const std::string& aText) {
            platform::SetDecimalSeparator(';');
            auto lib = SampleCatalog();
            lib->Update();
            std::string error;
            try {
                LoadBytes(*lib, Deflate(aMark + aText));
            } catch (const CatalogError& e) {
                error = e.what();
            }
            // The parser counts its offsets from the mark.
            constexpr std::string_view kOffset = "на смещении ";
            // Shifts the parser's offset back by the length of the mark. With the three-byte UTF-8
            // mark, an offset of 103 becomes 100, the number the one-pass reader must give.
            if (const std::size_t at = error.find(kOffset); at != std::string::npos) {
                const std::size_t digits = at + kOffset.size();
                error.replace(digits, error.find(')', digits) - digits,
                              std::to_string(std::stoul(error.substr(digits)) - aMark.size()));
            }
            return std::make_tuple(std::move(lib), error, platform::DecimalSeparator());
        };
        // Without a mark the text goes to the one-pass reader, and with the UTF-8 mark it goes to
        // the parser.
        const auto [onePass, onePassError, onePassSeparator] = read("", aXml);
        const auto [parsed, parsedError, parsedSeparator] = read("\xEF\xBB\xBF", aXml);
        EXPECT_EQ(onePassError, parsedError);
        EXPECT_EQ(onePassSeparator, parsedSeparator);
        EXPECT_EQ(onePass->TimeChange(), parsed->TimeChange());
        EXPECT_EQ(onePass->Author(), parsed->Author());
        EXPECT_EQ(onePass->Komentary(), parsed->Komentary());
        // Comparing the count of PriborNameList entries shows whether both readers left the name
        // list in the same state.
        EXPECT_EQ(onePass->PriborNameList().Entries().size(), parsed->PriborNameList().Entries().size());
        ASSERT_EQ(onePass->Items().size(), parsed->Items().size());
        for (std::size_t i = 0; i < parsed->Items().size(); ++i)
            EXPECT_EQ(Differences(*onePass->Items()[i], *parsed->Items()[i]), "") << "type " << i;
    }
};

TEST_F(XmlReadersTest, ShortTextsReadAlike) {
    // Two rows with mixed flag forms. The second has Tip 1, so its 150 reads as watts.
    const std::string rows = Row("2", "1,5", R"(Prohodnoi="true" Enabled="false")") +
                             Row("1", "150", R"(Prohodnoi="0" Enabled="TRUE")");
    // Every predefined entity appears, plus two numeric references, one decimal and one hex.
    const std::string escapes = R"(Koment="a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos;&#10;&#x9;f")";
    const struct {
        const char* what;
        std::string xml;
    } cases[] = {
        {"types with rows and optional attributes",
         Document(R"(SekcPribor="true" DateCreate="40000,5")", rows)},
        {"escapes and Cyrillic", Replaced(Replaced(Document("", rows), R"(Koment="")", escapes),
                                          R"(NameP="P")", R"(NameP="Панель «2»")")},
        {"whitespace between tags",
         Replaced(Replaced(Document("", rows), "<PriborLib", "\n <PriborLib"), "/>", "/>\r\n\t")},
        {"attributes in another order and repeated",
         Replaced(Document(R"(Tip="9" Name="again")"), R"(Name="n" Tip="7")", R"(Tip="7" Name="n")")},
        {"empty catalog", R"(<?xml version="1.0"?><RAVINDO><PriborLib author="a"/></RAVINDO>)"},
        {"a row with content", Document("", "<Item Glub=\"1\"><x/></Item>")},
        {"missing attribute", Document("", rows + R"(<Item Glub="1"/>)")},
        {"not a number", Replaced(Document("", rows), R"(DTm="70")", R"(DTm="7O")")},
        {"unknown escape", Replaced(Document(""), R"(Koment="")", R"(Koment="&nbsp;")")},
        {"line break in a value", Replaced(Document(""), R"(Koment="")", "Koment=\"a\r\nb\"")},
        {"escapes before a comment", Replaced(Replaced(Document("", rows), R"(Koment="")", escapes),
                                              "</PriborLib>", "<!-- c --></PriborLib>")},
        {"not a number before a comment", Replaced(Replaced(Document("", rows), R"(DTm="70")", R"(DTm="7O")"),
                                                   "</PriborLib>", "<!-- c --></PriborLib>")},
        {"not a number before malformed XML",
         Replaced(Replaced(Document("", rows), R"(DTm="70")", R"(DTm="7O")"), "</PriborLib>", "")},
    };
    // The later cases make the read fail through content in a row, a missing attribute, 7O for a
    // number, an unknown entity or a line break in a value. The last three put the failure before
    // a comment or before malformed XML, where the document is no longer as the writer makes it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectReadAlike(c.xml);
    }
}

// A catalog whose text is long enough to be read and written in two parts at once.
std::unique_ptr<TPriborLib> LongCatalog() {
    // 2000 types named t0 to t1999, each with two rows whose outputs are t and t + 0.5.
    auto lib = TPriborLib::NewInstance();
    for (int t = 0; t < 2000; ++t) {
        TPriborClass& pribor = *lib->Add();
        pribor.Setname("t" + std::to_string(t));
        // Tips start at 2 and differ from type to type, which badTip relies on to find a type by
        // its Tip.
        pribor.SetTip(t + 2);
        pribor.SetA(t * 0.25);
        for (int r = 0; r < 2; ++r)
            pribor.Add(false)->SetKwt(t + r * 0.5);
    }
    return lib;
}

TEST_F(StorageTest, LongCatalogsComeBackWhole) {
    const auto saved = LongCatalog();
    // Save and Open a catalog long enough for the two-part path, and every type must come back
    // equal.
    saved->Save(File("Pribor.libx"));
    const auto read = TPriborLib::NewInstance();
    read->Open(File("Pribor.libx"));
    ASSERT_EQ(read->Items().size(), saved->Items().size());
    for (std::size_t i = 0; i < saved->Items().size(); ++i)
        EXPECT_EQ(Differences(*read->Items()[i], *saved->Items()[i]), "") << "type " << i;
}

// Wherever a bad value or a text for the parser lies in a long text, in either part or in both, the
// reading agrees with the parser's.
TEST_F(XmlReadersTest, LongTextsReadAlike) {
    // SaveBytes gives the compressed bytes Save would write, and inflating them yields the long
    // document text to alter.
    const std::string xml = Inflate(catalog::TStoragePriborLib(*LongCatalog()).SaveBytes());
    ASSERT_GT(xml.size(), std::size_t{1} << 20) << "long enough for two parts";
    // The closing quote keeps type(1) from also matching t100 or t1900.
    const auto type = [](int aNumber) { return "<Item Name=\"t" + std::to_string(aNumber) + '"'; };
    // Replaces type n's Tip, n + 2, with "x", which neither reader can take as a number.
    const auto badTip = [](const std::string& aXml, int aNumber) {
        return Replaced(aXml, "Tip=\"" + std::to_string(aNumber + 2) + '"', "Tip=\"x\"");
    };
    const struct {
        const char* what;
        std::string xml;
    } cases[] = {
        {"as written", xml},
        {"not a number in the first part", badTip(xml, 100)},
        {"not a number in the second part", badTip(xml, 1900)},
        {"not a number in both", badTip(badTip(xml, 1900), 100)},
        {"a comment in the first part", Replaced(xml, type(100), "<!-- c -->" + type(100))},
        {"a comment in the second part", Replaced(xml, type(1900), "<!-- c -->" + type(1900))},
        {"not a number in the first part, malformed in the second",
         Replaced(badTip(xml, 100), "</PriborLib>", "")},
    };
    // Each variant must read the same through both readers: a bad value near the start, near the
    // end or in both, a comment that makes the document not as written, and a bad value followed
    // by malformed text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectReadAlike(c.xml);
    }
}

TEST_F(StorageTest, FiledateWithAnotherSeparatorGivesZero) {
    // With the regional date separator set to '/', the slashes in df no longer match the dots of
    // filedate="01.02.2024". The date reads as 0 instead of failing the read.
    platform::SetDateSeparator('/');
    const auto lib = TPriborLib::NewInstance();
    LoadBytes(*lib, Deflate(Document("")));
    EXPECT_EQ(lib->TimeChange(), 0);
}

TEST_F(StorageTest, DamagedXmlFilesRaiseClearErrors) {
    // valid is a whole document, loaded after every case to show that a full read clears
    // PartlyRead.
    const std::string valid = Deflate(Document(""));
    // without compresses the document with one attribute text replaced, and an empty aInstead
    // removes that attribute.
    const auto without = [](const std::string& aAttribute, const std::string& aInstead) {
        return Deflate(Replaced(Document(""), aAttribute, aInstead));
    };
    const struct {
        const char* what;
        std::string bytes;
        const char* detail;
        char separatorAfter;    // ';' as before: the document was never reached
        std::size_t typesAfter; // 2: the catalog as before; else the types read up to the failure
    } cases[] = {
        {"empty file", "", "сжатые данные обрываются", ';', 2},
        {"not zlib", "plain text, not compressed", "не в формате zlib", ';', 2},
        {"cut stream", valid.substr(0, valid.size() / 2), "сжатые данные обрываются", ';', 2},
        {"malformed XML", Deflate("<RAVINDO><PriborLib></RAVINDO>"), "ошибка XML", ';', 2},
        {"no PriborLib", Deflate("<RAVINDO><Other/></RAVINDO>"), "нет элемента PriborLib", ',', 2},
        {"missing required attribute", without("Tip=\"7\"", ""), "нет атрибута Tip", ',', 1},
        {"not a number", Deflate(Document(R"(DateCreate="soon")")), "DateCreate", ',', 1},
        {"not an integer", without("Tip=\"7\"", "Tip=\"1.5\""), "Tip", ',', 1},
        {"integer beyond 32 bits", without("Tip=\"7\"", "Tip=\"4294967296\""), "Tip", ',', 1},
        {"not a boolean", Deflate(Document(R"(SekcPribor="yes")")), "SekcPribor", ',', 1},
        {"missing row attribute", Deflate(Document("", R"(<Item Glub="1"/>)")), "нет атрибута Mas", ',', 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from ';', so separatorAfter shows whether the document itself was
        // reached. The empty, cut, non-zlib and malformed cases fail before it is reached, and the
        // rest fail after.
        platform::SetDecimalSeparator(';');
        const auto lib = SampleCatalog();
        try {
            LoadBytes(*lib, c.bytes);
            ADD_FAILURE() << "no error";
        } catch (const CatalogError& error) {
            EXPECT_NE(std::string(error.what()).find("test.lib"), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.detail), std::string::npos) << error.what();
        }
        EXPECT_EQ(platform::DecimalSeparator(), c.separatorAfter);
        // Failures in the compressed stream or in XML syntax leave the two sample types. Failures
        // in an attribute leave only the one type read so far, in place of the sample.
        EXPECT_EQ(lib->Items().size(), c.typesAfter);
        EXPECT_EQ(lib->PartlyRead(), c.typesAfter != 2) << "what the read left is marked";
        // A whole read of the valid document must clear the mark, whatever the failure was.
        LoadBytes(*lib, valid);
        EXPECT_FALSE(lib->PartlyRead()) << "a whole read clears the mark";
    }
}

// A whole read in any layout clears the mark a failed read left.
TEST_F(StorageTest, AWholeReadInEveryLayoutClearsThePartlyReadMark) {
    // The sample saved in the old layout gives a whole old file, and the 2009 file holds one
    // default type.
    SampleCatalog()->SaveOld(File("whole.lib"));
    const std::string wholes[] = {Deflate(Document("")), platform::ReadWholeFile(File("whole.lib")),
                                  File2009({Type2009{}})};
    for (const std::string& whole : wholes) {
        const auto lib = SampleCatalog();
        // DateCreate="soon" fails after the type has begun, so the catalog is left partly read.
        EXPECT_THROW(LoadBytes(*lib, Deflate(Document(R"(DateCreate="soon")"))), CatalogError);
        ASSERT_TRUE(lib->PartlyRead());
        LoadBytes(*lib, whole);
        // LayoutOf shows which layout each file was taken as, printed only when the check fails.
        EXPECT_FALSE(lib->PartlyRead()) << static_cast<int>(catalog::TStoragePriborLib::LayoutOf(whole));
    }
}

// A read that fails inside a row leaves the row with what was read before the failing attribute,
// Prohodnoi being read before Tip.
TEST_F(StorageTest, RowReadStopsAtTheFailingAttribute) {
    const struct {
        const char* what;
        std::string tip, flags;
        bool prohodnoi;
        std::int32_t rowTip;
    } cases[] = {
        {"bad Tip after Prohodnoi", "x", R"(Prohodnoi="true" Enabled="true")", true, 0},
        {"bad Prohodnoi before Tip", "2", R"(Prohodnoi="maybe" Enabled="true")", false, 0},
        {"bad Enabled after both", "2", R"(Prohodnoi="true" Enabled="maybe")", true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lib = TPriborLib::NewInstance();
        // Row() puts Tip after Visota and the flags after Tip. The read throws, and the partly
        // read row must still be in the catalog.
        EXPECT_THROW(LoadBytes(*lib, Deflate(Document("", Row(c.tip, "1", c.flags)))), CatalogError);
        ASSERT_EQ(lib->Items().size(), 1u);
        ASSERT_EQ(lib->Items()[0]->Items().size(), 1u);
        const TPriborStr& row = *lib->Items()[0]->Items()[0];
        // Name and Visota come before every failing attribute, so they are read in each case.
        EXPECT_EQ(row.Name(), "r");
        EXPECT_EQ(row.Visota(), 1);
        // Prohodnoi is true only where it was read before the failure. Tip stays 0 unless it was
        // read, as in the third case.
        EXPECT_EQ(row.Prohodnoi(), c.prohodnoi);
        EXPECT_EQ(row.Tip(), c.rowTip);
    }
}

TEST_F(StorageTest, EveryCutOfACompressedFileIsAnError) {
    const auto saved = SampleCatalog();
    saved->Save(File("Pribor.libx"));
    const std::string bytes = platform::ReadWholeFile(File("Pribor.libx"));
    // Every prefix, from the empty one to all but the last byte, must throw.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        const auto lib = TPriborLib::NewInstance();
        EXPECT_THROW(LoadBytes(*lib, std::string_view(bytes).substr(0, cut)), CatalogError)
            << "cut at " << cut;
    }
    const auto lib = TPriborLib::NewInstance();
    // Bytes after the end of the zlib stream are ignored, and the two sample types load.
    LoadBytes(*lib, bytes + "anything after the stream is not read");
    EXPECT_EQ(lib->Items().size(), 2u);
}

// The stream of deflateInit2 with the file's parameters, its output taken in small pieces.
std::string StreamedDeflate(std::string_view aText, int aLevel) {
    // Zero-initialised, so zalloc and zfree are null and zlib uses its default allocator.
    z_stream stream{};
    // Window bits 15, memory level 8 and the default strategy are the parameters ComressStream is
    // held to.
    EXPECT_EQ(deflateInit2(&stream, aLevel, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aText.data()));
    stream.avail_in = static_cast<uInt>(aText.size());
    std::string out;
    int status = Z_OK;
    // Each deflate call with Z_FINISH fills up to 4096 bytes. Z_OK means more output remains, so
    // the loop runs until Z_STREAM_END or an error.
    while (status == Z_OK) {
        char piece[4096];
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof piece;
        status = deflate(&stream, Z_FINISH);
        // Only the bytes deflate wrote into this piece are appended.
        out.append(piece, sizeof piece - stream.avail_out);
    }
    EXPECT_EQ(status, Z_STREAM_END);
    deflateEnd(&stream);
    return out;
}

TEST_F(StorageTest, CompressionGivesTheStreamOfDeflateInit2) {
    std::string large; // several hundred kilobytes of catalog-like text
    // i * 7919 % 1000 varies Mas, so the text is not one line repeated. It grows until it just
    // passes 600000 bytes.
    for (int i = 0; large.size() < 600000; ++i)
        large += R"(<Item Glub="1" Mas=")" + std::to_string(i * 7919 % 1000) + R"(" Name="r"/>)";
    const std::pair<catalog::TCompressionLevel, int> levels[] = {
        {catalog::TCompressionLevel::clFastest, Z_BEST_SPEED},
        {catalog::TCompressionLevel::clDefault, Z_DEFAULT_COMPRESSION},
        {catalog::TCompressionLevel::clMax, Z_BEST_COMPRESSION}};
    for (const std::string& text : {std::string(), std::string("short"), large})
        for (const auto& [level, zlibLevel] : levels) {
            SCOPED_TRACE(std::to_string(text.size()) + " bytes at level " + std::to_string(zlibLevel));
            // ComressStream appends to its target, so "before" must still lead the output.
            std::string bytes = "before";
            TStorage<TPriborLib>::ComressStream(text, bytes, level);
            // At each level, the output must equal zlib's own stream byte for byte, for an empty,
            // a short and a large text.
            EXPECT_EQ(bytes, "before" + StreamedDeflate(text, zlibLevel));
        }
    // Stored blocks follow the output room zlib is given, so level 0 is held to its content only.
    std::string stored;
    TStorage<TPriborLib>::ComressStream(large, stored, catalog::TCompressionLevel::clNone);
    // Stored blocks add framing, so the output is larger than the text, yet it must still inflate
    // back to it.
    EXPECT_GT(stored.size(), large.size());
    EXPECT_EQ(Inflate(stored), large);
}

TEST_F(StorageTest, InflatingStopsAtTheLimit) {
    constexpr std::size_t kLimit = 1 << 20;
    // A mebibyte of zeros compresses to very little, so only the limit stops the inflation.
    const std::string atLimit = Deflate(std::string(kLimit, '\0'));
    const std::string beyond = Deflate(std::string(kLimit + 1, '\0'));
    std::string target = "kept";
    // Exactly kLimit bytes are allowed and appended after "kept", giving 4 + 1048576 bytes.
    TStorage<TPriborLib>::DecompressStream(atLimit, target, kLimit);
    EXPECT_EQ(target.size(), 4 + kLimit);
    target = "kept";
    // One byte over the limit throws, and target still holds "kept", so nothing partial is
    // appended.
    EXPECT_THROW(TStorage<TPriborLib>::DecompressStream(beyond, target, kLimit), CatalogError);
    EXPECT_EQ(target, "kept");
}

} // namespace
} // namespace storagetest
