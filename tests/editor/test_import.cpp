/*
 * Tests the table import in three layers. ParseImportTable turns raw bytes (UTF-8, cp1251 or
 * UTF-16) into rows of cp1251 fields. ImportRows turns those rows into types and sizes of a
 * TPriborLib according to a TMaska column mask. ImportCSV runs a whole import through a form
 * factory and a progress bar. The row tests share a fixture that sets the point as separator and a
 * fixed column mask. The whole-run tests stand in a scripted form for the dialog and a recording
 * bar that can throw at a chosen step, then check the library, the bar's log and the mask file
 * written beside the table.
 */
#include "editor/import.h"

#include "platform/ansipath.h"
#include "platform/cp1251.h"
#include "platform/files.h"
#include "platform/numformat.h"
#include "tests/platform/testenv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using catalog::TPriborClass;
using catalog::TPriborLib;
using catalog::TPriborStr;
using editor::TImport;
using editor::TImportForm;
using editor::TImportProgress;
using editor::TImportTable;
using editor::TMaska;
using platform::Utf8ToCp1251;

namespace {

// Converts UTF-8 test literals to cp1251, the encoding the parser returns and the catalog's names
// hold.
std::string W(std::string_view utf8) {
    return Utf8ToCp1251(utf8);
}

// Builds the bytes of a UTF-16 file in the given byte order through platform::Utf16FileBytes.
std::string Utf16(std::u16string_view text, platform::Utf16Order order) {
    return platform::Utf16FileBytes(text, order);
}

// ---- Lines and fields ----

struct TableCase {
    // Becomes the case's test name through the generator lambda at the end of the instantiation.
    const char* name;
    std::string bytes;
    TImportTable rows;
};

class ImportTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(ImportTableTest, SplitsLinesAndFields) {
    EXPECT_EQ(editor::ParseImportTable(GetParam().bytes), GetParam().rows);
}

// Traced examples: a lone CR is removed, so "a\rb\nc\r" gives {"ab"},{"c"}. Control characters and
// spaces are trimmed only at a field's ends, while 0x7F and inner spaces stay, giving "c  d\x7F".
// A control-Z ends the input wherever it stands. Bytes that are not valid UTF-8 are kept as
// cp1251. An odd trailing byte after UTF-16 text is dropped.
INSTANTIATE_TEST_SUITE_P(
    Rules, ImportTableTest,
    ::testing::Values(
        TableCase{"EmptyFile", "", {}}, TableCase{"LastLineWithoutEnd", "a;b", {{"a", "b"}}},
        TableCase{"LfAndCrLf", "a\nb\r\nc\n", {{"a"}, {"b"}, {"c"}}},
        TableCase{"LoneCrDropped", "a\rb\nc\r", {{"ab"}, {"c"}}},
        TableCase{"EmptyLineIsOneEmptyField", "a\n\n\nb", {{"a"}, {""}, {""}, {"b"}}},
        TableCase{"FieldsTrimmedOfControls", " a ;\tb\x01;\x1F c  d\x7F ", {{"a", "b", "c  d\x7F"}}},
        TableCase{"TrailingSemicolonGivesEmptyField", "a;\n;", {{"a", ""}, {"", ""}}},
        TableCase{"QuotesDoNotProtectSemicolons", "\"x;y\";z", {{"\"x", "y\"", "z"}}},
        TableCase{"ControlZEndsTheFile", "a;b\nc\x1A\nd;e", {{"a", "b"}, {"c"}}},
        TableCase{"ControlZAtStart",
                  "\x1A"
                  "a",
                  {}},
        TableCase{"Utf8ToCp1251", "Радиатор;Ё", {{W("Радиатор"), W("Ё")}}},
        TableCase{"Utf8ByteOrderMarkDropped", "\xEF\xBB\xBFРадиатор;1", {{W("Радиатор"), "1"}}},
        // Letters written as a base letter and a combining mark, as tools on other systems write them.
        TableCase{"Utf8DecomposedLettersComposed",
                  "И\u0306ошкар-Е\u0308лка тип;и\u0306-500",
                  {{W("Йошкар-Ёлка тип"), W("й-500")}}},
        TableCase{"Cp1251KeptWhenNotUtf8", "\xD0\xE0\xE4;\xCF", {{"\xD0\xE0\xE4", "\xCF"}}},
        // К is U+041A: its low byte is no control-Z.
        TableCase{"Utf16LittleEndian",
                  Utf16(u"Компакт;S1\r\n;S2", platform::Utf16Order::LittleEndian),
                  {{W("Компакт"), "S1"}, {"", "S2"}}},
        TableCase{"Utf16BigEndian",
                  Utf16(u"Компакт;S1\n;S2", platform::Utf16Order::BigEndian),
                  {{W("Компакт"), "S1"}, {"", "S2"}}},
        TableCase{
            "Utf16ControlZEndsTheFile", Utf16(u"a\x1A\nb", platform::Utf16Order::LittleEndian), {{"a"}}},
        TableCase{"Utf16OddLastByteDropped",
                  Utf16(u"a;b", platform::Utf16Order::LittleEndian) + "c",
                  {{"a", "b"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Field reads any index, negative or past the row's end, as an empty string. A mask column beyond
// a short row therefore reads as empty.
TEST(ImportTable, FieldBeyondTheRowIsEmpty) {
    const editor::TImportRow row = {"a", "b"};
    EXPECT_EQ(editor::Field(row, 1), "b");
    EXPECT_EQ(editor::Field(row, 2), "");
    EXPECT_EQ(editor::Field(row, -1), "");
}

// The error text must contain the full path, so a caller can show which table failed.
TEST(ImportTable, UnreadableFileRaisesNamingIt) {
    testenv::TempFolder dir;
    const fs::path missing = dir.Path() / "absent.csv";
    try {
        editor::ReadImportTable(missing);
        FAIL() << "no error";
    } catch (const platform::FileError& e) {
        EXPECT_NE(std::string(e.what()).find(missing.string()), std::string::npos) << e.what();
    }
}

// ---- The rows into the catalog ----

// The mask the row tests share: name 0, size name 1, output 2, length 3, height 4, depth 5,
// mass 6, volume 7; the separator is the point.
class ImportRowsTest : public ::testing::Test {
protected:
    // The decimal separator is process-wide. It is saved here and restored in TearDown so that
    // later tests see the original.
    void SetUp() override {
        fSeparator = platform::DecimalSeparator();
        platform::SetDecimalSeparator('.');
        mask.SetNameTip(0);
        mask.SetNamePrib(1);
        mask.SetKwt(2);
        mask.SetDlina(3);
        mask.SetVisota(4);
        mask.SetGlub(5);
        mask.SetMassa(6);
        mask.SetLitr(7);
    }
    void TearDown() override { platform::SetDecimalSeparator(fSeparator); }

    // Imports the UTF-8 lines; the types appended, as "name:size,size|name:...".
    std::string Import(std::string_view lines) {
        // The count is taken first so that only the types appended by this call are reported.
        // Several tests import twice into the same library.
        const std::size_t before = lib->Items().size();
        // No form factory or progress bar is given: ImportRows is driven directly, with neither a
        // dialog nor a bar.
        TImport(lib.get(), nullptr).ImportRows(mask, editor::ParseImportTable(lines), nullptr);
        std::string result;
        for (std::size_t i = before; i < lib->Items().size(); ++i) {
            const TPriborClass& type = *lib->Items()[i];
            // A "|" goes before every appended type but the first, so types A with S1 and B with
            // S2,S3 read "A:S1|B:S2,S3".
            result += (i > before ? "|" : "") + platform::Cp1251ToUtf8(type.NameP()) + ":";
            for (std::size_t j = 0; j < type.Items().size(); ++j)
                result += (j ? "," : "") + platform::Cp1251ToUtf8(type.Items()[j]->Name());
        }
        return result;
    }

    // This is the last size of the last type. It is valid only after an import that produced one,
    // which the callers assert.
    const TPriborStr& LastSize() const { return *lib->Items().back()->Items().back(); }

    std::unique_ptr<TPriborLib> lib = TPriborLib::NewInstance();
    TMaska mask;

private:
    char fSeparator = '.';
};

struct RowsCase {
    const char* name;
    // Whether the type name stands on its own line. When false, a name row is also read as a size
    // row.
    bool yesOtherCol;
    std::string lines;
    std::string types;
};

class RowRulesTest : public ImportRowsTest, public ::testing::WithParamInterface<RowsCase> {};

TEST_P(RowRulesTest, TypeAndSizeRows) {
    mask.SetYesOtherCol(GetParam().yesOtherCol);
    EXPECT_EQ(Import(GetParam().lines), GetParam().types);
}

// With a separate name line, "A;S1;900;500" carries size fields, so it names no type, and S2 then
// has no type: the result is empty. In the last case, "A;;;;500" has an empty length (column 3)
// and stays a type, while "B;;;400" has a length, so it names none and S2 joins A.
INSTANTIATE_TEST_SUITE_P(
    Rules, RowRulesTest,
    ::testing::Values(
        RowsCase{"RowsBeforeTheFirstTypeSkipped", false, ";S0;900;500\nA;S1;900;500\n;S2;800;400", "A:S1,S2"},
        RowsCase{"NameRowIsAlsoASizeRow", false, "A;S1;900;500\nB;S2;900;500", "A:S1|B:S2"},
        RowsCase{"RepeatedNameStartsANewType", false, "A;S1;900;500\nA;S2;900;500", "A:S1|A:S2"},
        RowsCase{"EmptyLinesSkipped", false, "A\n\n;;;\n;S1;900;500", "A:S1"},
        RowsCase{"SeparateNameLine", true, "Тип А\n;S1;900;500\n;S2;850;500", "Тип А:S1,S2"},
        RowsCase{"SeparateNameLineWithSizesIsNoType", true, "A;S1;900;500\n;S2;900;500", ""},
        // A line without a field names no type: the sizes after it stay with the type above.
        RowsCase{"SeparateNameEmptyLineSkipped", true, "A\n;S1;900;500\n\n;S2;900;500", "A:S1,S2"},
        RowsCase{"SeparateNameSemicolonsSkipped", true, "A\n;S1;900;500\n;;;;;\n;S2;900;500", "A:S1,S2"},
        // Only the output, size name and length decide; a height on the name line is allowed.
        RowsCase{"LengthOnTheLineMakesNoType", true, "A;;;;500\n;S1;900;500\nB;;;400\n;S2;900;500",
                 "A:S1,S2"}),
    [](const auto& info) { return std::string(info.param.name); });

// Size name, output and length all point at column 0, the name column. They read as empty, so the
// line is a type with no size.
TEST_F(ImportRowsTest, ColumnsEqualToTheNameColumnCountAsEmpty) {
    mask.SetYesOtherCol(true);
    mask.SetNamePrib(0);
    mask.SetKwt(0);
    mask.SetDlina(0);
    EXPECT_EQ(Import("A;900;500"), "A:");
}

struct SizeCase {
    const char* name;
    std::string line;
    bool isSize;
};

class SizeRowTest : public ImportRowsTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeRowTest, NeedsOutputLengthAndName) {
    mask.SetDefKwt(1200); // the rule reads the raw field, whatever the fixed value
    mask.SetDefDlina(500);
    // A new mask has YesOtherCol false, so "A" alone is a type row. Only the second line can give
    // size "S".
    EXPECT_EQ(Import("A\n" + GetParam().line), GetParam().isSize ? "A:S" : "A:");
}

// The output and length limit is strict: 0.01 fails and 0.02 passes. A comma and an exponent both
// read even under the point separator, and a field that is empty, missing or not a number fails.
INSTANTIATE_TEST_SUITE_P(Rules, SizeRowTest,
                         ::testing::Values(SizeCase{"Complete", ";S;0.02;0.02", true},
                                           SizeCase{"OutputAtLimit", ";S;0.01;500", false},
                                           SizeCase{"OutputEmpty", ";S;;500", false},
                                           SizeCase{"OutputNotANumber", ";S;abc;500", false},
                                           SizeCase{"OutputWithComma", ";S;0,9;500", true},
                                           SizeCase{"OutputWithExponent", ";S;9e2;500", true},
                                           SizeCase{"LengthAtLimit", ";S;900;0.01", false},
                                           SizeCase{"LengthMissing", ";S;900", false},
                                           SizeCase{"NameEmpty", ";;900;500", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Tables come from spreadsheets of any locale: either separator reads, whichever is in force.
TEST_F(ImportRowsTest, NumbersTakeTheCommaOrThePoint) {
    // The one row mixes both separators and an exponent. Each separator in force must read all six
    // values.
    for (const char separator : {'.', ','}) {
        SCOPED_TRACE(separator);
        platform::SetDecimalSeparator(separator);
        ASSERT_EQ(Import("A;S1;0,185;400.5;300,25;1e2;12.5;3,5"), "A:S1");
        const TPriborStr& size = LastSize();
        EXPECT_DOUBLE_EQ(size.Kwt(), 0.185);
        EXPECT_DOUBLE_EQ(size.Dlina(), 400.5);
        EXPECT_DOUBLE_EQ(size.Visota(), 300.25);
        EXPECT_DOUBLE_EQ(size.Glub(), 100);
        EXPECT_DOUBLE_EQ(size.Mas(), 12.5);
        EXPECT_DOUBLE_EQ(size.Litr(), 3.5);
    }
}

// Traced: the heading, S0 (before any type), S2 (output 0) and the empty line are the 4 skipped. A
// and B are the 2 types, and S1 and S3 the 2 sizes. "B" alone counts as a type and is not skipped.
TEST_F(ImportRowsTest, CountsTheTypesAndSizesTakenAndTheLinesSkipped) {
    const editor::TImportCounts counts =
        TImport(lib.get(), nullptr)
            .ImportRows(mask,
                        editor::ParseImportTable(";Name;W;L\n"    // a heading: no type, no size
                                                 ";S0;900;500\n"  // before the first type
                                                 "A;S1;900;500\n" // a type and a size
                                                 ";S2;0;500\n"    // no output
                                                 "\n"
                                                 "B\n"
                                                 ";S3;800;400"),
                        nullptr);
    EXPECT_EQ(counts.types, 2);
    EXPECT_EQ(counts.sizes, 2);
    EXPECT_EQ(counts.skipped, 4);
}

// Numbers 2, 3 and 5 are taken, so the new types get the lowest free ones, 4 and then 6, and the
// library's next is 7. Each size takes its type's number.
TEST_F(ImportRowsTest, NewTypeTakesTheMaskTextsAndTheNextFreeNumber) {
    for (int tip : {2, 3, 5})
        lib->Add()->SetTip(tip);
    mask.SetPostavshik(W("Поставщик"));
    mask.SetAdress(W("Адрес"));
    mask.SetKoment(W("Комментарий"));
    ASSERT_EQ(Import("A;S1;900;500\nB;S2;900;500\n;S3;900;500"), "A:S1|B:S2,S3");

    const TPriborClass& a = *lib->Items()[3];
    const TPriborClass& b = *lib->Items()[4];
    EXPECT_EQ(a.Tip(), 4);
    EXPECT_EQ(b.Tip(), 6);
    EXPECT_EQ(b.Items()[1]->Tip(), 6);
    EXPECT_EQ(a.Postavka(), W("Поставщик"));
    EXPECT_EQ(a.Adress(), W("Адрес"));
    // Without NewEditKoment the comment is the row's type name, not the mask's comment text.
    EXPECT_EQ(a.Koment(), "A");
    // Every imported type gets the same fixed name, while the row's name goes to NameP.
    EXPECT_EQ(a.name(), W("Новый тип"));
    EXPECT_EQ(lib->NewNumberTip(), 7);

    mask.SetNewEditKoment(true);
    Import("C;S1;900;500");
    EXPECT_EQ(lib->Items().back()->Koment(), W("Комментарий"));
    EXPECT_EQ(lib->Items().back()->Tip(), 7);
}

struct ValuesCase {
    const char* name;
    std::function<void(TMaska&)> setUp;
    double kwt, dlina, visota, glub, mas, litr;
};

class SizeValuesTest : public ImportRowsTest, public ::testing::WithParamInterface<ValuesCase> {};

TEST_P(SizeValuesTest, FromColumnsOrFixedValues) {
    GetParam().setUp(mask);
    ASSERT_EQ(Import("A;S1;850;400;300;100;12.5;3.5"), "A:S1");
    const TPriborStr& size = LastSize();
    EXPECT_DOUBLE_EQ(size.Kwt(), GetParam().kwt);
    EXPECT_DOUBLE_EQ(size.Dlina(), GetParam().dlina);
    EXPECT_DOUBLE_EQ(size.Visota(), GetParam().visota);
    EXPECT_DOUBLE_EQ(size.Glub(), GetParam().glub);
    EXPECT_DOUBLE_EQ(size.Mas(), GetParam().mas);
    EXPECT_DOUBLE_EQ(size.Litr(), GetParam().litr);
    EXPECT_TRUE(size.Enabled());
    EXPECT_EQ(size.Tip(), lib->Items().back()->Tip());
}

INSTANTIATE_TEST_SUITE_P(Rules, SizeValuesTest,
                         ::testing::Values(ValuesCase{"Columns", [](TMaska&) {}, 850, 400, 300, 100, 12.5,
                                                      3.5},
                                           ValuesCase{"OutputInWatts", [](TMaska& m) { m.SetIsKwt(true); },
                                                      0.85, 400, 300, 100, 12.5, 3.5},
                                           ValuesCase{"FixedValues",
                                                      [](TMaska& m) {
                                                          m.SetDefKwt(1.5);
                                                          m.SetDefDlina(1000);
                                                          m.SetDefVisota(600);
                                                          m.SetDefGlub(80);
                                                          m.SetDefMassa(20);
                                                          m.SetDefLitr(4.25);
                                                      },
                                                      1.5, 1000, 600, 80, 20, 4.25},
                                           ValuesCase{"FixedOutputInWatts",
                                                      [](TMaska& m) {
                                                          m.SetIsKwt(true);
                                                          m.SetDefKwt(1200);
                                                      },
                                                      1.2, 400, 300, 100, 12.5, 3.5},
                                           ValuesCase{"MissingColumnsGiveZero",
                                                      [](TMaska& m) {
                                                          m.SetMassa(20);
                                                          m.SetLitr(-1);
                                                      },
                                                      850, 400, 300, 100, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only a capital Er as the last character marks a pass-through size. A lower-case one, or a
// capital one at the start, does not.
TEST_F(ImportRowsTest, CapitalErAtTheEndMakesThePassThroughSize) {
    Import("A;S1П;900;500\n;S2п;900;500\n;ПS3;900;500");
    const auto& sizes = lib->Items().back()->Items();
    EXPECT_TRUE(sizes[0]->Prohodnoi());
    EXPECT_FALSE(sizes[1]->Prohodnoi());
    EXPECT_FALSE(sizes[2]->Prohodnoi());
}

struct LookUpCase {
    const char* name;
    std::string typeName;
    std::string height; // the height column
    bool seek;          // IsSeekTipVisota
    double fixed;       // DefVisota
    double visota;
};

class LookUpTest : public ImportRowsTest, public ::testing::WithParamInterface<LookUpCase> {};

// The type's comment is its name here, so the height is sought in "R высота ...".
TEST_P(LookUpTest, HeightFromTheComment) {
    mask.SetIsSeekTipVisota(GetParam().seek);
    mask.SetDefVisota(GetParam().fixed);
    Import(GetParam().typeName + ";S;900;500;" + GetParam().height);
    EXPECT_DOUBLE_EQ(LastSize().Visota(), GetParam().visota);
}

// The number after the word fills the height only when both the column and the fixed value are
// empty, unless seeking is on. Then it replaces them, even with 0 when no digits follow, as "x5"
// and a trailing word show. One character after the word is skipped and at most three digits are
// read, so 1000 gives 100. The word matches in any case, and without it the column stays.
INSTANTIATE_TEST_SUITE_P(Rules, LookUpTest,
                         ::testing::Values(LookUpCase{"WhereNoHeight", "R высота 500", "", false, 0, 500},
                                           LookUpCase{"ColumnKept", "R высота 500", "300", false, 0, 300},
                                           LookUpCase{"ColumnReplaced", "R высота 500", "300", true, 0, 500},
                                           LookUpCase{"FixedKept", "R высота 500", "", false, 200, 200},
                                           LookUpCase{"FixedReplaced", "R высота 500", "", true, 200, 500},
                                           LookUpCase{"ThreeDigitsOnly", "R высота 1000", "", false, 0, 100},
                                           LookUpCase{"LetterGivesZero", "R высота x5", "300", true, 0, 0},
                                           LookUpCase{"AnyCase", "R ВыСоТа 450", "", false, 0, 450},
                                           LookUpCase{"OneCharacterSkipped", "R высота:45", "", false, 0, 45},
                                           LookUpCase{"WordAtTheEnd", "R высота", "300", true, 0, 0},
                                           LookUpCase{"NoWord", "R 500", "300", true, 0, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

// With NewEditKoment the type's comment is the mask's text, so a depth of 0 takes 100 from
// "Глубина 100" while 70 is kept. With IsSeekTipGlub on, the 70 is replaced by 100 too.
TEST_F(ImportRowsTest, DepthFromTheMaskCommentWhenItIsTheTypesComment) {
    mask.SetNewEditKoment(true);
    mask.SetKoment(W("панель Глубина 100 мм"));
    Import("A;S1;900;500;0;0\n;S2;900;500;0;70");
    const auto& sizes = lib->Items().back()->Items();
    EXPECT_DOUBLE_EQ(sizes[0]->Glub(), 100);
    EXPECT_DOUBLE_EQ(sizes[1]->Glub(), 70);
    mask.SetIsSeekTipGlub(true);
    Import("A;S1;900;500;0;70");
    EXPECT_DOUBLE_EQ(LastSize().Glub(), 100);
}

// ---- A whole run ----

// Answers the dialog without a window: runs the user's script, counts previews.
class ScriptedForm : public TImportForm {
public:
    // Stands in for the import dialog. ShowModal's true means OK, and LoadData counts previews.
    ScriptedForm(std::function<bool(TImportForm&)> user, int& previews)
        : fUser(std::move(user)), fPreviews(previews) {}
    void LoadData() override { ++fPreviews; }
    bool ShowModal() override { return fUser(*this); }

private:
    std::function<bool(TImportForm&)> fUser;
    // This references the fixture's counter, which must outlive every form the factory makes.
    int& fPreviews;
};

// Records what the import asks of its bar; raises on one chosen step.
class RecordingProgress : public TImportProgress {
public:
    void Start(int aMax) override { log += "start " + std::to_string(aMax) + ";"; }
    void Step() override {
        // The count starts at 1 on the first step, so a failAt of 0 never throws.
        if (++steps == failAt) throw std::runtime_error("disk gone");
    }
    void Hide() override { log += "hide;"; }
    std::string log;
    int steps = 0;
    int failAt = 0;
};

class ImportCsvTest : public ::testing::Test {
protected:
    // Per the expectations below, the mask file's name is the table's full name followed by
    // ".ini".
    void SetUp() override {
        fSeparator = platform::DecimalSeparator();
        platform::SetDecimalSeparator('.');
        Put(table, "A;S1;900;500\n;S2;800;400\nB;S3;700;300\n");
        // Name 0, size name 1, output 2, length 3 are the table's layout.
        Put(maskFile, "[Maska]\nNameTip=0\nNamePrib=1\nKwt=2\nDlina=3\n[Data]\nYesOtherCol=0\nIsKwt=0\n");
    }
    void TearDown() override { platform::SetDecimalSeparator(fSeparator); }

    static void Put(const fs::path& file, std::string_view bytes) {
        platform::WriteFileSafely(file, bytes, platform::Backup::None);
    }

    // Runs ImportCSV on the table with a dialog answered by the user script.
    editor::TImportResult Run(std::function<bool(TImportForm&)> user) {
        // The factory captures this so that each form it makes counts into the fixture's previews.
        // The table path goes in through PathToAnsi, as ImportCSV takes it.
        return TImport(lib.get(), [this, user] { return std::make_unique<ScriptedForm>(user, previews); })
            .ImportCSV(platform::PathToAnsi(table), &progress);
    }

    TMaska SavedMask() const {
        TMaska mask;
        mask.LoadFromFile(maskFile);
        return mask;
    }

    testenv::TempFolder dir;
    fs::path table = dir.Path() / "table.csv";
    fs::path maskFile = dir.Path() / "table.csv.ini";
    std::unique_ptr<TPriborLib> lib = TPriborLib::NewInstance();
    RecordingProgress progress;
    int previews = 0;

private:
    char fSeparator = '.';
};

// Three rows are shown, and the preview loads once. The bar starts at the row count, steps once
// per row and hides. A and B give 2 types and 3 sizes, and the mask change made in the dialog
// reaches both the new type and the saved file.
TEST_F(ImportCsvTest, OkImportsTheRowsAndWritesTheMask) {
    std::size_t rowsShown = 0;
    const editor::TImportResult result = Run([&](TImportForm& form) {
        rowsShown = form.List.size();
        EXPECT_EQ(form.Maska.Dlina(), 3); // loaded before the dialog shows
        form.Maska.SetPostavshik(W("Завод"));
        return true;
    });
    EXPECT_EQ(rowsShown, 3u);
    EXPECT_EQ(previews, 1);
    ASSERT_EQ(lib->Items().size(), 2u);
    EXPECT_EQ(lib->Items()[0]->Items().size(), 2u);
    EXPECT_EQ(lib->Items()[1]->Postavka(), W("Завод"));
    EXPECT_EQ(progress.log, "start 3;hide;");
    EXPECT_EQ(progress.steps, 3);
    EXPECT_EQ(SavedMask().Postavshik(), W("Завод"));
    ASSERT_TRUE(result.imported);
    EXPECT_EQ(result.imported->types, 2);
    EXPECT_EQ(result.imported->sizes, 3);
    EXPECT_EQ(result.imported->skipped, 0);
    EXPECT_EQ(result.maskError, "");
}

// On cancel the bar never starts but still hides. The mask is saved with the dialog's edits, while
// Dlina keeps the 3 read from the file.
TEST_F(ImportCsvTest, CancelAddsNothingAndKeepsTheUsersChanges) {
    const editor::TImportResult result = Run([](TImportForm& form) {
        form.Maska.SetKwt(5);
        form.Maska.SetDefKwt(2.5);
        return false;
    });
    EXPECT_TRUE(lib->Items().empty());
    EXPECT_FALSE(result.imported);
    EXPECT_EQ(progress.log, "hide;");
    const TMaska saved = SavedMask();
    EXPECT_EQ(saved.Kwt(), 5);
    EXPECT_DOUBLE_EQ(saved.DefKwt(), 2.5);
    EXPECT_EQ(saved.Dlina(), 3);
}

TEST_F(ImportCsvTest, EmptyTableAddsNothingAndWritesTheMask) {
    Put(table, "");
    fs::remove(maskFile);
    // The script accepts only when the list it is shown is empty.
    Run([](TImportForm& form) { return form.List.empty(); });
    EXPECT_TRUE(lib->Items().empty());
    EXPECT_TRUE(fs::exists(maskFile));
    EXPECT_EQ(SavedMask().NameTip(), 0); // a new mask's zeros, not the file defaults
}

// The third step throws before the third row. A, with S1 and S2, stays in the library, B never
// comes, and the bar is still hidden and the mask still saved.
TEST_F(ImportCsvTest, FailureKeepsWhatWasAddedAndStillWritesTheMask) {
    progress.failAt = 3;
    EXPECT_THROW(Run([](TImportForm& form) {
                     form.Maska.SetAdress("X");
                     return true;
                 }),
                 std::runtime_error);
    EXPECT_EQ(lib->Items().size(), 1u); // the third row never came
    EXPECT_EQ(progress.log, "start 3;hide;");
    EXPECT_EQ(SavedMask().Adress(), "X");
}

// The table is missing. The FileError names it before any dialog shows, and the mask file stays
// byte for byte as it was, while the bar is still hidden.
TEST_F(ImportCsvTest, UnreadableTableChangesNothing) {
    fs::remove(table);
    const std::string before = platform::ReadWholeFile(maskFile);
    bool shown = false;
    try {
        Run([&](TImportForm&) { return shown = true; });
        FAIL() << "no error";
    } catch (const platform::FileError& e) {
        EXPECT_NE(std::string(e.what()).find(table.string()), std::string::npos) << e.what();
    }
    EXPECT_FALSE(shown);
    EXPECT_TRUE(lib->Items().empty());
    EXPECT_EQ(progress.log, "hide;");
    EXPECT_EQ(platform::ReadWholeFile(maskFile), before);
}

TEST_F(ImportCsvTest, UnwritableMaskLeavesTheImportAndNamesTheFile) {
    // A table name whose mask name is longer than any file name may be.
    table = dir.Path() / (std::string(248, 't') + ".csv");
    std::ofstream(table) << "A;S1;900;500\n;S2;800;400\nB;S3;700;300\n";
    // No mask file exists for this name, so the script sets the column layout itself. The import
    // still adds everything, and the save failure is only reported in maskError.
    const editor::TImportResult result = Run([](TImportForm& form) {
        form.Maska.SetNamePrib(1);
        form.Maska.SetKwt(2);
        form.Maska.SetDlina(3);
        return true;
    });
    EXPECT_EQ(lib->Items().size(), 2u);
    ASSERT_TRUE(result.imported);
    EXPECT_EQ(result.imported->sizes, 3);
    EXPECT_NE(result.maskError.find(table.filename().string() + ".ini"), std::string::npos)
        << result.maskError;
    EXPECT_EQ(progress.log, "start 3;hide;");
}

// A spreadsheet's "Unicode text": the table and its mask in UTF-16, the mask kept in UTF-16.
TEST_F(ImportCsvTest, Utf16TableAndMask) {
    for (const auto order : {platform::Utf16Order::LittleEndian, platform::Utf16Order::BigEndian}) {
        SCOPED_TRACE(static_cast<int>(order));
        Put(table, Utf16(u"Компакт;S1;900;500\r\n;S2;800;400\r\n", order));
        Put(maskFile, Utf16(u"; маска\r\n[Maska]\r\nNameTip=0\r\nNamePrib=1\r\nKwt=2\r\nDlina=3\r\n"
                            u"[Data]\r\nYesOtherCol=0\r\nIsKwt=0\r\nPostav=Завод\r\n",
                            order));
        // The library is replaced on each pass, so counts from the first byte order do not carry
        // into the second.
        lib = TPriborLib::NewInstance();
        Run([](TImportForm&) { return true; });
        ASSERT_EQ(lib->Items().size(), 1u);
        EXPECT_EQ(lib->Items()[0]->NameP(), W("Компакт"));
        EXPECT_EQ(lib->Items()[0]->Postavka(), W("Завод"));
        EXPECT_EQ(lib->Items()[0]->Items().size(), 2u);
        const std::string saved = platform::ReadWholeFile(maskFile);
        EXPECT_EQ(platform::Utf16FileOrder(saved), order);
        // Dropping the fragment's first two bytes lets the remaining UTF-16 image, the comment
        // line and first keys, be found inside the saved file.
        EXPECT_NE(saved.find(Utf16(u"; маска\r\n[Maska]\r\nNameTip=0\r\n", order).substr(2)),
                  std::string::npos);
        EXPECT_EQ(saved.find("IsSeekTipLitr"), std::string::npos) << "no 8-bit text appended";
    }
}

} // namespace
