/*
 * Converts one sentence field between the value a record's data item holds and its form in a
 * message, either as escaped ASCII text or as packed little-endian bytes. renderAsciiField and
 * packBinaryField write a FieldValue out. readAsciiField and unpackBinaryField read one back,
 * giving a reason when the text or bytes do not fit. The element's conversion code picks the form,
 * and its type says whether the item holds text or a number. Numbers in numeric forms carry the
 * element's multiplier on the wire and lose it on reading. toItemValue converts between text and
 * number where form and item disagree.
 */
#include "FieldCodec.h"

#include "TypeTables.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

namespace rvf {

namespace {

// Integers beyond this are not kept exactly by a double; they are clamped
// before rounding so that no conversion to an integer type overflows.
constexpr double kIntegerLimit = 9.0e18;
// Widths and decimals come from the file and may be anything an int holds;
// a receiver's field is never that wide.
constexpr int kMaxDecimals = 15;
// Both caps are applied through std::min or std::clamp before a width or decimal count is used. A
// huge value from the file therefore costs at most 30 padding zeros or 15 decimals.
constexpr int kMaxWidth = 30;

// Types whose item holds a single character. numberOfText maps them to the code of their first
// byte, and textOfNumber maps a code back.
bool isCharLike(std::uint32_t type)
{
    switch (type) {
    case T_LATHEM: case T_LONHEM: case T_LNGHEM: case T_PORT: case T_CHAR: case T_C_ALNUM: case T_C_PRINT:
    case T_VAL_INT_ALH5:
        return true;
    default:
        return false;
    }
}

// Characters that the sentence's framing reserves, and anything outside
// printable 7-bit text, go as "^hh" inside a text.
bool isReserved(unsigned char c)
{
    // Example: a comma in a text goes out as "^2C", a newline as "^0A", and a byte 0xE9 as "^E9".
    return c < 0x20 || c >= 0x7F || c == '$' || c == '*' || c == ',' || c == '!' || c == '\\' || c == '^' ||
           c == '~';
}

// Escapes use upper-case hexadecimal digits. unescapeInto accepts either case, so every escape
// written here reads back to the same byte.
void appendEscaped(std::string &out, std::string_view text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (isReserved(c)) {
            const char escape[] = {'^', digits[c >> 4], digits[c & 0x0F]};
            out.append(escape, 3);
        } else {
            out.push_back(ch);
        }
    }
}

// Returns the value 0 to 15 of a hexadecimal digit in either case, or -1 otherwise. parseInteger
// rejects a digit on the -1 and also on a value not below the radix.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// "^hh" back to its byte; a "^" without two hexadecimal digits is itself.
void unescapeInto(std::string &out, std::string_view text)
{
    // With no caret anywhere, the text is copied whole in one step.
    if (text.find('^') == std::string_view::npos) {
        out.assign(text);
        return;
    }
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The test i + 2 < size makes sure both digits exist. A trailing "^" or "^A" is copied as
        // it stands, and "^G1" keeps its caret and goes on with "G1".
        if (text[i] == '^' && i + 2 < text.size()) {
            const int high = hexDigit(text[i + 1]), low = hexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // Example: "^2C" gives ',' and the loop skips the two digits.
                out.push_back(static_cast<char>(high << 4 | low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
}

// The value read, set in place (the value was cleared before): no
// temporary values and strings on the way of every field.
void setNumber(FieldValue &value, double n)
{
    value.kind = FieldValue::Kind::Number;
    value.number = n;
}

void setText(FieldValue &value, std::string_view text)
{
    value.kind = FieldValue::Kind::Text;
    value.text.assign(text);
}

void setCharacter(FieldValue &value, char c)
{
    value.kind = FieldValue::Kind::Text;
    value.text.assign(1, c);
}

// Why a field does not read; out of the way of the fields that do.
[[gnu::noinline, gnu::cold]] bool refuse(std::string &reason, const char *why)
{
    // Always returns false, so callers can write return refuse(...).
    reason = why;
    return false;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Powers of ten a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A decimal number: an optional sign, digits with an optional point and
// fraction (at least one digit in all). No exponent, no blanks, no "inf".
bool parseDecimal(std::string_view text, double &out)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const std::size_t start = i;
    std::uint64_t mantissa = 0;
    std::size_t digits = 0, decimals = 0;
    // Integer and fraction digits go into one mantissa, so "12.50" gives 1250 with 2 decimals.
    // Beyond 19 digits the mantissa wraps, but then the digit count sends the text to from_chars
    // below instead.
    while (i < text.size() && isDigit(text[i])) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(text[i++] - '0');
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(text[i++] - '0');
            ++digits;
            ++decimals;
        }
    }
    // Rejects a lone sign or point, such as "-" or ".", and any character left over. "5." and ".5"
    // both pass.
    if (digits == 0 || i != text.size())
        return false;
    double value = 0.0;
    // Fifteen digits keep the mantissa below 2^53 and the decimals at most 15, so both the
    // conversion and the table index are exact. Example: "12.50" gives 1250 / 1e2 = 12.5.
    if (digits <= 15) {
        // Both exact, so the one division rounds as reading the decimal
        // text does: the same double, without the general reader's cost.
        value = static_cast<double>(mantissa) / kExactPowersOfTen[decimals];
    } else {
        // Reads from the first character after the sign, which is applied afterwards. The fixed
        // format refuses an exponent, as the quick path does.
        const auto result = std::from_chars(text.data() + start, text.data() + text.size(), value,
                                            std::chars_format::fixed);
        if (result.ec != std::errc() || result.ptr != text.data() + text.size())
            return false;
    }
    out = negative ? -value : value;
    return true;
}

enum class IntegerRead { Ok, NotANumber, OutOfRange };

IntegerRead parseInteger(std::string_view text, int radix, double &out)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // An empty text or a bare sign is NotANumber.
    if (i == text.size())
        return IntegerRead::NotANumber;
    unsigned long long magnitude = 0;
    for (std::size_t j = i; j < text.size(); ++j) {
        // Each character is checked against the radix: "19" is fine in base 10, but "2" fails in
        // base 2 and "G" fails in base 16.
        const int d = radix == 10 ? (isDigit(text[j]) ? text[j] - '0' : -1) : hexDigit(text[j]);
        if (d < 0 || d >= radix)
            return IntegerRead::NotANumber;
        magnitude = magnitude * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
    }
    // Up to 19 decimal digits always fit; longer texts and other bases are
    // checked for overflow by the general reader.
    if (radix != 10 || text.size() - i > 19) {
        // Reads again from the first digit, because only from_chars reports a magnitude that
        // overflows 64 bits; the loop above wraps without notice.
        const auto result = std::from_chars(text.data() + i, text.data() + text.size(), magnitude, radix);
        if (result.ec == std::errc::result_out_of_range)
            return IntegerRead::OutOfRange;
        if (result.ec != std::errc() || result.ptr != text.data() + text.size())
            return IntegerRead::NotANumber;
    }
    // The sign is applied to the double, so the magnitude can use the whole unsigned range, and
    // "-0" gives -0.0.
    out = negative ? -static_cast<double>(magnitude) : static_cast<double>(magnitude);
    return IntegerRead::Ok;
}

long long roundedInteger(double value)
{
    // Infinity and NaN become 0. Finite values are clamped to ±9e18 so that llround stays inside
    // long long.
    if (!std::isfinite(value))
        return 0;
    return std::llround(std::clamp(value, -kIntegerLimit, kIntegerLimit));
}

// to_chars writes digits in lower case, and they are raised to upper case here. minDigits pads
// with zeros in front: 42 with minDigits 5 gives "00042". The 72 bytes hold the 64 digits of the
// largest value in base 2.
void appendUnsigned(std::string &out, unsigned long long value, int radix, int minDigits)
{
    char buffer[72];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, radix);
    const auto length = static_cast<int>(result.ptr - buffer);
    if (minDigits > length)
        out.append(static_cast<std::size_t>(minDigits - length), '0');
    for (char *p = buffer; p != result.ptr; ++p)
        out.push_back(*p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p);
}

// The only caller passes at most 15 decimals, and 400 bytes hold any double in fixed notation at
// that precision.
void appendFixed(std::string &out, double value, int decimals)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    out.append(buffer, result.ptr);
}

// Switch words must match exactly in upper case; any other text of a switch type, such as "1", is
// still read as a decimal number. For character types the result is the code of the first byte, 0
// for an empty text, and the rest of the text is ignored.
std::optional<double> numberOfText(std::uint32_t type, std::string_view text)
{
    if (type == T_ONOFF) {
        if (text == "ON")
            return 1.0;
        if (text == "OFF")
            return 0.0;
    } else if (type == T_YN) {
        if (text == "Y")
            return 1.0;
        if (text == "N")
            return 0.0;
    } else if (isCharLike(type)) {
        return text.empty() ? 0.0 : static_cast<double>(static_cast<unsigned char>(text.front()));
    }
    double value = 0.0;
    if (parseDecimal(text, value))
        return value;
    return std::nullopt;
}

// A number as a decimal text: the shortest that reads back as the same
// double, never with an exponent, which the reader does not take.
void appendDecimal(std::string &out, double value)
{
    // Infinity and NaN append nothing, so the field goes out empty.
    if (!std::isfinite(value))
        return;
    char buffer[400]; // the longest double in fixed notation takes 326
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec == std::errc())
        out.append(buffer, result.ptr);
}

// Any non-zero value becomes ON or Y. For character types the value is rounded and clamped to
// 0..255, and 0 gives an empty text rather than a NUL: 65.4 gives "A".
std::string textOfNumber(std::uint32_t type, double value)
{
    if (type == T_ONOFF)
        return value != 0.0 ? "ON" : "OFF";
    if (type == T_YN)
        return value != 0.0 ? "Y" : "N";
    std::string text;
    if (isCharLike(type)) {
        const long long code = std::isfinite(value) ? std::llround(std::clamp(value, 0.0, 255.0)) : 0;
        if (code != 0)
            text.push_back(static_cast<char>(code));
        return text;
    }
    appendDecimal(text, value);
    return text;
}

// A multiplier of 0, or a non-finite one, counts as none. wireNumber then never multiplies by it,
// and toItemValue never divides by zero.
bool hasMultiplier(const SentenceElement &e)
{
    return e.multiplier != 1.0 && e.multiplier != 0.0 && std::isfinite(e.multiplier);
}

// The number a numeric form sends: a number with the multiplier applied, or
// the number a text stands for.
double wireNumber(const SentenceElement &e, const FieldValue &v)
{
    // A text goes through numberOfText and is not scaled. A text that is not a number, or a value
    // of any other kind, sends 0.
    switch (v.kind) {
    case FieldValue::Kind::Number:
        return hasMultiplier(e) ? v.number * e.multiplier : v.number;
    case FieldValue::Kind::Text:
        return numberOfText(e.type, v.text).value_or(0.0);
    default:
        return 0.0;
    }
}

// A number without the multiplier, as a text form or a switch sends it.
double plainNumber(const SentenceElement &e, const FieldValue &v)
{
    if (v.kind == FieldValue::Kind::Number)
        return v.number;
    if (v.kind == FieldValue::Kind::Text)
        return numberOfText(e.type, v.text).value_or(0.0);
    return 0.0;
}

std::string wireText(const SentenceElement &e, const FieldValue &v)
{
    // A number becomes text through textOfNumber, which for a type that is not character-like
    // gives the shortest fixed-notation decimal. A value of any other kind gives an empty text.
    if (v.kind == FieldValue::Kind::Text)
        return v.text;
    if (v.kind == FieldValue::Kind::Number)
        return textOfNumber(e.type, v.number);
    return {};
}

// What was read, as the element's data item holds it, where it crosses
// over: a number for a text item becomes its text, a text for a numeric
// item its number.
[[gnu::noinline]] bool crossToItemValue(const SentenceElement &e, FieldValue &value, std::string &reason)
{
    // An empty value reaches here whenever the item is numeric, because its kind is not Number; it
    // passes unchanged.
    if (value.isEmpty())
        return true;
    if (holdsText(e.type)) {
        if (value.kind == FieldValue::Kind::Number) {
            const double n = value.number;
            // The number is copied out before the value is cleared and refilled with its text.
            value.clear();
            setText(value, textOfNumber(e.type, n));
        }
        return true;
    }
    // Here the value is text and the item is numeric. A text that numberOfText cannot read fails
    // the field and keeps its text.
    const auto number = numberOfText(e.type, value.text);
    if (!number)
        return refuse(reason, "not a number");
    value.clear();
    setNumber(value, *number);
    return true;
}

// What was read, as the element's data item holds it: a number read by a
// numeric form loses the multiplier; a number for a text item becomes its
// text and a text for a numeric item its number.
bool toItemValue(const SentenceElement &e, FieldValue &value, bool numericForm, std::string &reason)
{
    // True exactly when kind and item disagree: a number for a text item, or anything but a number
    // for a numeric item, an empty value included.
    if ((value.kind == FieldValue::Kind::Number) == holdsText(e.type))
        return crossToItemValue(e, value, reason);
    // Example: with multiplier 100, a wire value of 1234 becomes 12.34 in the item. Forms that
    // read a switch, letter or character pass numericForm false, so their values are not divided.
    if (numericForm && value.kind == FieldValue::Kind::Number && hasMultiplier(e))
        value.number /= e.multiplier;
    return true;
}

// --- ASCII forms ---------------------------------------------------------------

int integerRadix(const SentenceElement &e)
{
    // An explicit base of 10, 16, 2 or 8 in radixOrDecimals wins. Any other value, 0 included,
    // means hexadecimal for T_HEX and decimal otherwise.
    switch (e.radixOrDecimals) {
    case 10: case 16: case 2: case 8:
        return static_cast<int>(e.radixOrDecimals);
    default:
        return e.conversion == T_HEX ? 16 : 10;
    }
}

// The value is rounded first, with halves away from zero, so 2.5 goes out as 3 and -2.5 as -3. A
// '+' is written only in base 10. The zero padding counts digits only, so width 5 gives "-00042"
// for -42.
void renderInteger(const SentenceElement &e, double n, std::string &out)
{
    const long long value = roundedInteger(n);
    const int radix = integerRadix(e);
    if (value < 0)
        out.push_back('-');
    else if (e.mandatorySign && radix == 10)
        out.push_back('+');
    const unsigned long long magnitude =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    const int minDigits = e.leadingZeros && e.hasDigitsBefore ? static_cast<int>(std::min<std::uint32_t>(e.width, kMaxWidth)) : 0;
    appendUnsigned(out, magnitude, radix, minDigits);
}

// A positive radixOrDecimals is the number of decimals, capped at 15. Otherwise a field with a
// width gets no decimals, and a free field gets up to six, with trailing zeros trimmed.
int realDecimals(const SentenceElement &e)
{
    if (e.radixOrDecimals > 0)
        return static_cast<int>(std::min<std::uint32_t>(e.radixOrDecimals, kMaxDecimals));
    return e.hasDigitsBefore ? 0 : -1; // -1: as many as the value needs, up to six
}

void renderReal(const SentenceElement &e, double n, std::string &out)
{
    if (!std::isfinite(n))
        return;
    // Formats the magnitude and writes the sign separately, so a value that rounds to zero goes
    // out without a minus: -0.001 with two decimals gives "0.00".
    const int decimals = realDecimals(e);
    std::string digits;
    appendFixed(digits, std::fabs(n), decimals < 0 ? 6 : decimals);
    // Trims only in the free form: 2.500000 becomes "2.5" and 3.000000 becomes "3".
    if (decimals < 0 && digits.find('.') != std::string::npos) {
        while (digits.back() == '0')
            digits.pop_back();
        if (digits.back() == '.')
            digits.pop_back();
    }
    // True when every digit is 0, as in "0.00" or "0".
    const bool zero = digits.find_first_not_of("0.") == std::string::npos;
    if (n < 0 && !zero)
        out.push_back('-');
    else if (e.mandatorySign)
        out.push_back('+');
    if (e.leadingZeros && e.hasDigitsBefore) {
        // The digits wanted before the point are the width minus the decimals and the point, or
        // the whole width when no decimals are set. Example: width 8, 3 decimals and value 12.345
        // want 4 digits and have 2, so the result is "0012.345"; the sign is not counted.
        const std::int64_t before = e.radixOrDecimals > 0 ? std::int64_t{e.width} - e.radixOrDecimals - 1
                                                          : std::int64_t{e.width};
        const std::size_t point = std::min(digits.find('.'), digits.size());
        const auto wanted = static_cast<std::size_t>(std::clamp<std::int64_t>(before, 0, kMaxWidth));
        if (point < wanted)
            out.append(wanted - point, '0');
    }
    out += digits;
}

// Writes degrees and minutes as DDMM.mmmm, or DDDMM.mmmm for longitudes, with four decimals of a
// minute. Example: 12.5 degrees is 7 500 000 ten-thousandths of a minute, which gives 12 degrees
// and 30 minutes, written "1230.0000".
void renderPosition(double degrees, int degreeDigits, std::string &out)
{
    if (!std::isfinite(degrees))
        return;
    // In ten-thousandths of a minute, so that rounding carries into the
    // minutes and degrees (59.99996' is 1 degree, never "60.0000").
    const long long total = std::llround(std::min(std::fabs(degrees), 1.0e9) * 600000.0);
    if (degrees < 0 && total != 0)
        out.push_back('-');
    appendUnsigned(out, static_cast<unsigned long long>(total / 600000), 10, degreeDigits);
    const long long minutes = total % 600000;
    appendUnsigned(out, static_cast<unsigned long long>(minutes / 10000), 10, 2);
    out.push_back('.');
    appendUnsigned(out, static_cast<unsigned long long>(minutes % 10000), 10, 4);
}

// Reads DDMM.mmmm back into decimal degrees. The last two digits before the point and the fraction
// are the minutes, and the rest is degrees. Example: "4807.038" is 48 + 7.038 / 60, about 48.1173.
// The sign is stripped first and put back on the result.
bool readPosition(std::string_view text, double limit, FieldValue &wire, std::string &reason)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Digits, at least three before the point, and digits after it.
    const std::size_t point = std::min(text.find('.'), text.size());
    // Every character must be a digit except the one at point, so a second point or any other
    // character fails. The rule point >= 3 also keeps point - 2 valid for the substrings below.
    bool shaped = point >= 3;
    for (std::size_t i = 0; shaped && i < text.size(); ++i)
        shaped = isDigit(text[i]) || i == point;
    if (!shaped)
        return refuse(reason, "not a position in degrees and minutes");
    double minutes = 0.0;
    // On a text that passed the shape check both parses succeed, so their results go unchecked:
    // "07.038" or "07" gives the minutes, "48" the degrees.
    parseDecimal(text.substr(point - 2), minutes);
    double degrees = 0.0;
    parseDecimal(text.substr(0, point - 2), degrees);
    // Minutes are checked before the limit, so 60 minutes fail even below it. The limit itself
    // passes: "9000.0" reads as 90 degrees.
    if (minutes >= 60.0)
        return refuse(reason, "out of range (minutes of 60 or more)");
    const double value = degrees + minutes / 60.0;
    if (value > limit)
        return refuse(reason, limit == 90.0 ? "out of range (more than 90 degrees)" : "out of range (more than 180 degrees)");
    setNumber(wire, negative ? -value : value);
    return true;
}

// hours says whether the text starts with hh, and decimals is how many fraction digits are
// written.
struct TimeShape {
    bool hours;
    int decimals;
    bool secondsOfDay = false; // seconds since midnight instead of hhmmss
};

// 26 to 29 are the ids of T_TIME1 to T_TIME4. Every other code takes the HHMMSS.SS shape, as
// T_TIME2 does.
TimeShape timeShape(std::uint32_t code)
{
    switch (code) {
    case 26: return {false, 0}; // MMSS
    case 28: return {true, 0};  // HHMMSS
    case 29: return {true, 2, true}; // seconds of the day, x.xx
    default: return {true, 2};  // HHMMSS.SS
    }
}

// The value holds a time written as hhmmss.ss in a number, such as 123045.5. It is split into
// hours, minutes and seconds, turned into seconds of the day, and written in the shape of the
// element's conversion.
void renderTime(const SentenceElement &e, double t, std::string &out)
{
    if (!std::isfinite(t))
        return;
    const TimeShape shape = timeShape(e.conversion);
    // hhmmss.ss to seconds of the day, any value brought into one day.
    t = std::clamp(t, -1.0e15, 1.0e15);
    const double hours = std::floor(t / 10000.0);
    const double minutes = std::floor((t - hours * 10000.0) / 100.0);
    const double seconds = t - hours * 10000.0 - minutes * 100.0;
    // Fields beyond their range carry over: 236000, that is 23 hours and 60 minutes, is 86 400
    // seconds and wraps to 000000.
    double ofDay = std::fmod(hours * 3600.0 + minutes * 60.0 + seconds, 86400.0);
    if (ofDay < 0)
        ofDay += 86400.0;
    long long scale = 1;
    for (int i = 0; i < shape.decimals; ++i)
        scale *= 10;
    // Rounding is done in units of the last written digit, and the modulo wraps that too. At two
    // decimals, 86 399.996 s is 8 640 000 ticks, which becomes 0 (midnight) rather than
    // 24:00:00.00. Example: 123045.5 gives 45 045.5 s and 4 504 550 ticks, written "123045.50".
    const long long ticks = std::llround(ofDay * static_cast<double>(scale)) % (86400LL * scale);
    const long long whole = ticks / scale;
    // The same example in this shape is written "45045.50", with at least one whole digit.
    if (shape.secondsOfDay) {
        appendUnsigned(out, static_cast<unsigned long long>(whole), 10, 1);
        out.push_back('.');
        appendUnsigned(out, static_cast<unsigned long long>(ticks % scale), 10, shape.decimals);
        return;
    }
    if (shape.hours)
        appendUnsigned(out, static_cast<unsigned long long>(whole / 3600), 10, 2);
    appendUnsigned(out, static_cast<unsigned long long>(whole / 60 % 60), 10, 2);
    appendUnsigned(out, static_cast<unsigned long long>(whole % 60), 10, 2);
    if (shape.decimals > 0) {
        out.push_back('.');
        appendUnsigned(out, static_cast<unsigned long long>(ticks % scale), 10, shape.decimals);
    }
}

// text is never empty here, because readAsciiField returns early on an empty field, so front() is
// defined.
bool readTime(const SentenceElement &e, std::string_view text, FieldValue &wire, std::string &reason)
{
    const TimeShape shape = timeShape(e.conversion);
    if (shape.secondsOfDay) {
        double seconds = 0.0;
        if (text.front() == '+' || text.front() == '-' || !parseDecimal(text, seconds))
            return refuse(reason, "not a time in seconds of the day");
        if (seconds >= 86400.0)
            return refuse(reason, "out of range (not a time of day)");
        const double whole = std::floor(seconds);
        const auto s = static_cast<long long>(whole);
        // Converts back to the hhmmss form after refusing 86 400 s or more: 45 045.5 s is 12 h 30
        // min 45 s, giving 123045.5.
        setNumber(wire, static_cast<double>(s / 3600 * 10000 + s / 60 % 60 * 100 + s % 60) + (seconds - whole));
        return true;
    }
    const std::size_t digits = shape.hours ? 6 : 4;
    // The first four or six characters must be digits. Their values are checked as hours, minutes
    // and seconds only after the shape passes.
    bool shapeOk = text.size() >= digits;
    for (std::size_t i = 0; shapeOk && i < digits; ++i)
        shapeOk = isDigit(text[i]);
    if (shapeOk && text.size() > digits) {
        // A fraction where the time has one; its length is the receiver's.
        shapeOk = shape.decimals > 0 && text[digits] == '.';
        for (std::size_t i = digits + 1; shapeOk && i < text.size(); ++i)
            shapeOk = isDigit(text[i]);
    }
    if (!shapeOk)
        return refuse(reason, shape.hours ? "not a time hhmmss" : "not a time mmss");
    auto two = [&text](std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
    const int hh = shape.hours ? two(0) : 0;
    const int mm = two(shape.hours ? 2 : 0);
    const int ss = two(shape.hours ? 4 : 2);
    // ss may be 60, for a leap second. hh is checked only in the shapes that carry it, and is 0 in
    // the others.
    if (hh > 23 || mm > 59 || ss > 60)
        return refuse(reason, "out of range (not a time of day)");
    double fraction = 0.0;
    // A point with no digits after it, as in "123045.", leaves the fraction at 0. Otherwise the
    // substring from the point, such as ".5", is parsed.
    if (text.size() > digits + 1)
        parseDecimal(text.substr(digits), fraction);
    setNumber(wire, hh * 10000.0 + mm * 100.0 + ss + fraction);
    return true;
}

// Accepts one to three digits, a dash, and one to three more digits, such as "12-05" or "3-117".
// The first dash found is the separator, so any second dash fails the digit test.
bool isPair(std::string_view text)
{
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == text.size() || dash > 3 ||
        text.size() - dash - 1 > 3)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != dash && !isDigit(text[i]))
            return false;
    return true;
}

void renderPair(const SentenceElement &e, const FieldValue &v, std::string &out)
{
    if (v.kind == FieldValue::Kind::Text) {
        appendEscaped(out, v.text);
        return;
    }
    if (v.kind != FieldValue::Kind::Number)
        return;
    // A number stands for first * 100 + second.
    const long long n = std::clamp<long long>(roundedInteger(v.number), 0, 99999);
    appendUnsigned(out, static_cast<unsigned long long>(n / 100), 10, 2);
    out.push_back('-');
    appendUnsigned(out, static_cast<unsigned long long>(n % 100), 10, 2);
    (void)e;
}

// Only the first character of the text goes out, escaped if reserved. For an item that is not
// character-like, a number is taken as a character code, rounded and clamped to 0..255, and 0
// sends nothing; for a character item, wireText already does the same.
void renderCharacter(const SentenceElement &e, const FieldValue &v, std::string &out)
{
    std::string text = wireText(e, v);
    if (v.kind == FieldValue::Kind::Number && !isCharLike(e.type)) {
        text.clear();
        const long long code = std::clamp<long long>(roundedInteger(v.number), 0, 255);
        if (code != 0)
            text.push_back(static_cast<char>(code));
    }
    appendEscaped(out, std::string_view(text).substr(0, 1));
}

} // namespace

// Maps a conversion code, which is a parameter-type id, to the form its text takes. Doubles,
// floats, azimuths, T_LAT1, T_LON1, T_AZIMUTH1 and any unknown code all fall to Real.
AsciiForm asciiForm(std::uint32_t code)
{
    switch (code) {
    case T_NAT: case T_SINT: case T_HEX: return AsciiForm::Integer;
    case T_ONOFF: return AsciiForm::OnOff;
    case T_YN: return AsciiForm::YesNo;
    case T_PORT: return AsciiForm::PortLetter;
    case T_SATMASK: case T_SITE: case T_STR: return AsciiForm::Text;
    case T_LAT: return AsciiForm::Latitude;
    case T_LATHEM: return AsciiForm::LatHemisphere;
    case T_LON: case T_LNG: return AsciiForm::Longitude;
    case T_LONHEM: case T_LNGHEM: return AsciiForm::LonHemisphere;
    case T_CHAR: return AsciiForm::Character;
    case T_C_ALNUM: return AsciiForm::Alphanumeric;
    case T_C_PRINT: return AsciiForm::Printable;
    case T_TIME1: case T_TIME2: case T_TIME3: case T_TIME4: return AsciiForm::Time;
    case T_CHSV: case T_SV_W: return AsciiForm::Pair;
    case T_VAL_INT_ALH5: return AsciiForm::Ia5Text;
    case T_CH_BITSET: return AsciiForm::Bitset;
    default: return AsciiForm::Real; // reals, azimuths, decimal degrees, codes no table has
    }
}

bool holdsCharacter(std::uint32_t paramType)
{
    return isCharLike(paramType);
}

// The string-like types and every character-like type hold text; all others hold a number. The
// readers and toItemValue use this to choose the kind of the value.
bool holdsText(std::uint32_t paramType)
{
    switch (paramType) {
    case T_SATMASK: case T_SITE: case T_STR: case T_CHSV: case T_SV_W:
        return true;
    default:
        return isCharLike(paramType);
    }
}

// Writes the text that unpackBinaryField reports as sent: the shortest text from to_chars that
// reads back to the same double, which may use an exponent. Infinity and NaN write nothing, and 0
// takes the general path as "0".
void appendNumber(std::string &out, double value)
{
    if (!std::isfinite(value))
        return;
    char buffer[64];
    // Whole numbers, as most binary fields hold, without the general
    // shortest-form search: its plain digits wherever they are no longer
    // than the exponent form ("1e+05" is shorter than "100000").
    if (std::fabs(value) < 1e15 && value != 0.0 && value == static_cast<double>(static_cast<long long>(value))) {
        const auto n = static_cast<long long>(value);
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
        const auto digits = end - buffer - (n < 0 ? 1 : 0);
        auto significant = digits;
        while (significant > 1 && end[-(digits - significant) - 1] == '0')
            --significant;
        // Compares the plain length with that of the exponent form: the significant digits, a
        // point when there is more than one of them, and four characters of exponent. Example:
        // 10000 has 5 digits against 1+0+4 and stays plain, 100000 has 6 against 5 and becomes
        // "1e+05", and 1230000 has 7 against 8 and stays plain.
        if (digits <= significant + (significant > 1 ? 1 : 0) + 4) {
            out.append(buffer, end);
            return;
        }
    }
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// A constant is sent from the element, whatever the value holds. An empty value sends an empty
// field.
void renderAsciiField(const SentenceElement &e, const FieldValue &v, std::string &out)
{
    if (e.kind == ElementKind::Constant) {
        appendEscaped(out, e.constant);
        return;
    }
    if (v.isEmpty())
        return;
    switch (asciiForm(e.conversion)) {
    case AsciiForm::Integer:
        renderInteger(e, wireNumber(e, v), out);
        break;
    case AsciiForm::Real:
        renderReal(e, wireNumber(e, v), out);
        break;
    case AsciiForm::Latitude:
        renderPosition(wireNumber(e, v), 2, out);
        break;
    case AsciiForm::Longitude:
        renderPosition(wireNumber(e, v), 3, out);
        break;
    case AsciiForm::Time:
        renderTime(e, wireNumber(e, v), out);
        break;
    case AsciiForm::Bitset: {
        // A bitset keeps its low 32 bits and goes out as upper-case hexadecimal. It is padded to
        // the width when the field has one and to eight digits otherwise; -1 gives "FFFFFFFF".
        const auto mask = static_cast<unsigned long long>(roundedInteger(wireNumber(e, v))) & 0xFFFFFFFFULL;
        const int digits = e.hasDigitsBefore ? static_cast<int>(std::min<std::uint32_t>(e.width, kMaxWidth)) : 8;
        appendUnsigned(out, mask, 16, digits);
        break;
    }
    case AsciiForm::OnOff:
        // Switches read the value without the multiplier. Any non-zero number, or a text that
        // reads as one, is ON.
        out += plainNumber(e, v) != 0.0 ? "ON" : "OFF";
        break;
    case AsciiForm::YesNo:
        out += plainNumber(e, v) != 0.0 ? "Y" : "N";
        break;
    case AsciiForm::LatHemisphere:
    case AsciiForm::LonHemisphere: {
        const bool lat = asciiForm(e.conversion) == AsciiForm::LatHemisphere;
        // A number gives the hemisphere from its sign after the multiplier, with 0 counting as N
        // or E. A text sends its first character.
        if (v.kind == FieldValue::Kind::Number)
            out.push_back(wireNumber(e, v) < 0 ? (lat ? 'S' : 'W') : (lat ? 'N' : 'E'));
        else
            appendEscaped(out, std::string_view(v.text).substr(0, 1));
        break;
    }
    case AsciiForm::PortLetter:
        // For an item that is not character-like, a number is a port index: 0 is 'A', clamped to
        // the range 'A'..'Z'.
        if (v.kind == FieldValue::Kind::Number && !isCharLike(e.type))
            out.push_back(static_cast<char>('A' + std::clamp<long long>(roundedInteger(v.number), 0, 25)));
        else
            appendEscaped(out, std::string_view(wireText(e, v)).substr(0, 1));
        break;
    case AsciiForm::Character:
    case AsciiForm::Alphanumeric:
    case AsciiForm::Printable:
        renderCharacter(e, v, out);
        break;
    case AsciiForm::Pair:
        renderPair(e, v, out);
        break;
    case AsciiForm::Text:
    case AsciiForm::Ia5Text:
        appendEscaped(out, wireText(e, v));
        break;
    }
}

namespace {

// Out of range is reported only where from_chars ran, that is, for other bases or for decimal
// texts longer than 19 digits.
[[gnu::noinline, gnu::cold]] bool refuseInteger(std::string &reason, IntegerRead read, int radix)
{
    if (read == IntegerRead::OutOfRange)
        reason = "out of range (too many digits)";
    else
        reason = radix == 10 ? "not a number" : "not a number in base " + std::to_string(radix);
    return false;
}

bool isAlphanumeric(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isPrintable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

} // namespace

// On success, value holds what the item stores: empty for an empty field, otherwise a number or a
// text according to the item's type. A constant is taken as its unescaped text and is not compared
// with the element's constant.
bool readAsciiField(const SentenceElement &e, std::string_view text, FieldValue &value, std::string &reason)
{
    // Clearing first lets each case fill the value in place, and every refusal inside the switch
    // leaves it empty.
    value.clear();
    if (e.kind == ElementKind::Constant) {
        value.kind = FieldValue::Kind::Text;
        unescapeInto(value.text, text);
        return true;
    }
    // An empty field reads as an empty value in every form and always succeeds.
    if (text.empty())
        return true;
    const AsciiForm form = asciiForm(e.conversion);
    // Stays true for the forms whose number carries the multiplier: integer, real, positions, time
    // and bitset. All other forms set it false.
    bool numericForm = true;
    double n = 0.0;
    switch (form) {
    case AsciiForm::Integer: {
        const int radix = integerRadix(e);
        if (const IntegerRead read = parseInteger(text, radix, n); read != IntegerRead::Ok)
            return refuseInteger(reason, read, radix);
        setNumber(value, n);
        break;
    }
    case AsciiForm::Real:
        if (!parseDecimal(text, n))
            return refuse(reason, "not a number");
        setNumber(value, n);
        break;
    case AsciiForm::Latitude:
    case AsciiForm::Longitude:
        if (!readPosition(text, form == AsciiForm::Latitude ? 90.0 : 180.0, value, reason))
            return false;
        break;
    case AsciiForm::Time:
        if (!readTime(e, text, value, reason))
            return false;
        break;
    case AsciiForm::Bitset:
        // Bitsets take no sign, and "ff" and "FF" both read.
        if (text.front() == '+' || text.front() == '-' || parseInteger(text, 16, n) != IntegerRead::Ok)
            return refuse(reason, "not a bitset in hexadecimal");
        setNumber(value, n);
        break;
    case AsciiForm::OnOff:
    case AsciiForm::YesNo: {
        const bool onOff = form == AsciiForm::OnOff;
        // Matching is exact and case-sensitive, so "on" and "yes" are refused.
        const bool on = text == (onOff ? "ON" : "Y");
        if (!on && text != (onOff ? "OFF" : "N"))
            return refuse(reason, onOff ? "not ON or OFF" : "not Y or N");
        setNumber(value, on ? 1.0 : 0.0);
        numericForm = false;
        break;
    }
    case AsciiForm::LatHemisphere:
    case AsciiForm::LonHemisphere: {
        const bool lat = form == AsciiForm::LatHemisphere;
        const char positive = lat ? 'N' : 'E', negative = lat ? 'S' : 'W';
        if (text.size() != 1 || (text[0] != positive && text[0] != negative))
            return refuse(reason, lat ? "not N or S" : "not E or W");
        // A text item keeps the letter itself. A numeric item gets +1 for N or E and -1 for S or
        // W.
        if (holdsText(e.type))
            setCharacter(value, text[0]);
        else
            setNumber(value, text[0] == positive ? 1.0 : -1.0);
        numericForm = false; // the sign is all the number says
        break;
    }
    case AsciiForm::PortLetter:
        if (text.size() != 1 || text[0] < 'A' || text[0] > 'Z')
            return refuse(reason, "not a port letter");
        // A numeric port item holds 0 for 'A' up to 25 for 'Z', as renderAsciiField writes it.
        if (holdsText(e.type))
            setCharacter(value, text[0]);
        else
            setNumber(value, text[0] - 'A');
        numericForm = false;
        break;
    case AsciiForm::Character:
    case AsciiForm::Alphanumeric:
    case AsciiForm::Printable: {
        value.kind = FieldValue::Kind::Text;
        unescapeInto(value.text, text);
        // The check runs on the unescaped text, so "^2C" counts as one character, a comma.
        const auto ch = static_cast<unsigned char>(value.text.empty() ? 0 : value.text[0]);
        const char *wrong = value.text.size() != 1                              ? "not one character"
                            : form == AsciiForm::Alphanumeric && !isAlphanumeric(ch) ? "not a letter or digit"
                            : form == AsciiForm::Printable && !isPrintable(ch)       ? "not a printable character"
                                                                                    : nullptr;
        if (wrong) {
            value.clear();
            return refuse(reason, wrong);
        }
        // A numeric item holds the character's code, such as 65 for 'A'.
        if (!holdsText(e.type)) {
            value.clear();
            setNumber(value, ch);
        }
        numericForm = false;
        break;
    }
    case AsciiForm::Pair:
        if (!isPair(text))
            return refuse(reason, e.conversion == T_SV_W ? "not a satellite-warning pair" : "not a channel-satellite pair");
        if (holdsText(e.type)) {
            setText(value, text);
        } else {
            const std::size_t dash = text.find('-');
            double first = 0.0, second = 0.0;
            parseDecimal(text.substr(0, dash), first);
            parseDecimal(text.substr(dash + 1), second);
            // Example: "12-05" becomes 1205, which renderPair writes back as "12-05".
            setNumber(value, first * 100.0 + second);
        }
        numericForm = false;
        break;
    case AsciiForm::Text:
    case AsciiForm::Ia5Text:
        value.kind = FieldValue::Kind::Text;
        unescapeInto(value.text, text);
        // IA5 text must be printable 7-bit text after unescaping, while a plain text accepts any
        // byte.
        if (form == AsciiForm::Ia5Text && !std::all_of(value.text.begin(), value.text.end(), [](char c) {
                return isPrintable(static_cast<unsigned char>(c));
            })) {
            value.clear();
            return refuse(reason, "not International Alphabet No. 5 text");
        }
        numericForm = false;
        break;
    }
    // Converts to the item's kind last, dividing by the multiplier only for numeric forms.
    return toItemValue(e, value, numericForm, reason);
}

namespace {

enum class BinaryShape { Int8, Int16, Int32, UInt8, UInt16, UInt32, Float32, Float64, Text };

// An unknown code is packed as a signed 32-bit integer of 4 bytes.
BinaryShape binaryShape(std::uint32_t code)
{
    switch (code) {
    case BC_INT8: return BinaryShape::Int8;
    case BC_INT16: return BinaryShape::Int16;
    case BC_INT32: return BinaryShape::Int32;
    case BC_UINT8: return BinaryShape::UInt8;
    case BC_UINT16: return BinaryShape::UInt16;
    case BC_UINT32: return BinaryShape::UInt32;
    case BC_FLOAT32: return BinaryShape::Float32;
    case BC_FLOAT64: return BinaryShape::Float64;
    case BC_TEXTSTRING: return BinaryShape::Text;
    default: return BinaryShape::Int32; // a code no table has
    }
}

// Lowest byte first: 0x0102 with size 2 gives the bytes 02 01.
void appendLittleEndian(std::string &out, std::uint64_t bits, int size)
{
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

// The caller must have checked that size bytes remain from pos. The highest byte is read first, so
// each shift makes room for the next lower one.
std::uint64_t readLittleEndian(std::string_view bytes, std::size_t pos, int size)
{
    std::uint64_t bits = 0;
    for (int i = size - 1; i >= 0; --i)
        bits = (bits << 8) | static_cast<std::uint8_t>(bytes[pos + static_cast<std::size_t>(i)]);
    return bits;
}

struct IntegerShape {
    int size;
    bool isSigned;
};

// Callers ask only for integer shapes. The default covers Int32.
IntegerShape integerShape(BinaryShape shape)
{
    switch (shape) {
    case BinaryShape::Int8: return {1, true};
    case BinaryShape::Int16: return {2, true};
    case BinaryShape::UInt8: return {1, false};
    case BinaryShape::UInt16: return {2, false};
    case BinaryShape::UInt32: return {4, false};
    default: return {4, true};
    }
}

} // namespace

// Fixed byte count of a field, or 0 for a text, which runs to its NUL. A constant is always a
// text.
std::size_t binaryFieldSize(const SentenceElement &e)
{
    const BinaryShape shape = e.kind == ElementKind::Constant ? BinaryShape::Text : binaryShape(e.conversion);
    switch (shape) {
    case BinaryShape::Text: return 0;
    case BinaryShape::Float32: return 4;
    case BinaryShape::Float64: return 8;
    default: return static_cast<std::size_t>(integerShape(shape).size);
    }
}

void packBinaryField(const SentenceElement &e, const FieldValue &v, std::string &out)
{
    const BinaryShape shape = e.kind == ElementKind::Constant ? BinaryShape::Text : binaryShape(e.conversion);
    switch (shape) {
    case BinaryShape::Text: {
        const std::string text = e.kind == ElementKind::Constant ? e.constant : wireText(e, v);
        // A text ends at its NUL; what follows one inside it is not sent.
        out.append(text.data(), std::min(text.size(), std::strlen(text.c_str())));
        // The closing NUL is always written, so an empty text takes one byte.
        out.push_back('\0');
        return;
    }
    case BinaryShape::Float32: {
        // Narrowing to float rounds to the nearest float. The bits go out little-endian whatever
        // the host's byte order.
        const auto f = static_cast<float>(wireNumber(e, v));
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        appendLittleEndian(out, bits, 4);
        return;
    }
    case BinaryShape::Float64: {
        const double d = wireNumber(e, v);
        std::uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        appendLittleEndian(out, bits, 8);
        return;
    }
    default: {
        const IntegerShape s = integerShape(shape);
        const int bitsWide = 8 * s.size;
        const long long low = s.isSigned ? -(1LL << (bitsWide - 1)) : 0;
        const long long high = s.isSigned ? (1LL << (bitsWide - 1)) - 1 : (1LL << bitsWide) - 1;
        // Saturated at the type's limits: a receiver clamps, it does not wrap.
        const long long n = std::clamp(roundedInteger(wireNumber(e, v)), low, high);
        appendLittleEndian(out, static_cast<std::uint64_t>(n), s.size);
        return;
    }
    }
}

// Reads one field at pos and moves pos past it. sent gets the field as text: the raw text for a
// text field, or appendNumber's rendering of a number. value gets what the item holds. pos stays
// unchanged when too few bytes remain.
bool unpackBinaryField(const SentenceElement &e, std::string_view bytes, std::size_t &pos, FieldValue &value,
                       std::string &sent, std::string &reason)
{
    value.clear();
    sent.clear();
    const BinaryShape shape = e.kind == ElementKind::Constant ? BinaryShape::Text : binaryShape(e.conversion);
    // left is 0 when pos is past the end, so the size check below refuses instead of reading
    // outside bytes.
    const std::size_t left = pos <= bytes.size() ? bytes.size() - pos : 0;
    if (shape == BinaryShape::Text) {
        // Searching from a pos past the end returns npos, so that case is refused too.
        const std::size_t end = bytes.find('\0', pos);
        if (end == std::string_view::npos) {
            reason = "too few bytes (a text without its NUL)";
            return false;
        }
        sent.assign(bytes.substr(pos, end - pos));
        pos = end + 1;
        setText(value, sent);
        // A constant is returned as read, without comparing it with the element's constant. Other
        // texts go through toItemValue with no multiplier.
        return e.kind == ElementKind::Constant || toItemValue(e, value, false, reason);
    }
    const auto size = static_cast<int>(binaryFieldSize(e));
    if (left < static_cast<std::size_t>(size)) {
        reason = "too few bytes";
        return false;
    }
    const std::uint64_t bits = readLittleEndian(bytes, pos, size);
    pos += static_cast<std::size_t>(size);
    double number = 0.0;
    if (shape == BinaryShape::Float32) {
        float f = 0.0f;
        const auto b32 = static_cast<std::uint32_t>(bits);
        std::memcpy(&f, &b32, sizeof f);
        number = f;
    } else if (shape == BinaryShape::Float64) {
        std::memcpy(&number, &bits, sizeof number);
    } else {
        const IntegerShape s = integerShape(shape);
        if (s.isSigned) {
            // Sign extension: the value's top bit is shifted up to bit 63, and an arithmetic shift
            // brings it back, so the byte 0xFF reads as -1 and 0x7F as 127.
            const int shift = 64 - 8 * size;
            number = static_cast<double>(static_cast<std::int64_t>(bits << shift) >> shift);
        } else {
            number = static_cast<double>(bits);
        }
    }
    // sent shows the wire number before toItemValue divides out the multiplier.
    appendNumber(sent, number);
    setNumber(value, number);
    return toItemValue(e, value, true, reason);
}

} // namespace rvf
