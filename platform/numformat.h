// Number and date texts by the process-wide regional settings. Never uses the C locale, which a
// QApplication may switch to a decimal comma.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// Raised when a text is not a number.
class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The process-wide decimal separator; starts as the locale's (LC_NUMERIC / LANG).
char DecimalSeparator();
void SetDecimalSeparator(char separator);

// The process-wide short date pattern ("dd.MM.yyyy" style) and date separator; start as the
// locale's (LC_TIME / LANG).
std::string ShortDateFormat();
void SetShortDateFormat(std::string_view pattern);
char DateSeparator();
void SetDateSeparator(char separator);

// Formats by one of the patterns "0", "0.#", "0.##", "0.000", "0.####" (a '0' after the point is
// a required digit, a '#' an optional one). Halves round away from zero on the exact value of the
// double; no digit grouping; the separator in force.
std::string FormatFloat(std::string_view pattern, double value);

// General number text with up to 15 significant digits, exponent form for very large or small
// values, the separator in force.
std::string FloatToStr(double value);

// Parses a number with the separator in force: optional sign, digits, fraction, exponent;
// surrounding blanks are not allowed. Returns false for anything else.
bool TryStrToFloat(std::string_view text, double& value);
// The same, raising ConvertError naming the text.
double StrToFloat(std::string_view text);

// Whole numbers: optional sign and decimal digits, or "0x"/"$" hexadecimal.
bool TryStrToInt(std::string_view text, long long& value);

// Dates are day counts in a double, day 0 = 1899-12-30, fraction = time of day.
double Today();
double EncodeDate(int year, int month, int day);
void DecodeDate(double date, int& year, int& month, int& day);
// Date text by the short date pattern in force.
std::string DateToStr(double date);
// Date text by the short date pattern; false when the text does not fit it.
bool TryStrToDate(std::string_view text, double& date);

} // namespace platform
