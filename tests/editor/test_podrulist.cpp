/*
 * Tests for TPodRuList, the list of valve texts chosen by maker key (Postavka) and system key
 * (tipSystem). ValveList builds a fresh list from the keys and copies its Items(). The tests check
 * counts per maker, exact texts and single bytes in CP1251, which texts repeat within a list,
 * where tabs appear, and that every setter rebuilds the list. They also check that other key
 * values give the same lists and that Strings throws outside the list.
 */
#include "editor/podrulist.h"

#include "platform/cp1251.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using editor::TPodRuList;
using platform::Utf8ToCp1251;

// Keys set the way the editor sets them: maker, device kind, riser system.
std::vector<std::string> ValveList(int postavka, int tipSystem, int tipPrib = 99) {
    // Each setter rebuilds the list from all keys set so far, as EverySetterRefillsFromScratch
    // shows. So the list returned here reflects all three keys, whatever order they were set in.
    TPodRuList list;
    list.SetPostavka(static_cast<std::uint8_t>(postavka));
    list.SettipPrib(static_cast<std::uint16_t>(tipPrib));
    list.SettipSystem(static_cast<std::uint8_t>(tipSystem));
    return list.Items();
}

// A default list has every key at zero, and maker 0 selects no entries in either system, so it
// starts empty.
TEST(PodRuList, NewListIsEmptyWithZeroKeys) {
    TPodRuList list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.tipSystem(), 0);
    EXPECT_EQ(list.tipPrib(), 0);
    EXPECT_EQ(list.Postavka(), 0);
}

// Expected sizes for one maker: onePipe is the list for tipSystem 0, twoPipe the list for
// tipSystem 1.
struct MakerCounts {
    int postavka;
    int onePipe;
    int twoPipe;
    // Maker 16 has 18 + 18 entries but only 17 distinct texts, so almost every text appears in
    // both lists and some repeat within one.
    int texts; // distinct texts over both lists
};

// Rows for makers 0 to 21 in order; makers 0, 18 and 21 have empty lists. The columns add up to
// 246 + 330 = 576, the total checked in AllListsHold576Entries.
const MakerCounts kCounts[] = {
    {0, 0, 0, 0},  {1, 24, 29, 39},  {2, 8, 26, 33},  {3, 42, 31, 41},  {4, 2, 13, 15},   {5, 3, 3, 3},
    {6, 5, 4, 5},  {7, 13, 16, 20},  {8, 14, 18, 26}, {9, 14, 13, 15},  {10, 2, 9, 11},   {11, 2, 4, 4},
    {12, 1, 1, 1}, {13, 27, 43, 50}, {14, 3, 3, 3},   {15, 20, 21, 25}, {16, 18, 18, 17}, {17, 38, 57, 89},
    {18, 0, 0, 0}, {19, 8, 8, 8},    {20, 2, 13, 15}, {21, 0, 0, 0},
};

TEST(PodRuList, EntryCountsPerMaker) {
    for (const MakerCounts& maker : kCounts) {
        SCOPED_TRACE(maker.postavka);
        const auto onePipe = ValveList(maker.postavka, 0);
        const auto twoPipe = ValveList(maker.postavka, 1);
        EXPECT_EQ(onePipe.size(), static_cast<std::size_t>(maker.onePipe));
        EXPECT_EQ(twoPipe.size(), static_cast<std::size_t>(maker.twoPipe));
        std::vector<std::string> texts = onePipe;
        texts.insert(texts.end(), twoPipe.begin(), twoPipe.end());
        std::ranges::sort(texts);
        // std::ranges::unique moves the duplicates to the end and returns them as a subrange,
        // whose begin is the end of the distinct run. Maker 12 has one identical text in each
        // list, so it yields 1.
        EXPECT_EQ(std::ranges::unique(texts).begin() - texts.begin(), maker.texts);
    }
    // Every maker key above the table, up to the full 8-bit range, must select nothing.
    for (int postavka = 22; postavka <= 255; ++postavka) {
        EXPECT_TRUE(ValveList(postavka, 0).empty()) << postavka;
        EXPECT_TRUE(ValveList(postavka, 1).empty()) << postavka;
    }
}

// A cross-check of kCounts against the whole key range: any list outside makers 1 to 20 would
// raise the total above 576.
TEST(PodRuList, AllListsHold576Entries) {
    std::size_t total = 0;
    for (int postavka = 0; postavka <= 255; ++postavka)
        total += ValveList(postavka, 0).size() + ValveList(postavka, 1).size();
    EXPECT_EQ(total, 576u);
}

// utf8 is converted to CP1251 before comparing, so the list itself holds single-byte CP1251 text.
struct TextAt {
    int postavka;
    int tipSystem;
    int position;
    const char* utf8;
};

const TextAt kTexts[] = {
    {1, 0, 0, "HERZ-RL-1-E Вентиль запорный прямой"},
    {1, 0, 23, "HERZ-3000 узел Dy=15 с термостатическим клапаном угловой"},
    {1, 1, 5, "HERZ-ТS-90-V,проходной, с скрытой настройкой"},
    {1, 1, 28, "HERZ-3000 узел Dy=15 с термостатическим клапаном угловой"},
    {2, 0, 0, "RA-G,Клапан угловой,внутр. резьба"},
    {2, 1, 16, "RA 15/6TB,Гарнитура \"рапира\" для нижн, бок присоединение, R 1/2"},
    {2, 1, 25, "VHS Гарнитура для нижнего присоединения к радиатору, прямой, G 3/4"},
    {3, 0, 7, "Терморегулирующий четырёхходовой вентиль FV 1420 C12 зонд"},
    {3, 0, 41, "Запорный вентиль прямой  FV 1400"},
    {3, 1, 0, "Узел нижнего подключения с регулирующим вентелем, прямой зонд FV 1450"},
    {3, 1, 2, "Регулирующий вентиль угловой  FV 1615"},
    {4, 0, 1, "Узел Comap 975 угловой регулируемый донный"},
    {4, 1, 12, "Узел Comap 975 угловой регулируемый для радиаторов с нижней подводкой"},
    {5, 1, 2, "TVE-S Термостат эксцентр. угловой с предустановкой"},
    {6, 0, 1, "КРТ  Кран трёхходовой"},
    {6, 1, 1, "КРПП Кран регулирующий проходной пробковый"},
    {7, 1, 4, "Vekotec Узел прямой терморегулирующий донный"},
    {7, 1, 15, "Вентильная вставка типа Premium, без т/головки"},
    {8, 0, 1, "Серия АZ, Вентиль проходной, высокой пропускной способности"},
    {8, 1, 0, "Серия А, Вентиль проходной"},
    {8, 1, 17, "Optibal,Кран шаровой"},
    {9, 0, 13, "Optibal,Кран шаровой"},
    {9, 1, 4, "RBM,угловой для труб из стали"},
    {10, 0, 1, "Вентиль VEN,ручной проходной"},
    {10, 1, 8, "VPD, под привод, мини комби-клапан с преднастройкой расхода, прямой"},
    {11, 1, 3, "Вентиль ТРА-М, угловой"},
    {12, 0, 0, "Вентиль Абстракт, встроенный "},
    {12, 1, 0, "Вентиль Абстракт, встроенный "},
    {13, 0, 3, "V2000, тип UBG, угловой (NF)"},
    {13, 0, 7, "V2000, тип UBG, проходной,с наружной резьбой G 3/4\""},
    {13, 0, 8, "V2000, тип UBG, проходной с изогнутым "},
    {13, 1, 23, "Cерия MARS, проходной, с ручным приводом, с возм. последующей установки термостата"},
    {13, 1, 42, "V2270,Клапан распредительный для 2-х тр,запорный, прямой"},
    {14, 0, 2, "Кран шаровой стандартнопроходной приварной"},
    {15, 0, 4, "R1/2\tG3/4,Гарнитур нижнего подключения, проходной"},
    {15, 0, 13,
     "Латунный шаровый кран БАЛЛОФИКС,Тmax=150,Ру 16,стандар)тный проход, \"рукоятка\", резьба нр/нр"},
    {15, 1, 0, "Термостатический клапан, проходной"},
    {15, 1, 11, "R1/2\tRp1/2,Гарнитур бокового подключения, осевой"},
    {16, 0, 3, "Осевой термостатический вентиль"},
    {16, 1, 14, "Угловой \"456 M Eco\""},
    {17, 0, 8, "RD Радиаторный вентиль Easy,прямой, с простой регулировкой, для стальной трубы"},
    {17, 1, 36, "Кран шаровый Ideal, полнопроходной, НР-ВР,ручка-рычаг"},
    {17, 1, 45, "Кран шаровый Orient, редуцированный, ВР-ВР, ручка — рычаг"},
    {17, 1, 56,
     "M184,распределитель, соединение с  ОП: G 3/4 внутр. резьба, настенное присоединение для медной и "
     "пластиковой трубы (евроконус)"},
    {19, 0, 6, "Обратный латунный клапан \"TAEN\""},
    {19, 1, 7, "Клапан обратный чугунный межфланцевый, Корпус-GG25, диск-GGG40,седло-EPDM, Траб.= -10/+130С"},
    {20, 0, 1, "Ручной регулировочный вентиль, угловой, пред настройка, откл."},
    {20, 1, 12, "Термостатический вентиль, угловой, с преднастройкой, М 30*1,5 евроконус G 3/4"},
};

TEST(PodRuList, ExactTextsAtPositions) {
    for (const TextAt& row : kTexts) {
        SCOPED_TRACE(testing::Message() << row.postavka << '/' << row.tipSystem << '/' << row.position);
        const auto list = ValveList(row.postavka, row.tipSystem);
        // ASSERT_LT returns from the whole test, so a list that is too short stops the remaining
        // rows instead of indexing out of range.
        ASSERT_LT(row.position, static_cast<int>(list.size()));
        EXPECT_EQ(list[static_cast<std::size_t>(row.position)], Utf8ToCp1251(row.utf8));
    }
}

// In CP1251 each character is one byte, so offset is also the character index: the Т in "HERZ-ТS"
// is at offset 5.
struct ByteAt {
    int postavka;
    int tipSystem;
    int position;
    std::size_t offset;
    char byte;
};

// Single 1251 bytes where a text mixes alphabets or holds a character beyond the Cyrillic letters.
const ByteAt kBytes[] = {
    {1, 1, 5, 5, '\xD2'},    // Cyrillic Т in "HERZ-ТS-90-V"
    {1, 1, 5, 6, 'S'},       // Latin S after it
    {1, 0, 17, 14, '\xC5'},  // Cyrillic Е in "CaLis-TS-Е-3D"
    {8, 0, 1, 6, '\xC0'},    // Cyrillic А in "АZ"
    {8, 0, 1, 7, 'Z'},       // Latin Z after it
    {13, 1, 23, 0, 'C'},     // Latin C in "Cерия"
    {13, 1, 23, 1, '\xE5'},  // Cyrillic е after it
    {15, 0, 13, 32, '\xD2'}, // Cyrillic Т in "Тmax"
    {3, 0, 7, 23, '\xB8'},   // ё
    {17, 1, 45, 50, '\x97'}, // em dash
    {15, 0, 4, 4, '\t'},     // tab between the two thread sizes
    {12, 0, 0, 28, ' '},     // trailing blank
};

TEST(PodRuList, MixedAlphabetsAndSpecialCharactersAreExact1251Bytes) {
    for (const ByteAt& row : kBytes) {
        SCOPED_TRACE(testing::Message()
                     << row.postavka << '/' << row.tipSystem << '/' << row.position << '@' << row.offset);
        const auto list = ValveList(row.postavka, row.tipSystem);
        ASSERT_LT(row.position, static_cast<int>(list.size()));
        const std::string& text = list[static_cast<std::size_t>(row.position)];
        // Offsets past the end stop the test here, before text[row.offset] is read.
        ASSERT_LT(row.offset, text.size());
        EXPECT_EQ(text[row.offset], row.byte);
    }
    // "Вентиль Абстракт, встроенный " has 28 characters before its trailing blank, so 29 bytes
    // shows the blank is kept and each character takes one byte.
    EXPECT_EQ(ValveList(12, 0).at(0).size(), 29u);
}

// A text that occurs more than once in one list, with the ascending positions where it sits.
struct Repeat {
    int postavka;
    int tipSystem;
    std::vector<int> positions;
};

// Every text that occurs more than once in a list, by the positions it holds.
const Repeat kRepeats[] = {
    {2, 1, {20, 21}}, {3, 0, {6, 7}},  {13, 0, {3, 5, 6}}, {13, 1, {7, 9, 10}},
    {16, 0, {2, 3}},  {16, 1, {2, 3}}, {17, 0, {4, 8}},    {17, 1, {34, 36}},
};

// Lists with no row in kRepeats must have no repeated text at all, so this also proves the other
// lists hold only distinct texts.
TEST(PodRuList, RepeatedTextsKeepEveryPosition) {
    for (int postavka = 0; postavka <= 21; ++postavka)
        for (int tipSystem : {0, 1}) {
            SCOPED_TRACE(testing::Message() << postavka << '/' << tipSystem);
            std::map<std::string, std::vector<int>> positionsOf;
            const auto list = ValveList(postavka, tipSystem);
            for (std::size_t i = 0; i < list.size(); ++i)
                positionsOf[list[i]].push_back(static_cast<int>(i));
            std::vector<std::vector<int>> repeated;
            for (const auto& [text, positions] : positionsOf)
                if (positions.size() > 1) repeated.push_back(positions);
            std::vector<std::vector<int>> expected;
            for (const Repeat& r : kRepeats)
                if (r.postavka == postavka && r.tipSystem == tipSystem) expected.push_back(r.positions);
            // The map orders groups by text, so sorting puts them in order of their position
            // vectors. Each key has at most one kRepeats row, so expected needs no sorting.
            std::ranges::sort(repeated);
            EXPECT_EQ(repeated, expected);
        }
}

// Maker 15 holds the only tabs: positions 4 to 10 in system 0 and 5 to 11 in system 1 hold exactly
// one tab each, and every other entry holds none.
TEST(PodRuList, TabsOnlyInTheBroenFittings) {
    const struct {
        int tipSystem;
        int first;
        int last;
    } ranges[] = {{0, 4, 10}, {1, 5, 11}};
    for (const auto& range : ranges) {
        const auto list = ValveList(15, range.tipSystem);
        for (int i = 0; i < static_cast<int>(list.size()); ++i) {
            const auto tabs = std::ranges::count(list[static_cast<std::size_t>(i)], '\t');
            EXPECT_EQ(tabs, i >= range.first && i <= range.last ? 1 : 0) << range.tipSystem << '/' << i;
        }
    }
}

// With tipSystem still 0, maker 3 gives 42 entries. Setting tipPrib keeps that count, and
// tipSystem 1 gives the 31 entries of the kCounts row for maker 3.
TEST(PodRuList, EverySetterRefillsFromScratch) {
    TPodRuList list;
    list.SetPostavka(3);
    EXPECT_EQ(list.Count(), 42);
    list.SettipPrib(99);
    EXPECT_EQ(list.Count(), 42);
    list.SettipSystem(1);
    EXPECT_EQ(list.Count(), 31);
    const auto twoPipe = list.Items();

    // The same value again refills rather than appends.
    list.SetPostavka(3);
    // Setting the same keys again must give exactly the same entries, not 31 more appended.
    list.SettipPrib(99);
    list.SettipSystem(1);
    EXPECT_EQ(list.Items(), twoPipe);
    EXPECT_EQ(list.Postavka(), 3);
    EXPECT_EQ(list.tipPrib(), 99);
    EXPECT_EQ(list.tipSystem(), 1);

    // tipSystem stays 1 across the maker change, so 13 is maker 20's count for that system. Maker
    // 0 then empties the list.
    list.SetPostavka(20);
    EXPECT_EQ(list.Count(), 13);
    list.SetPostavka(0);
    EXPECT_EQ(list.Count(), 0);
}

// tipSystem 255 gives the same list as 1. The tipPrib values 0, 1 and 65535 give the same lists as
// 99.
TEST(PodRuList, OtherKeyValuesSelectTheSameLists) {
    for (int postavka = 0; postavka <= 255; ++postavka) {
        SCOPED_TRACE(postavka);
        EXPECT_EQ(ValveList(postavka, 255), ValveList(postavka, 1));
        for (int tipSystem : {0, 1}) {
            const auto editorList = ValveList(postavka, tipSystem, 99);
            for (int tipPrib : {0, 1, 65535})
                EXPECT_EQ(ValveList(postavka, tipSystem, tipPrib), editorList) << tipPrib;
        }
    }
}

// Maker 12 has a single entry in system 0. Strings(0) must return it, and both index 1 and index
// -1 must throw std::out_of_range.
TEST(PodRuList, PositionBeyondTheListThrows) {
    TPodRuList list;
    list.SetPostavka(12);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Strings(0), list.Items()[0]);
    EXPECT_THROW(list.Strings(1), std::out_of_range);
    EXPECT_THROW(list.Strings(-1), std::out_of_range);
}

} // namespace
