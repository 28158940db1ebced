#pragma once
// Four 8-bit channels held by value.
#include <cstdint>
#include <string>

struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    Color() = default;
    // "#RRGGBB" or "#RRGGBBAA"; throws std::invalid_argument on a bad text.
    explicit Color(const std::string& hex);
    // Byte channels; the caller passes values in 0..255 (only the low eight bits are kept).
    Color(int r, int g, int b, int a = 255);
    // Fractions in [0, 1]; throws std::domain_error outside it (NaN passes and gives 0).
    Color(float r, float g, float b);
    Color(float r, float g, float b, float a);

    bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Color& o) const { return !(*this == o); }

    // Fraction to byte without a range test: truncation of f * 255 to int32, low byte kept;
    // a product that is NaN or outside the int32 range gives 0.
    static std::uint8_t fractionToByte(float f);
    static float byteToFraction(std::uint8_t v) { return static_cast<float>(v) / 255.0f; }
};
