#include "platform/numformat.h"

#include "platform/decimaldigits.h"
#include "platform/regional.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace platform {
namespace {

std::atomic<char>& DecimalSeparatorSetting() {
    static std::atomic<char> separator{UserRegionalSettings().decimalSeparator};
    return separator;
}

struct DateSettings {
    DateSettings() {
        RegionalSettings regional = UserRegionalSettings();
        pattern = std::move(regional.shortDateFormat);
        separator = regional.dateSeparator;
    }
    std::mutex mutex;
    std::string pattern;
    std::atomic<char> separator;
};

DateSettings& DateSettingsInForce() {
    static DateSettings settings;
    return settings;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// 10^0 to 10^22: the powers of ten a double holds exactly.
constexpr auto kPowersOfTen = [] {
    std::array<double, 23> powers{1};
    for (std::size_t i = 1; i < powers.size(); ++i)
        powers[i] = powers[i - 1] * 10;
    return powers;
}();

// A finite double as decimal digits: value = 0.d1d2d3... x 10^point.
class DecimalDigits {
public:
    // The exact value. The lowest bit of the significand sits 53 binary places below the highest,
    // so that many decimals (at most 1074, for the smallest subnormal) write it exactly.
    static DecimalDigits Exact(double value) {
        int exponent = 0;
        std::frexp(value, &exponent);
        const int decimals = std::clamp(53 - exponent, 0, 1074);
        std::array<char, 1400> buffer; // sign, 309 whole digits, point, 1074 decimals
        const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                       std::chars_format::fixed, decimals)
                             .ptr;
        return DecimalDigits({buffer.data(), end});
    }

    // The fewest digits that read back as the value.
    static DecimalDigits Shortest(double value) {
        std::array<char, 32> buffer; // sign, 17 digits, point, "e-308"
        const auto end =
            std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific)
                .ptr;
        return DecimalDigits({buffer.data(), end});
    }

    // Keeps the first `count` digits, rounding halves away from zero.
    void RoundTo(int count) {
        if (count >= Size()) return;
        const bool up = count >= 0 && digits_[count] >= '5';
        digits_.resize(std::max(count, 0));
        if (up) {
            while (!digits_.empty() && digits_.back() == '9')
                digits_.pop_back();
            if (digits_.empty()) {
                digits_.push_back('1');
                ++point_;
            } else {
                ++digits_.back();
            }
        }
        TrimZeros();
    }

    bool IsZero() const { return digits_.empty(); }
    int Point() const { return point_; }
    int Size() const { return static_cast<int>(digits_.size()); }
    std::string_view Digits() const { return digits_; }
    // The sign of a value that is not zero.
    std::string_view Sign() const { return negative_ && !IsZero() ? "-" : ""; }
    // The digit of place 10^(point - 1 - index); zero outside the digits held.
    char DigitAt(int index) const { return index >= 0 && index < Size() ? digits_[index] : '0'; }

    // Fixed notation with at least `wholeDigits` digits before the separator and `decimals` after it.
    std::string Fixed(int wholeDigits, int decimals, char separator) const {
        std::string text(Sign());
        for (int i = std::min(0, point_ - wholeDigits); i < point_; ++i)
            text += DigitAt(i);
        if (decimals > 0) text += separator;
        for (int i = point_; i < point_ + decimals; ++i)
            text += DigitAt(i);
        return text;
    }

private:
    // From the text to_chars writes: [-]digits[.digits][e(+|-)digits].
    explicit DecimalDigits(std::string_view text) {
        negative_ = text.starts_with('-');
        if (negative_) text.remove_prefix(1);
        int exponent = 0;
        if (const std::size_t e = text.find('e'); e != std::string_view::npos) {
            std::string_view power = text.substr(e + 1);
            if (power.starts_with('+')) power.remove_prefix(1);
            std::from_chars(power.data(), power.data() + power.size(), exponent);
            text = text.substr(0, e);
        }
        const std::size_t dot = text.find('.');
        const std::string_view whole = text.substr(0, dot);
        digits_ = whole;
        if (dot != std::string_view::npos) digits_ += text.substr(dot + 1);
        const std::size_t leadingZeros = std::min(digits_.find_first_not_of('0'), digits_.size());
        digits_.erase(0, leadingZeros);
        point_ = static_cast<int>(whole.size()) - static_cast<int>(leadingZeros) + exponent;
        TrimZeros();
    }

    // Drops trailing zeros; zero itself keeps no digits and its point at 0.
    void TrimZeros() {
        while (!digits_.empty() && digits_.back() == '0')
            digits_.pop_back();
        if (digits_.empty()) point_ = 0;
    }

    bool negative_ = false;
    std::string digits_; // no leading or trailing zeros; empty for zero
    int point_ = 0;
};

std::string NonFiniteText(double value) {
    if (std::isnan(value)) return "NAN";
    return value < 0 ? "-INF" : "INF";
}

// A pattern of the form 0[0...][.0...#...].
struct FloatPattern {
    explicit FloatPattern(std::string_view pattern) {
        std::size_t i = 0;
        const auto count = [&](char c) {
            const std::size_t start = i;
            while (i < pattern.size() && pattern[i] == c)
                ++i;
            return static_cast<int>(i - start);
        };
        wholeDigits = count('0');
        if (i < pattern.size() && pattern[i] == '.') {
            ++i;
            requiredDecimals = count('0');
            decimals = requiredDecimals + count('#');
        }
        if (wholeDigits == 0 || i != pattern.size())
            throw std::invalid_argument("unsupported number pattern " + std::string(pattern));
    }
    int wholeDigits = 0;
    int requiredDecimals = 0;
    int decimals = 0;
};

using detail::Expansion;

// Below it the ulp of a product is at most one half, so that the product's fraction is exact;
// its whole numbers have at most 16 digits.
constexpr double kLargestScaled = 0x1p52;
constexpr int kScaledDigits = 16;

// Whether |value| x 10^places is below kLargestScaled with 10^places exact.
bool Scalable(double value, int places) {
    return places >= 0 && places < static_cast<int>(kPowersOfTen.size()) &&
           std::abs(value) * kPowersOfTen[places] < kLargestScaled;
}

// "00" to "99", for writing digits two at a time.
constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Writes the last `count` digits of `whole`, leading zeros included, just before `end` and drops
// them from `whole`; returns where they begin.
char* PutDigits(std::uint64_t& whole, int count, char* end) {
    for (; count >= 2; count -= 2) {
        end -= 2;
        std::copy_n(&kDigitPairs[whole % 100 * 2], 2, end);
        whole /= 100;
    }
    if (count == 1) {
        *--end = static_cast<char>('0' + whole % 10);
        whole /= 10;
    }
    return end;
}

// Fixed notation of a Scalable |value| x 10^places rounded to a whole number, halves away from zero
// on the exact product, and read with `places` decimals: its trailing zeros dropped while more
// than `keptDecimals` remain, at least `wholeDigits` (at most kScaledDigits) before the separator.
std::string ScaledText(double value, int places, int wholeDigits, int keptDecimals) {
    // The product P is the exact one rounded by at most half an ulp, and its fraction F is a
    // multiple of the ulp, as one half is: unless F is one half, the exact product lies on the same
    // side of the half as P. On a half the sign of the rounding error decides, which fma gives.
    const double magnitude = std::abs(value);
    const double product = magnitude * kPowersOfTen[places];
    auto whole = static_cast<std::uint64_t>(product);
    const double fraction = product - static_cast<double>(whole);
    if (fraction > 0.5 || (fraction == 0.5 && std::fma(magnitude, kPowersOfTen[places], -product) >= 0))
        ++whole;

    const bool minus = std::signbit(value) && whole != 0;
    // Zero keeps just the kept decimals; any other whole number, below 10^16, has at most 15
    // trailing zeros, dropped in four divisions by constants.
    if (whole == 0) places = keptDecimals;
    const auto dropZeros = [&](std::uint64_t power, int zeros) {
        if (places - zeros >= keptDecimals && whole % power == 0) {
            whole /= power;
            places -= zeros;
        }
    };
    dropZeros(100000000, 8);
    dropZeros(10000, 4);
    dropZeros(100, 2);
    dropZeros(10, 1);

    // Written back to front: decimals, separator, whole digits, padding, sign.
    std::array<char, 1 + kScaledDigits + 1 + kPowersOfTen.size()> buffer;
    char* const end = buffer.data() + buffer.size();
    char* begin = PutDigits(whole, places, end);
    if (places > 0) *--begin = DecimalSeparator();
    const char* const point = begin;
    while (whole >= 10)
        begin = PutDigits(whole, 2, begin);
    if (whole != 0) begin = PutDigits(whole, 1, begin);
    while (point - begin < wholeDigits)
        *--begin = '0';
    if (minus) *--begin = '-';
    return {begin, end};
}

// The places, 1 to 19, that leave |value| 15 whole digits, for values from 1e-5 up to 1e14, whose
// FloatToStr texts never take the exponent form; -1 for others. 2^b <= |value| < 2^(b+1) puts the
// value in [10^e, 2 x 10^(e+1)), e = floor(b log10 2), which b * 78913 >> 18 is for the exponent
// of every double: 14 - e places leave 15 or 16 whole digits, one place fewer 15.
int FifteenDigitPlaces(double value) {
    const int binaryExponent = static_cast<int>((std::bit_cast<std::uint64_t>(value) >> 52) & 0x7ff) - 1023;
    int places = 14 - (binaryExponent * 78913 >> 18);
    if (places < 0 || places >= static_cast<int>(kPowersOfTen.size())) return -1;
    if (std::abs(value) * kPowersOfTen[places] >= 1e15) --places;
    return places >= 1 && places <= 19 ? places : -1;
}

// The digits FloatToStr rounds to 15 significant ones, where it does not scale them. A normal value
// lies within 2^-53 of itself of its shortest digits, under half a step (5e-16 of it) of 15 digits:
// at most 15 of them need no rounding, and the exact value rounds to them.
DecimalDigits GeneralDigits(double value, Expansion expansion) {
    if (expansion == Expansion::Shortcut && (value == 0 || std::isnormal(value))) {
        DecimalDigits shortest = DecimalDigits::Shortest(value);
        if (shortest.Size() <= 15) return shortest;
    }
    return DecimalDigits::Exact(value);
}

// Day 0 of the date numbers.
constexpr std::chrono::sys_days kDayZero{std::chrono::year{1899} / 12 / 30};

bool TryEncodeDate(int year, int month, int day, double& date) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    const std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month(month),
                                          std::chrono::day(day)};
    if (!ymd.ok()) return false;
    date = static_cast<double>((std::chrono::sys_days{ymd} - kDayZero).count());
    return true;
}

std::string PaddedNumber(int number, int width) {
    std::string text = std::to_string(number);
    if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
    return text;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

char DecimalSeparator() {
    return DecimalSeparatorSetting().load();
}
void SetDecimalSeparator(char separator) {
    DecimalSeparatorSetting().store(separator);
}

std::string ShortDateFormat() {
    DateSettings& settings = DateSettingsInForce();
    const std::lock_guard lock(settings.mutex);
    return settings.pattern;
}

void SetShortDateFormat(std::string_view pattern) {
    DateSettings& settings = DateSettingsInForce();
    const std::lock_guard lock(settings.mutex);
    settings.pattern = pattern;
}

char DateSeparator() {
    return DateSettingsInForce().separator.load();
}
void SetDateSeparator(char separator) {
    DateSettingsInForce().separator.store(separator);
}

std::string detail::FormatFloat(std::string_view pattern, double value, Expansion expansion) {
    const FloatPattern format(pattern);
    if (!std::isfinite(value)) return NonFiniteText(value);
    if (expansion == Expansion::Shortcut && format.wholeDigits <= kScaledDigits &&
        Scalable(value, format.decimals))
        return ScaledText(value, format.decimals, format.wholeDigits, format.requiredDecimals);
    DecimalDigits digits = DecimalDigits::Exact(value);
    digits.RoundTo(digits.Point() + format.decimals);
    const int decimals = std::clamp(digits.Size() - digits.Point(), format.requiredDecimals, format.decimals);
    return digits.Fixed(format.wholeDigits, decimals, DecimalSeparator());
}

std::string detail::FloatToStr(double value, Expansion expansion) {
    if (!std::isfinite(value)) return NonFiniteText(value);
    if (expansion == Expansion::Shortcut)
        if (const int places = FifteenDigitPlaces(value); places >= 0) return ScaledText(value, places, 1, 0);
    DecimalDigits digits = GeneralDigits(value, expansion);
    digits.RoundTo(15);
    if (digits.IsZero()) return "0";
    const char separator = DecimalSeparator();
    if (digits.Point() > 15 || digits.Point() < -4) {
        std::string text(digits.Sign());
        text += digits.Digits().front();
        if (digits.Size() > 1) (text += separator) += digits.Digits().substr(1);
        return text + 'E' + std::to_string(digits.Point() - 1);
    }
    return digits.Fixed(1, std::max(0, digits.Size() - digits.Point()), separator);
}

std::string FormatFloat(std::string_view pattern, double value) {
    return detail::FormatFloat(pattern, value, Expansion::Shortcut);
}

std::string FloatToStr(double value) {
    return detail::FloatToStr(value, Expansion::Shortcut);
}

bool TryStrToFloat(std::string_view text, double& value) {
    const char separator = DecimalSeparator();
    return TryStrToFloat(text, value, std::string_view(&separator, 1));
}

bool TryStrToFloat(std::string_view text, double& value, std::string_view separators) {
    // Checked by the strict grammar while the digits are gathered as a whole number and a power of
    // ten; the whole number stops growing once beyond 2^53.
    constexpr std::uint64_t kLargestExactWhole = std::uint64_t{1} << 53;
    std::uint64_t whole = 0;
    long long power = 0;
    std::size_t i = 0;
    std::size_t separatorAt = std::string_view::npos;
    const auto takeSign = [&] {
        const bool negative = i < text.size() && text[i] == '-';
        if (negative || (i < text.size() && text[i] == '+')) ++i;
        return negative;
    };
    // Hands each digit of a run to `add`; returns how many there were.
    const auto takeDigits = [&](auto add) {
        const std::size_t start = i;
        for (; i < text.size() && IsDigit(text[i]); ++i)
            add(text[i] - '0');
        return i - start;
    };
    const auto addToWhole = [&](int digit) {
        if (whole <= kLargestExactWhole) whole = whole * 10 + digit;
    };
    const bool negative = takeSign();
    std::size_t mantissaDigits = takeDigits(addToWhole);
    if (i < text.size() && std::find(separators.begin(), separators.end(), text[i]) != separators.end()) {
        separatorAt = i++;
        mantissaDigits += takeDigits([&](int digit) {
            addToWhole(digit);
            --power;
        });
    }
    if (mantissaDigits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool negativeExponent = takeSign();
        long long exponent = 0; // held at 10^4, beyond every double's
        if (takeDigits([&](int digit) { exponent = std::min(exponent * 10 + digit, 10000LL); }) == 0)
            return false;
        power += negativeExponent ? -exponent : exponent;
    }
    if (i != text.size()) return false;

    if (whole <= kLargestExactWhole && power >= -22 && power <= 22) {
        // Both the whole number and the power of ten are exact doubles, so one multiplication or
        // division rounds correctly, as from_chars does.
        const double scale = kPowersOfTen[power < 0 ? -power : power];
        const double magnitude =
            power < 0 ? static_cast<double>(whole) / scale : static_cast<double>(whole) * scale;
        value = negative ? -magnitude : magnitude;
        return true;
    }
    // Other numbers go to from_chars, written with a point and without plus signs. The copy is never
    // longer than the text; numbers as they are written fit on the stack.
    std::array<char, 64> onStack;
    std::string onHeap;
    char* plain = onStack.data();
    if (text.size() > onStack.size()) {
        onHeap.resize(text.size());
        plain = onHeap.data();
    }
    std::size_t length = 0;
    for (std::size_t j = 0; j < text.size(); ++j) {
        if (j == separatorAt)
            plain[length++] = '.';
        else if (text[j] != '+')
            plain[length++] = text[j];
    }
    double parsed = 0;
    const auto [end, error] = std::from_chars(plain, plain + length, parsed);
    if (error != std::errc{} || end != plain + length) return false;
    value = parsed;
    return true;
}

double StrToFloat(std::string_view text) {
    double value = 0;
    if (!TryStrToFloat(text, value))
        throw ConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return value;
}

bool TryStrToInt(std::string_view text, long long& value) {
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) text.remove_prefix(1);
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    unsigned long long magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (error != std::errc{} || end != text.data() + text.size()) return false;
    constexpr unsigned long long kLargest = 9223372036854775807ULL;
    if (magnitude > kLargest + (negative ? 1 : 0)) return false;
    value = static_cast<long long>(negative ? 0 - magnitude : magnitude);
    return true;
}

double Today() {
    // localtime reads the time zone afresh on every call, too slow for every new type: the day is
    // kept until the next local midnight, but at most an hour, so that a change of zone or of summer
    // time shows within the hour. localtime_r is missing on Windows and localtime_s on Linux; the
    // portable call shares one buffer, hence the lock.
    static std::mutex mutex;
    static std::time_t validFrom = 0;
    static std::time_t validUntil = 0;
    static double today = 0;
    const std::time_t now = std::time(nullptr);
    const std::lock_guard lock(mutex);
    if (now < validFrom || now >= validUntil) {
        const std::tm local = *std::localtime(&now);
        constexpr int kSecondsPerDay = 24 * 60 * 60;
        const int sinceMidnight = (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
        today = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        validFrom = now;
        validUntil = now + std::min(kSecondsPerDay - sinceMidnight, 60 * 60);
    }
    return today;
}

double EncodeDate(int year, int month, int day) {
    double date = 0;
    if (!TryEncodeDate(year, month, day, date))
        throw ConvertError("invalid date " + std::to_string(year) + "-" + std::to_string(month) + "-" +
                           std::to_string(day));
    return date;
}

void DecodeDate(double date, int& year, int& month, int& day) {
    static const double kFirst = EncodeDate(1, 1, 1);
    static const double kLast = EncodeDate(9999, 12, 31);
    const double whole = std::trunc(date); // the day of a negative date too, as the fraction is time
    if (!(whole >= kFirst && whole <= kLast)) throw ConvertError("invalid date number " + FloatToStr(date));
    const std::chrono::year_month_day ymd{kDayZero + std::chrono::days{static_cast<int>(whole)}};
    year = static_cast<int>(ymd.year());
    month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    day = static_cast<int>(static_cast<unsigned>(ymd.day()));
}

std::string DateToStr(double date) {
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(date, year, month, day);
    const std::string pattern = ShortDateFormat();
    const char separator = DateSeparator();
    std::string text;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        const std::size_t run = std::min(pattern.find_first_not_of(c, i), pattern.size()) - i;
        const int width = run > 1 ? 2 : 1;
        switch (LowerAscii(c)) {
        case 'd':
            text += PaddedNumber(day, width);
            break;
        case 'm':
            text += PaddedNumber(month, width);
            break;
        case 'y':
            text += run > 2 ? PaddedNumber(year, 4) : PaddedNumber(year % 100, 2);
            break;
        case '/':
            text.append(run, separator);
            break;
        default:
            text.append(run, c);
        }
        i += run;
    }
    return text;
}

bool TryStrToDate(std::string_view text, double& date) {
    return TryStrToDate(text, ShortDateFormat(), date);
}

bool TryStrToDate(std::string_view text, std::string_view pattern, double& date) {
    const char separator = DateSeparator();
    std::array<int, 3> numbers{};
    std::array<std::size_t, 3> lengths{};
    std::size_t i = 0;
    for (std::size_t field = 0; field < numbers.size(); ++field) {
        if (field > 0) {
            if (i >= text.size() || text[i] != separator) return false;
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && IsDigit(text[i]) && i - start < 4)
            numbers[field] = numbers[field] * 10 + (text[i++] - '0');
        lengths[field] = i - start;
        if (lengths[field] == 0) return false;
    }
    if (i != text.size()) return false;

    // Day, month and year positions: by the first field letter, as day-month-year,
    // month-day-year or year-month-day.
    const std::size_t first = pattern.find_first_of("dDmMyY");
    const char lead = first == std::string_view::npos ? 'm' : LowerAscii(pattern[first]);
    const std::array<std::size_t, 3> order = lead == 'd'   ? std::array<std::size_t, 3>{0, 1, 2}
                                             : lead == 'y' ? std::array<std::size_t, 3>{2, 1, 0}
                                                           : std::array<std::size_t, 3>{1, 0, 2};
    int year = numbers[order[2]];
    if (lengths[order[2]] <= 2) year += year < 50 ? 2000 : 1900;
    return TryEncodeDate(year, numbers[order[1]], numbers[order[0]], date);
}

} // namespace platform
