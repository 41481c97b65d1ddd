/*
 * Tests number and date conversion under process-wide settings: FormatFloat with 0 and # patterns,
 * FloatToStr with fifteen significant digits, and parsing by TryStrToFloat, StrToFloat and
 * TryStrToInt. It also tests dates held as day numbers, with DateToStr and TryStrToDate following
 * the short date format and the date separator. The fixture sets a comma, dd/MM/yyyy and a dot
 * before each test and restores the previous settings after it, so a test may change them freely.
 * Two tests cross-check a large generated set of doubles: the shortcut formatting against the
 * exact expansion, and TryStrToFloat against std::from_chars. Each keeps at most ten differences
 * for its message.
 */
#include "platform/numformat.h"

#include "platform/decimaldigits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Every test starts from the Russian settings and leaves the process as it found it.
class NumFormatTest : public testing::Test {
protected:
    // These are the settings every expectation below is written for: a comma separator,
    // dd/MM/yyyy, and a dot between date parts.
    void SetUp() override {
        SetDecimalSeparator(',');
        SetShortDateFormat("dd/MM/yyyy");
        SetDateSeparator('.');
    }
    void TearDown() override {
        SetDecimalSeparator(decimalSeparator_);
        SetShortDateFormat(shortDateFormat_);
        SetDateSeparator(dateSeparator_);
    }

private:
    // These members initialize when the fixture is built, before SetUp runs, so they hold the
    // settings the process had; TearDown puts those back.
    char decimalSeparator_ = DecimalSeparator();
    std::string shortDateFormat_ = ShortDateFormat();
    char dateSeparator_ = DateSeparator();
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

// Rounding is decided on the exact binary value, not on its shortest decimal text. 0.125 is
// exactly a half and goes away from zero to 0,13, while 2.675 is stored just below the half and
// gives 2,67. Optional # places drop trailing zeros and required 0 places keep them. A result that
// rounds to zero carries no minus sign, and 00.0 pads the whole part to two digits.
TEST_F(NumFormatTest, FormatFloatRoundsHalvesAwayFromZeroOnTheExactValue) {
    struct Case {
        const char* pattern;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {"0.#", 12.25, "12,3"},
        {"0", 59.5, "60"},
        {"0", -59.5, "-60"},
        {"0", 0.5, "1"},
        {"0", 0.49999999999999994, "0"},
        {"0.##", 0.125, "0,13"},
        {"0.##", -0.125, "-0,13"},
        {"0.##", 2.675, "2,67"},     // 2.67499999...
        {"0.##", 1.005, "1"},        // 1.00499999...
        {"0.000", 0.0005, "0,001"},  // 0.000500000...01
        {"0.000", -0.0004, "0,000"}, // rounds to zero: no minus sign
        {"0.000", 2.4 / 1000, "0,002"},
        {"0.000", 0.2 / 1000, "0,000"},
        {"0.000", 0.01, "0,010"},
        {"0.000", -1.5, "-1,500"},
        {"0.000", 1234567.0, "1234567,000"},
        {"0.####", 1.0, "1"},
        {"0.####", 1.23456, "1,2346"},
        {"0.####", 0.00004, "0"},
        {"0.####", 0.00005, "0,0001"},
        {"0.###", 1.0005, "1"},
        {"0.#", 0.96, "1"},
        {"0.#", 9.96, "10"},
        {"0.#", 0.15, "0,1"}, // 0.1499999...
        {"0.#", 0.05, "0,1"},
        {"0", 0.0, "0"},
        {"0", -0.0, "0"},
        {"0", 1e20, "100000000000000000000"},
        {"0", 4503599627370495.5, "4503599627370496"}, // 2^52 - 1/2
        {"0.0", -0.0, "0,0"},
        {"0", 4.9406564584124654e-324, "0"},
        {"0.0#", 3.0, "3,0"},
        {"0.0#", 3.456, "3,46"},
        {"00.0", 5.25, "05,3"},
        {"0", kNaN, "NAN"},
        {"0.##", kInf, "INF"},
        {"0.##", -kInf, "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(c.pattern, c.value), c.text) << c.pattern << " " << c.value;
}

// Every digit of the stored binary value is written, not zeros after the seventeenth significant
// digit.
TEST_F(NumFormatTest, FormatFloatWritesHugeValuesExactly) {
    EXPECT_EQ(FormatFloat("0", 1e300),
              "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080"
              "4478640437044438328838781769425232353604305756447921847867069828483872009265758037378302337947"
              "8809005936895323497079994508111903896764088007465274278014249457925878882005684283811566947219"
              "6386865459400540160");
    EXPECT_EQ(FormatFloat("0.###", -DBL_MAX),
              "-17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955863"
              "2766878171540458953514382464234321326889464182768467546703537516986049910576551282076245490090"
              "3893289440758685084551339423045832369032229481658085593321233482747978262041447231687381771809"
              "19299881250404026184124858368");
}

namespace {

// Values where taking the shortest digits for the exact ones could go wrong: every magnitude,
// subnormals, few decimals, binary fractions, and values on and beside halfway points.
std::vector<double> ValuesToRound() {
    // A fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 random(20240501);
    std::vector<double> values;
    // anySign adds the value or its negation, chosen by one random bit.
    const auto anySign = [&](double value) { values.push_back(random() % 2 ? value : -value); };
    std::uniform_real_distribution<double> mantissa(1, 10);
    std::uniform_int_distribution<int> power(-9, 16);
    // Mantissas from 1 to 10, scaled by 1e-9 up to 1e16.
    for (int i = 0; i < 30000; ++i)
        anySign(mantissa(random) * std::pow(10.0, power(random)));
    for (int i = 0; i < 5000; ++i) {
        anySign(std::bit_cast<double>(random()));       // any exponent, NaN and infinities included
        anySign(std::bit_cast<double>(random() >> 12)); // subnormal
        anySign(static_cast<double>(i) * DBL_TRUE_MIN); // subnormal with few digits
    }
    for (int k = 0; k < 20000; ++k) {
        // k/1000 gives short decimals up to 20. The next line gives whole numbers below 1e12 with
        // three decimals, and the one after gives exact eighths below 2^30.
        anySign(k / 1000.0);
        anySign(static_cast<double>(random() % 1000000000000) / 1000);
        anySign(static_cast<double>(random() % (std::uint64_t{1} << 33)) / 8);
    }
    // The doubles nearest to halfway points of 0 to 7, 15 and 22 decimals, and their neighbours.
    const auto withNeighbours = [&](double value) {
        for (double near : {value, std::nextafter(value, 0.0), std::nextafter(value, kInf)})
            anySign(near);
    };
    for (int decimals : {0, 1, 2, 3, 4, 5, 6, 7, 15, 22}) {
        // (2m + 1) / twoSteps is m plus one half in the last decimal place. With 2 decimals and m
        // = 267, it is 535/200, the half 2.675 between 2.67 and 2.68; the stored double lies just
        // beside it.
        const double twoSteps = 2 * std::pow(10.0, decimals);
        for (int i = 0; i < 1500; ++i)
            withNeighbours((2 * static_cast<double>(random() % 1000000000) + 1) / twoSteps);
    }
    // Halfway points of 15 significant digits, and their neighbours, from 1e-6 to 1e16.
    for (int i = 0; i < 5000; ++i) {
        // A 15-digit whole number plus one half, divided by 10 to a power from -1 to 19.
        const double digits = static_cast<double>(100000000000000 + random() % 900000000000000) + 0.5;
        withNeighbours(digits / std::pow(10.0, static_cast<int>(random() % 21) - 1));
    }
    // Where scaling by a power of ten stops: whole numbers about 2^52 and 2^53 and, for every
    // pattern's decimals, values whose scaled form lies there; powers of ten from 1e-25 to 1e25.
    for (double edge : {0x1p52, 0x1p53}) {
        // Above 2^52 doubles have no fractional part, and above 2^53 they step by 2. Dividing edge
        // + k/2 by 10^decimals puts the value times 10^decimals right where those steps begin.
        for (int decimals = 0; decimals <= 7; ++decimals)
            for (int k = -20; k <= 20; ++k)
                withNeighbours((edge + k / 2.0) / std::pow(10.0, decimals));
    }
    for (int power = -25; power <= 25; ++power)
        withNeighbours(std::pow(10.0, power));
    // Sums as a catalog holds them, whose shortest texts have 16 or 17 digits.
    for (int r = 0; r < 1000; ++r) {
        // Products with 0.1 and 0.137 are inexact, so these values carry long shortest texts.
        anySign(1.5 + r * 0.1);
        anySign(0.25 + r * 0.137);
    }
    // Both signed zeros are added, since the cases above expect -0.0 to format like 0.
    values.insert(values.end(), {0.0, -0.0});
    return values;
}

// The shortest text that reads back as the value.
std::string RoundTrip(double value) {
    // std::to_chars with no format writes the shortest text that reads back exactly. 32 characters
    // are more than any double needs, and the returned ptr marks the end.
    std::array<char, 32> text;
    return {text.data(), std::to_chars(text.data(), text.data() + text.size(), value).ptr};
}

} // namespace

// Every generated value is formatted with each pattern and by FloatToStr, once by the shortcut and
// once by the exact expansion, under both separators. The two texts must match byte for byte. The
// 22- and 23-decimal patterns sit on and just past 10^22, the largest power of ten a double holds
// exactly. Each kept difference carries the value's shortest text so it can be reproduced.
TEST_F(NumFormatTest, TheShortcutWritesWhatTheExactExpansionWrites) {
    using detail::Expansion;
    // The catalog's patterns, required decimals and whole digits, up to the 22 decimals of the
    // largest exact power of ten and beyond it.
    const char* patterns[] = {"0",
                              "0.#",
                              "0.##",
                              "0.###",
                              "0.####",
                              "0.000",
                              "00.0#",
                              "0.000000",
                              "0.0000000",
                              "0000000000000000.0#",
                              "0.######################",
                              "0.#######################"};
    const std::vector<double> values = ValuesToRound();
    std::vector<std::string> differences;
    const auto compare = [&](std::string_view what, double value, const std::string& shortcut,
                             const std::string& exact) {
        if (shortcut != exact && differences.size() < 10)
            differences.push_back(std::string(what) + " " + RoundTrip(value) + ": " + shortcut + " / " +
                                  exact);
    };
    for (const char separator : {',', '.'}) {
        SetDecimalSeparator(separator);
        for (double value : values) {
            for (const char* pattern : patterns)
                compare(pattern, value, detail::FormatFloat(pattern, value, Expansion::Shortcut),
                        detail::FormatFloat(pattern, value, Expansion::Exact));
            compare("general", value, detail::FloatToStr(value, Expansion::Shortcut),
                    detail::FloatToStr(value, Expansion::Exact));
        }
    }
    EXPECT_TRUE(differences.empty()) << testing::PrintToString(differences);
}

// An empty pattern, a leading point, a lone #, a 0 after a #, grouping, an exponent and stray
// characters each raise invalid_argument.
TEST_F(NumFormatTest, FormatFloatRejectsOtherPatterns) {
    for (const char* pattern : {"", ".0", "#", "0.#0", "#,##0.00", "0.0E+00", "0x"})
        EXPECT_THROW(FormatFloat(pattern, 1.0), std::invalid_argument) << pattern;
}

// Fifteen significant digits, halves rounded away from zero, trailing zeros dropped. E notation
// takes over once the rounded value has sixteen whole digits or is below 1e-5: 0.00001 stays
// plain, while 0.0000099 becomes 9,9E-6. The exponent has no plus sign and no leading zeros.
TEST_F(NumFormatTest, FloatToStrWritesFifteenSignificantDigits) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.0, "1"},
        {-2.5, "-2,5"},
        {0.1, "0,1"},
        {0.1 + 0.2, "0,3"},
        {1.0 / 3, "0,333333333333333"},
        {2.0 / 3, "0,666666666666667"},
        {100.0, "100"},
        {123456789012345.0, "123456789012345"},
        {123456789012344.5, "123456789012345"}, // a half, not rounded to even
        {1.6000000000000001, "1,6"},
        {999999999999999.9, "1E15"}, // rounds up into sixteen whole digits
        {1e15, "1E15"},
        {1234567890123456.0, "1,23456789012346E15"},
        {1e20, "1E20"},
        {0.0001234, "0,0001234"},
        {0.00001, "0,00001"},
        {0.0000099, "9,9E-6"},
        {1.5e-7, "1,5E-7"},
        {-1.5e-7, "-1,5E-7"},
        {1e-300, "1E-300"},
        {4.9406564584124654e-324, "4,94065645841247E-324"},
        {DBL_MAX, "1,79769313486232E308"},
        {kNaN, "NAN"},
        {-kInf, "-INF"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FloatToStr(value), text) << value;
}

// Only the separator in force is accepted when reading: with a point, 2,5 fails, and with a comma,
// 2.5 fails. E notation uses it too.
TEST_F(NumFormatTest, TheSeparatorInForceIsUsed) {
    SetDecimalSeparator('.');
    EXPECT_EQ(FormatFloat("0.000", 2.5), "2.500");
    EXPECT_EQ(FloatToStr(-0.5), "-0.5");
    EXPECT_EQ(FloatToStr(1.5e-7), "1.5E-7");
    double value = 0;
    EXPECT_TRUE(TryStrToFloat("2.5", value));
    EXPECT_EQ(value, 2.5);
    EXPECT_FALSE(TryStrToFloat("2,5", value));
    SetDecimalSeparator(',');
    EXPECT_EQ(FormatFloat("0.000", 2.5), "2,500");
    EXPECT_FALSE(TryStrToFloat("2.5", value));
}

// Accepted: a sign, digits on at least one side of the separator, and an optional exponent with
// its own sign. Rejected: blanks, inf, nan, hex, a second sign, a non-ASCII digit and an exponent
// without digits. 1e400 fails instead of giving infinity, and value keeps -99 on every failure.
TEST_F(NumFormatTest, TryStrToFloat) {
    const std::pair<const char*, double> valid[] = {
        {"0", 0.0},         {"1,5", 1.5}, {"-1,5", -1.5},  {"+2", 2.0},        {"1,", 1.0},
        {",5", 0.5},        {"007", 7.0}, {"1E3", 1000.0}, {"1,5e-3", 0.0015}, {"2e+2", 200.0},
        {"1,5E20", 1.5e20}, {"-0", -0.0}, {"0,1", 0.1},    {"2,675", 2.675},   {"1e-5", 0.00001},
    };
    for (const auto& [text, expected] : valid) {
        double value = -99;
        EXPECT_TRUE(TryStrToFloat(text, value)) << text;
        EXPECT_EQ(value, expected) << text;
    }
    const char* invalid[] = {"",    "-",   ",",    "+",     "1.5",    "1,5,3", " 1",   "1 ",
                             "1e",  "1e+", "e5",   ",e5",   "inf",    "nan",   "0x10", "1_0",
                             "--1", "+-1", "1,5x", "1e400", "-1e400", "1e5,5", "١"};
    for (const char* text : invalid) {
        double value = -99;
        EXPECT_FALSE(TryStrToFloat(text, value)) << text;
        EXPECT_EQ(value, -99) << text; // untouched on failure
    }
}

TEST_F(NumFormatTest, TryStrToFloatReadsWhatFromCharsReads) {
    // Numbers as formatting writes them, long and short, and digit strings of every length with the
    // point anywhere and exponents around the range of exact powers of ten.
    std::vector<std::string> texts;
    // Each finite value gives three texts: the shortest, and fixed and scientific with 20 digits
    // after the point.
    for (double value : ValuesToRound()) {
        if (!std::isfinite(value)) continue;
        std::array<char, 400> text;
        texts.push_back(RoundTrip(value));
        for (const auto format : {std::chars_format::fixed, std::chars_format::scientific})
            texts.emplace_back(text.data(),
                               std::to_chars(text.data(), text.data() + text.size(), value, format, 20).ptr);
    }
    std::mt19937_64 random(7);
    for (int n = 0; n < 100000; ++n) {
        std::string text = random() % 2 ? "-" : "";
        const int digits = 1 + static_cast<int>(random() % 25);
        // point runs from 0 to digits. 0 puts the point first, as in .5, while digits puts none,
        // since the loop ends before reaching it.
        const int point = static_cast<int>(random() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point) text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        // Half the texts get an e and an exponent from -40 to 40.
        if (random() % 2) (text += 'e') += std::to_string(static_cast<int>(random() % 81) - 40);
        texts.push_back(text);
    }
    std::vector<std::string> differences;
    // from_chars sets the expectation, and an out-of-range or partly read text counts as invalid.
    // Once the point becomes a comma, TryStrToFloat must agree on validity and on the exact bits,
    // so -0 and 0 count as different.
    for (const std::string& text : texts) {
        double expected = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), expected);
        const bool valid = error == std::errc{} && end == text.data() + text.size();
        std::string withComma = text;
        std::replace(withComma.begin(), withComma.end(), '.', ',');
        double read = 0;
        const bool readOk = TryStrToFloat(withComma, read);
        if ((readOk != valid ||
             std::bit_cast<std::uint64_t>(read) != std::bit_cast<std::uint64_t>(expected)) &&
            differences.size() < 10)
            differences.push_back(withComma);
    }
    EXPECT_TRUE(differences.empty()) << testing::PrintToString(differences);
}

// FloatToStr keeps only fifteen digits, so EXPECT_DOUBLE_EQ allows the few units in the last place
// that this can lose; the E forms must read back as well.
TEST_F(NumFormatTest, GeneralNumberTextsReadBack) {
    for (double value : {0.0, -2.5, 0.1, 123456.789, 1.5e-7, 1e20, 12345678901234.5}) {
        double read = 0;
        ASSERT_TRUE(TryStrToFloat(FloatToStr(value), read)) << value;
        EXPECT_DOUBLE_EQ(read, value);
    }
}

// StrToFloat returns the value or throws ConvertError with exactly this message, quoting the text.
TEST_F(NumFormatTest, StrToFloatRaisesNamingTheText) {
    EXPECT_EQ(StrToFloat("-3,25"), -3.25);
    try {
        StrToFloat("abc");
        FAIL() << "no ConvertError";
    } catch (const ConvertError& error) {
        EXPECT_STREQ(error.what(), "'abc' is not a valid floating point value");
    }
}

// TryStrToInt reads a long long in decimal, or with a 0x or 0X prefix after an optional sign; a $
// prefix, blanks and trailing characters fail. Values past the range fail, 0x8000000000000000
// included, so hex does not wrap to negative; value keeps -99 on failure.
TEST(TryStrToIntTest, DecimalAndHexadecimal) {
    const std::pair<const char*, long long> valid[] = {
        {"0", 0},
        {"-17", -17},
        {"+5", 5},
        {"0042", 42},
        {"0x1a", 26},
        {"0X1A", 26},
        {"-0x10", -16},
        {"9223372036854775807", LLONG_MAX},
        {"-9223372036854775808", LLONG_MIN},
        {"0x7FFFFFFFFFFFFFFF", LLONG_MAX},
    };
    for (const auto& [text, expected] : valid) {
        long long value = -99;
        EXPECT_TRUE(TryStrToInt(text, value)) << text;
        EXPECT_EQ(value, expected) << text;
    }
    const char* invalid[] = {"",
                             "-",
                             "+",
                             "0x",
                             "$",
                             "$FF",
                             "-$10",
                             "1.0",
                             " 1",
                             "1 ",
                             "12a",
                             "0xG",
                             "$-1",
                             "--1",
                             "+-1",
                             "0x+1",
                             "0x0x1",
                             "1e3",
                             "9223372036854775808",
                             "-9223372036854775809",
                             "0x8000000000000000",
                             "99999999999999999999999"};
    for (const char* text : invalid) {
        long long value = -99;
        EXPECT_FALSE(TryStrToInt(text, value)) << text;
        EXPECT_EQ(value, -99) << text;
    }
}

// Day 0 is 1899-12-30, and 1900-03-01 is day 61 because 1900 has no 29 February under the
// Gregorian rule. The cases span years 1 to 9999.
TEST(DateTest, EncodeAndDecodeTheGregorianCalendar) {
    struct Case {
        int year, month, day;
        double date;
    };
    const Case cases[] = {
        {1899, 12, 30, 0},    {1899, 12, 31, 1},    {1900, 1, 1, 2},
        {1900, 3, 1, 61},     {2000, 2, 29, 36585}, {2024, 3, 5, 45356},
        {1800, 1, 1, -36522}, {1, 1, 1, -693593},   {9999, 12, 31, 2958465},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.date) << c.year << "-" << c.month << "-" << c.day;
        // copysign moves 0.75 away from zero: 2 becomes 2.75 and -36522 becomes -36522.75, and
        // each must still decode to its own day.
        int year = 0, month = 0, day = 0;
        // The time of day plays no part; before day 0 it counts away from zero too.
        DecodeDate(c.date + std::copysign(0.75, c.date), year, month, day);
        EXPECT_EQ(year, c.year);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(day, c.day);
    }
    int year = 0, month = 0, day = 0;
    DecodeDate(-1.5, year, month, day); // the whole part is the day, the fraction a time after it
    EXPECT_EQ(std::make_tuple(year, month, day), std::make_tuple(1899, 12, 29));
}

// EncodeDate refuses 29 February outside leap years, 1900 included, any month or day out of range,
// and the years 0 and 10000.
TEST(DateTest, InvalidDatesRaise) {
    const int invalid[][3] = {{2023, 2, 29}, {1900, 2, 29},  {2024, 4, 31}, {2024, 13, 1},
                              {2024, 0, 1},  {2024, 1, 0},   {2024, 1, 32}, {0, 1, 1},
                              {10000, 1, 1}, {2024, 257, 1}, {2024, 1, 257}};
    for (const auto& d : invalid)
        EXPECT_THROW(EncodeDate(d[0], d[1], d[2]), ConvertError) << d[0] << "-" << d[1] << "-" << d[2];
    int year = 0, month = 0, day = 0;
    // DecodeDate refuses NaN, infinities and day numbers outside years 1 to 9999; 2958466 is one
    // past the 2958465 of 9999-12-31.
    for (double date : {kNaN, kInf, 1e10, -1e7, 2958466.0})
        EXPECT_THROW(DecodeDate(date, year, month, day), ConvertError) << date;
}

TEST(DateTest, TodayIsTheLocalDate) {
    const double today = Today();
    EXPECT_EQ(today, std::floor(today));
    // Local and universal dates differ by at most one day.
    const auto utcDays = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    // Whole UTC days since the Unix epoch, plus the day number of 1970-01-01, give the UTC date in
    // this day numbering.
    const double utcToday = utcDays.time_since_epoch().count() + EncodeDate(1970, 1, 1);
    EXPECT_LE(std::abs(today - utcToday), 1.0);
}

// Slashes in the pattern become the separator in force. d and M write one or two digits, dd and MM
// always two, yy the last two year digits, and yyyy four with leading zeros. mm writes the month
// here, and other text, quotes included, is copied as is.
TEST_F(NumFormatTest, DateToStrFollowsThePattern) {
    struct Case {
        const char* pattern;
        char separator;
        int year, month, day;
        const char* text;
    };
    const Case cases[] = {
        {"dd/MM/yyyy", '.', 2024, 3, 5, "05.03.2024"}, {"M/d/yyyy", '/', 2024, 3, 5, "3/5/2024"},
        {"yyyy/MM/dd", '-', 2024, 3, 5, "2024-03-05"}, {"d.M.yy", '/', 2024, 3, 5, "5.3.24"},
        {"dd/MM/yy", '.', 2009, 12, 31, "31.12.09"},   {"yyyy/mm/dd", '-', 2024, 11, 25, "2024-11-25"},
        {"dd/MM/yyyy", '.', 1, 1, 1, "01.01.0001"},    {"dd MM yyyy 'r'", '.', 2024, 3, 5, "05 03 2024 'r'"},
    };
    for (const auto& c : cases) {
        SetShortDateFormat(c.pattern);
        SetDateSeparator(c.separator);
        EXPECT_EQ(DateToStr(EncodeDate(c.year, c.month, c.day)), c.text) << c.pattern;
    }
}

// Fields are read in the pattern's order between separators in force. Day and month take one or
// two digits whatever the pattern says, and yy also takes four. A two-digit year below 50 lands in
// the 2000s and 50 or above in the 1900s. Blanks, signs, extra fields or digits and impossible
// days fail.
TEST_F(NumFormatTest, TryStrToDateReadsByThePatternOrder) {
    struct Case {
        const char* pattern;
        char separator;
        const char* text;
        int year, month, day; // year 0: not a date
    };
    const Case cases[] = {
        {"dd/MM/yyyy", '.', "05.03.2024", 2024, 3, 5},
        {"dd/MM/yyyy", '.', "5.3.2024", 2024, 3, 5},
        {"d/M/yy", '.', "05.03.2024", 2024, 3, 5},
        {"M/d/yyyy", '/', "3/5/2024", 2024, 3, 5},
        {"yyyy/MM/dd", '-', "2024-03-05", 2024, 3, 5},
        {"dd/MM/yy", '.', "05.03.49", 2049, 3, 5},
        {"dd/MM/yy", '.', "05.03.50", 1950, 3, 5},
        {"dd/MM/yyyy", '.', "29.02.2024", 2024, 2, 29},
        {"dd/MM/yyyy", '/', "05.03.2024", 0, 0, 0}, // another machine's separator
        {"dd/MM/yyyy", '.', "05/03/2024", 0, 0, 0},
        {"dd/MM/yyyy", '.', "29.02.2023", 0, 0, 0},
        {"dd/MM/yyyy", '.', "32.01.2024", 0, 0, 0},
        {"dd/MM/yyyy", '.', "05.13.2024", 0, 0, 0},
        {"M/d/yyyy", '/', "13/5/2024", 0, 0, 0},
        {"dd/MM/yyyy", '.', "05.03", 0, 0, 0},
        {"dd/MM/yyyy", '.', "05.03.2024 ", 0, 0, 0},
        {"dd/MM/yyyy", '.', " 05.03.2024", 0, 0, 0},
        {"dd/MM/yyyy", '.', "05..2024", 0, 0, 0},
        {"dd/MM/yyyy", '.', "05.03.20245", 0, 0, 0},
        {"dd/MM/yyyy", '.', "05.03.2024.1", 0, 0, 0},
        {"dd/MM/yyyy", '.', "+5.03.2024", 0, 0, 0},
        {"dd/MM/yyyy", '.', "", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SetDateSeparator(c.separator);
        double date = -99;
        const bool read = TryStrToDate(c.text, c.pattern, date);
        EXPECT_EQ(read, c.year != 0) << c.pattern << " " << c.text;
        // A failed read must leave date at its starting -99.
        EXPECT_EQ(date, read ? EncodeDate(c.year, c.month, c.day) : -99) << c.pattern << " " << c.text;
    }
}

// With no pattern given, TryStrToDate reads by the short date format, so what DateToStr writes for
// today must read back as the same day.
TEST_F(NumFormatTest, DateTextsReadBackByTheShortPattern) {
    for (const char* pattern : {"dd/MM/yyyy", "M/d/yyyy", "yyyy/MM/dd"}) {
        SetShortDateFormat(pattern);
        const double today = Today();
        double read = 0;
        ASSERT_TRUE(TryStrToDate(DateToStr(today), read)) << pattern;
        EXPECT_EQ(read, today) << pattern;
    }
}
