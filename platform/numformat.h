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

// The process-wide short date pattern and date separator; start as the locale's (LC_TIME / LANG),
// for Russian "dd/MM/yyyy" and '.', without a known locale "yyyy/MM/dd" and '-'. In a pattern d and
// dd stand for the day, M and MM for the month, yy and yyyy for the year (letters in any case), a
// slash for the date separator; other characters stand as they are.
std::string ShortDateFormat();
void SetShortDateFormat(std::string_view pattern);
char DateSeparator();
void SetDateSeparator(char separator);

// Formats by one of the patterns "0", "0.#", "0.##", "0.000", "0.####" (a '0' after the point is
// a required digit, a '#' an optional one). Halves round away from zero on the exact value of the
// double; no digit grouping; the separator in force. A negative value that rounds to zero loses
// its minus sign. Infinities and NaN give "INF", "-INF" and "NAN". A pattern of another form
// raises std::invalid_argument.
std::string FormatFloat(std::string_view pattern, double value);

// General number text: rounded to 15 significant digits, no trailing zeros, the separator in force;
// exponent form ("1,5E-7", "1E20") below 0.00001 in magnitude or with more than 15 whole digits.
std::string FloatToStr(double value);

// Parses a number with the separator in force: optional sign, digits, fraction, exponent;
// surrounding blanks are not allowed. Returns false for anything else, also for values beyond the
// range of a double.
bool TryStrToFloat(std::string_view text, double& value);
// The same with any one of the given characters as the separator.
bool TryStrToFloat(std::string_view text, double& value, std::string_view separators);
// The same, raising ConvertError naming the text.
double StrToFloat(std::string_view text);

// Whole numbers: optional sign and decimal digits, or "0x" hexadecimal; false outside the range
// of long long.
bool TryStrToInt(std::string_view text, long long& value);

// Dates are day counts in a double, day 0 = 1899-12-30, fraction = time of day. Years run from 1
// to 9999 in the Gregorian calendar; a date outside them raises ConvertError.
double Today();
double EncodeDate(int year, int month, int day);
void DecodeDate(double date, int& year, int& month, int& day);
// Date text by the short date pattern in force.
std::string DateToStr(double date);
// Date text by the short date pattern: three numbers in the order of the pattern's first day,
// month or year letter, joined by the date separator in force; a year of one or two digits lies in
// 1950..2049. False when the text does not fit or names no real date.
bool TryStrToDate(std::string_view text, double& date);
// The same by a pattern of its own (the pattern a file was written with).
bool TryStrToDate(std::string_view text, std::string_view pattern, double& date);

} // namespace platform
