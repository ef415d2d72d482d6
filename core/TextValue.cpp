#include "TextValue.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

bool isSkipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// from_chars leaves the value alone when the number lies outside double's range; we still
// owe the caller a value, so say which side it fell off: too large is infinity, too small 0.
double outOfRange(const std::string& number, bool negative)
{
    long long lead = 0; // decimal exponent of the first significant digit, before the exponent
    bool seenPoint = false;
    bool seenSignificant = false;
    long long leadingZerosAfterPoint = 0;
    long long integerDigits = 0;
    size_t i = negative ? 1 : 0;
    for (; i < number.size() && number[i] != 'e'; ++i) {
        const char c = number[i];
        if (c == '.') {
            seenPoint = true;
            continue;
        }
        if (!seenPoint) {
            if (seenSignificant || c != '0') {
                seenSignificant = true;
                ++integerDigits;
            }
        } else if (!seenSignificant) {
            if (c == '0') {
                ++leadingZerosAfterPoint;
            } else {
                seenSignificant = true;
            }
        }
    }
    lead = integerDigits > 0 ? integerDigits - 1 : -(leadingZerosAfterPoint + 1);
    long long exponent = 0;
    bool exponentNegative = false;
    if (i < number.size()) {
        ++i;
        if (i < number.size() && number[i] == '-') {
            exponentNegative = true;
            ++i;
        }
        for (; i < number.size(); ++i) {
            if (exponent < 1'000'000'000LL)
                exponent = exponent * 10 + (number[i] - '0');
        }
    }
    const long long magnitude = lead + (exponentNegative ? -exponent : exponent);
    const double value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -value : value;
}

} // namespace

double TextValue(const QByteArray& text)
{
    std::string s;
    s.reserve(static_cast<size_t>(text.size()));
    for (const char c : text) {
        if (!isSkipped(c))
            s.push_back(c);
    }

    size_t i = 0;
    if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h')) {
        // The hexadecimal digits form an unsigned 32-bit number that is then taken as a
        // signed 32-bit one, so "&HFFFFFFFF" is -1 while short forms such as "&HFFFF" or a
        // version byte stay positive. Digits beyond 32 bits push the high ones out.
        quint32 value = 0;
        for (i = 2; i < s.size(); ++i) {
            const int d = hexDigit(s[i]);
            if (d < 0)
                break;
            value = (value << 4) | static_cast<quint32>(d);
        }
        return static_cast<qint32>(value);
    }

    std::string number;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        if (negative)
            number.push_back('-');
        ++i;
    }
    bool digits = false;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (isDigit(s[i])) {
            digits = true;
            number.push_back(s[i]);
        } else if (s[i] == '.' && !point) {
            point = true;
            number.push_back('.');
        } else {
            break;
        }
    }
    if (!digits)
        return 0.0;
    if (i + 1 < s.size() && (s[i] == 'E' || s[i] == 'e')) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (s[j] == '+' || s[j] == '-') {
            if (s[j] == '-')
                exponent.push_back('-');
            ++j;
        }
        const size_t firstDigit = j;
        while (j < s.size() && isDigit(s[j]))
            exponent.push_back(s[j++]);
        if (j > firstDigit)
            number += exponent;
    }

    double value = 0.0;
    const char* first = number.data();
    const char* last = first + number.size();
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range)
        return outOfRange(number, negative);
    if (ec != std::errc())
        return 0.0;
    (void)end;
    return value;
}
