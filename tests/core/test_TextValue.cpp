/*
 * Feeds texts to TextValue and compares the number it reads from their start. The three tables
 * cover decimal numbers, blanks inside the text and &H hexadecimal; a separate test covers values
 * too large or too small for a double. Text without a leading number gives 0, not an error.
 */
#include "CaseName.h"
#include "TextValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct Case {
    QByteArray text;
    double expected;
};

// The quotes make blank texts visible in a failure message.
void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.text.toStdString() << "\" -> " << c.expected; }

// The text itself names the case; blanks and signs would vanish, so the index keeps names apart.
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return std::to_string(info.index) + '_' + CaseName(info.param.text.toStdString());
}

class TextValueCases : public ::testing::TestWithParam<Case> {};

TEST_P(TextValueCases, ReadsTheLeadingNumber)
{
    const Case& c = GetParam();
    // Allows a few units in the last place, since fractions such as 0.01 have no exact binary
    // form.
    EXPECT_DOUBLE_EQ(TextValue(c.text), c.expected) << "text: " << c.text.toStdString();
}

// Reading stops at the first character that does not fit: "1e2e3" gives 1e2 = 100, and an exponent
// without digits is dropped, so "2e+" gives 2.
INSTANTIATE_TEST_SUITE_P(Decimal, TextValueCases, ::testing::Values(
    Case{"", 0}, Case{"   ", 0}, Case{"abc", 0}, Case{"yes", 0}, Case{".", 0}, Case{"-", 0},
    Case{"5", 5}, Case{"+7", 7}, Case{"-3", -3}, Case{"+-1", 0}, Case{"12abc", 12},
    Case{"4.6", 4.6}, Case{".5", 0.5}, Case{"5.", 5}, Case{"1.2.3", 1.2}, Case{"1,5", 1},
    Case{"1e3", 1000}, Case{"1E-2", 0.01}, Case{"2.5e+1", 25}, Case{"2e", 2}, Case{"2e+", 2},
    Case{"2ex", 2}, Case{"1e2e3", 100}, Case{"0.5", 0.5}, Case{"-1", -1}),
    caseName);

// Spaces, tabs and line feeds vanish wherever they are; a carriage return ends the number.
INSTANTIATE_TEST_SUITE_P(Blanks, TextValueCases, ::testing::Values(
    Case{" 4 5 ", 45}, Case{"\t-\n3", -3}, Case{"1 . 5", 1.5}, Case{"1 e 2", 100},
    Case{"\r5", 0}, Case{"5\r6", 5}, Case{"& H 1 0", 16}),
    caseName);

// The low 32 bits count and are taken as signed: &H123456789 loses its leading 1, and &HFFFFFFFF
// is -1, while &HFFFF stays 65535. A sign before &H makes the result 0.
INSTANTIATE_TEST_SUITE_P(Hexadecimal, TextValueCases, ::testing::Values(
    Case{"&HCD", 205}, Case{"&h1c", 28}, Case{"&H0D3", 211}, Case{"&H04F", 79},
    Case{"&HFFFF", 65535}, Case{"&H7FFFFFFF", 2147483647.0}, Case{"&HFFFFFFFF", -1},
    Case{"&H80000000", -2147483648.0}, Case{"&H123456789", 0x23456789},
    Case{"&H", 0}, Case{"&H0", 0}, Case{"&HG1", 0}, Case{"&H1G", 1}, Case{"-&H10", 0}, Case{"&10", 0}),
    caseName);

TEST(TextValue, NumbersBeyondDoubleRangeSaturateWithoutFault)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(TextValue("1e400"), inf);
    EXPECT_EQ(TextValue("-1e400"), -inf);
    // The exponent itself exceeds 64 bits, so gathering its digits in an integer must not
    // overflow.
    EXPECT_EQ(TextValue("1e99999999999999999999"), inf);
    EXPECT_EQ(TextValue("1e-400"), 0.0);
    EXPECT_EQ(TextValue("0.0001e-99999999999999999999"), 0.0);
    EXPECT_EQ(TextValue(QByteArray(400, '9')), inf);
    EXPECT_EQ(TextValue("0." + QByteArray(400, '0') + "1"), 0.0);
    // Leading zeros add no magnitude: 501 digits, yet the value is 1.
    EXPECT_EQ(TextValue(QByteArray(500, '0') + "1"), 1.0);
}

} // namespace
