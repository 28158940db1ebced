/*
 * Checks Color's conversions between fractions, bytes and hex text, along with its constructors
 * and equality. Parameterized suites run tables of cases through fractionToByte, the string
 * constructor and its rejection path. Each case struct has a PrintTo overload so gtest can show
 * the input. The expected values pin the edges: truncation, wrapping modulo 256, and 0 for results
 * that cannot become an int.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>

#include "core/Color.h"

namespace {

struct ByteCase {
    float fraction;
    int byte;
};

// Enough digits to tell every case apart in the test names.
void PrintTo(const ByteCase& c, std::ostream* os) { *os << std::setprecision(9) << c.fraction; }

// Printable characters as they are, the others as \xNN: the text becomes part of a test name.
std::string escaped(const std::string& text) {
    std::string out;
    for (unsigned char ch : text) {
        // Space, backslash, control bytes and bytes from 0x7f up all become \xNN, so "#F 0000"
        // shows as #F\x200000.
        if (ch > ' ' && ch < 0x7f && ch != '\\') {
            out += static_cast<char>(ch);
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", ch);
            out += code;
        }
    }
    return out;
}

class FractionToByte : public ::testing::TestWithParam<ByteCase> {};

TEST_P(FractionToByte, TruncatesAndWrapsWithoutUndefinedBehaviour) {
    EXPECT_EQ(Color::fractionToByte(GetParam().fraction), GetParam().byte) << GetParam().fraction;
}

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Traced: 0.5 times 255 is 127.5, truncated to 127; 1.5 gives 382.5, then 382, which wraps to 126;
// -0.1 gives -25.5, truncated toward zero to -25, which wraps to 231; 65793 gives 16777215, whose
// low byte is 255. NaN, infinities and overflowing products give 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, FractionToByte,
    ::testing::Values(ByteCase{0.0f, 0}, ByteCase{0.5f, 127}, ByteCase{1.0f, 255}, ByteCase{1.5f, 126},
                      ByteCase{2.0f, 254}, ByteCase{-0.1f, 231}, ByteCase{-0.0f, 0},
                      ByteCase{1.0f / 255.0f, 1}, ByteCase{kNaN, 0}, ByteCase{-kNaN, 0},
                      ByteCase{kInf, 0}, ByteCase{-kInf, 0},
                      ByteCase{std::numeric_limits<float>::max(), 0},
                      ByteCase{65793.0f, 255}, ByteCase{-65793.0f, 1},
                      // Products at the edge of the int32 range: +-2147483520 fit, 2147483648 does not.
                      ByteCase{8421504.0f, 128}, ByteCase{-8421504.0f, 128}, ByteCase{8421505.0f, 0},
                      ByteCase{-8421505.0f, 0}, ByteCase{1e9f, 0}, ByteCase{-1e9f, 0}));

TEST(ColorByteToFraction, IsSinglePrecision) {
    // Exact float equality: the result must be the single-precision quotient, whose exact value
    // the next line spells out.
    EXPECT_EQ(Color::byteToFraction(128), 128.0f / 255.0f);
    EXPECT_EQ(static_cast<double>(Color::byteToFraction(128)), 0.501960813999176025390625);
    EXPECT_EQ(Color::byteToFraction(255), 1.0f);
}

struct HexCase {
    const char* text;
    int r, g, b, a;
};

void PrintTo(const HexCase& c, std::ostream* os) { *os << escaped(c.text); }

class HexParse : public ::testing::TestWithParam<HexCase> {};

// Each pair is read as base 16, skipping leading blanks and stopping at the first non-digit, then
// wrapped into a byte: "F " and " F" give 15, "+1" gives 1, "-1" gives 255, "0x" gives 0, "1G"
// gives 1.
TEST_P(HexParse, ReadsEachPairLikeStrtol) {
    const HexCase& c = GetParam();
    const Color col{std::string(c.text)};
    EXPECT_EQ(col, Color(c.r, c.g, c.b, c.a)) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexParse,
    ::testing::Values(HexCase{"#FF8000", 255, 128, 0, 255}, HexCase{"#ff800080", 255, 128, 0, 128},
                      HexCase{"#F 0000", 15, 0, 0, 255}, HexCase{"#-10000", 255, 0, 0, 255},
                      HexCase{"# F+1\t1", 15, 1, 1, 255}, HexCase{"#0x0000", 0, 0, 0, 255},
                      HexCase{"#1G2H3I", 1, 2, 3, 255}, HexCase{"#00000000", 0, 0, 0, 0}));

struct BadHexCase {
    std::string text;
    const char* message;
};

void PrintTo(const BadHexCase& c, std::ostream* os) { *os << (c.text.empty() ? "empty" : escaped(c.text)); }

class HexReject : public ::testing::TestWithParam<BadHexCase> {};

const char* const kFormat =
    "Wrong format, please enter a RGB or RGBA hex color code (e.g. #FFFFFF or #FFFFFFFF)";

// FAIL() records a failure and returns, so an accepted string fails the test; an exception of
// another type escapes to gtest and fails it too.
TEST_P(HexReject, ThrowsInvalidArgument) {
    try {
        Color c(GetParam().text);
        FAIL() << "accepted " << GetParam().text;
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), GetParam().message);
    }
}

// Bad length or a missing '#' gives the format message, and a pair with no readable digit gives
// "stoi"; the length-7 string keeps its six NUL bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexReject,
    ::testing::Values(BadHexCase{"", kFormat}, BadHexCase{"FF8000", kFormat}, BadHexCase{"FF800000", kFormat},
                      BadHexCase{"#FF800", kFormat}, BadHexCase{"#FF80000", kFormat},
                      BadHexCase{"#FF8000000", kFormat}, BadHexCase{"#GG0000", "stoi"},
                      BadHexCase{"#00GG00", "stoi"}, BadHexCase{"#000000GG", "stoi"},
                      BadHexCase{"#- 0000", "stoi"}, BadHexCase{std::string("#\0\0\0\0\0\0", 7), "stoi"}));

TEST(ColorConstruct, DefaultIsTransparentBlackAndBytesDefaultToOpaque) {
    EXPECT_EQ(Color(), Color(0, 0, 0, 0));
    const Color c(255, 128, 0);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 128);
    EXPECT_EQ(c.b, 0);
    EXPECT_EQ(c.a, 255);
}

// NaN passes the range check, since every comparison with it is false, and then converts to 0; 256
// is refused because floats are judged as fractions.
TEST(ColorConstruct, FractionsAreRangeTestedThenConverted) {
    EXPECT_EQ(Color(1.0f, 1.0f, 1.0f), Color(255, 255, 255, 255));
    EXPECT_EQ(Color(0.5f, 0.5f, 0.5f), Color(127, 127, 127, 255));
    EXPECT_EQ(Color(0.0f, 0.0f, 0.0f, 0.0f), Color(0, 0, 0, 0));
    EXPECT_EQ(Color(kNaN, 0.0f, 0.0f), Color(0, 0, 0, 255));
    for (float bad : {-0.001f, 1.0001f, kInf, -kInf, 256.0f}) {
        EXPECT_THROW(Color(bad, 0.0f, 0.0f), std::domain_error) << bad;
        EXPECT_THROW(Color(0.0f, 0.0f, 0.0f, bad), std::domain_error) << bad;
    }
    try {
        Color(0.0f, 2.0f, 0.0f);
        FAIL();
    } catch (const std::domain_error& e) {
        EXPECT_STREQ(e.what(), "Parameter out of bounds, please enter float values between 0 and 1 or int "
                               "values between 0 and 255");
    }
}

TEST(ColorEquality, ComparesAllFourChannels) {
    EXPECT_TRUE(Color(1, 2, 3) == Color(1, 2, 3));
    // The three-byte constructor gives alpha 255, so an alpha of 254 alone makes the colors
    // differ.
    EXPECT_FALSE(Color(1, 2, 3) == Color(1, 2, 3, 254));
    EXPECT_TRUE(Color(1, 2, 3) != Color(1, 2, 4));
}

} // namespace
