#include "core/Color.h"

#include <cstdlib>
#include <stdexcept>

namespace {

const char* const kFormatError =
    "Wrong format, please enter a RGB or RGBA hex color code (e.g. #FFFFFF or #FFFFFFFF)";
const char* const kBoundsError =
    "Parameter out of bounds, please enter float values between 0 and 1 or int values between 0 and 255";

// One two-character field, read with strtol's lenient rules (blanks, sign, trailing junk).
std::uint8_t parseHexPair(const std::string& hex, std::size_t pos) {
    const std::string pair = hex.substr(pos, 2);
    const char* begin = pair.c_str();
    char* end = nullptr;
    const long value = std::strtol(begin, &end, 16);
    if (end == begin) throw std::invalid_argument("stoi");
    // Two characters can never overflow a long; unsigned conversion keeps the low byte.
    return static_cast<std::uint8_t>(static_cast<unsigned long>(value));
}

void checkFraction(float f) {
    // NaN compares false both ways and passes.
    if (f < 0.0f || f > 1.0f) throw std::domain_error(kBoundsError);
}

} // namespace

std::uint8_t Color::fractionToByte(float f) {
    const float product = f * 255.0f;
    // Converting a float outside the int32 range is undefined: keep only representable products.
    if (!(product >= -2147483648.0f && product < 2147483648.0f)) return 0;
    const auto truncated = static_cast<std::int32_t>(product);
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(truncated));
}

Color::Color(const std::string& hex) {
    const std::size_t n = hex.size();
    if ((n != 7 && n != 9) || hex[0] != '#') throw std::invalid_argument(kFormatError);
    r = parseHexPair(hex, 1);
    g = parseHexPair(hex, 3);
    b = parseHexPair(hex, 5);
    a = n == 9 ? parseHexPair(hex, 7) : 255;
}

Color::Color(int r_, int g_, int b_, int a_)
    : r(static_cast<std::uint8_t>(r_)), g(static_cast<std::uint8_t>(g_)),
      b(static_cast<std::uint8_t>(b_)), a(static_cast<std::uint8_t>(a_)) {}

Color::Color(float r_, float g_, float b_) : Color(r_, g_, b_, 1.0f) {}

Color::Color(float r_, float g_, float b_, float a_) {
    checkFraction(r_);
    checkFraction(g_);
    checkFraction(b_);
    checkFraction(a_);
    r = fractionToByte(r_);
    g = fractionToByte(g_);
    b = fractionToByte(b_);
    a = fractionToByte(a_);
}
