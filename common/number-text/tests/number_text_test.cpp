#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "tesk/number_text.h"

namespace tesk {
namespace {

std::string zeros(std::size_t n) { return std::string(n, '0'); }

TEST(PlainDecimal, DoubleCases) {
    const struct {
        double value;
        std::string text;
    } cases[] = {
        {0.1, "0.1"},
        {1.0, "1"},
        {-0.0, "-0"},
        {0.0, "0"},
        {123.456, "123.456"},
        {2.0 / 3.0, "0.6666666666666666"},
        {1e21, "1" + zeros(21)},
        {1e16, "1" + zeros(16)},
        {-1.5e-7, "-0.00000015"},
        {5e-324, "0." + zeros(323) + "5"},
        {std::numeric_limits<double>::max(), "17976931348623157" + zeros(292)},
        {std::nan(""), "NaN"},
        {-std::nan(""), "NaN"},
        {HUGE_VAL, "inf"},
        {-HUGE_VAL, "-inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plain_decimal(c.value), c.text);
}

TEST(PlainDecimal, FloatCases) {
    const struct {
        float value;
        std::string text;
    } cases[] = {
        {0.1f, "0.1"},
        {1.0f, "1"},
        {-0.0f, "-0"},
        {1e20f, "1" + zeros(20)},
        {1e-45f, "0." + zeros(44) + "1"},
        {16777216.0f, "16777216"},
        {3.4028235e38f, "34028235" + zeros(31)},
        {-2.5f, "-2.5"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {std::numeric_limits<float>::infinity(), "inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plain_decimal_f32(c.value), c.text);
}

// The significant digits of a decimal text: no sign, point, or leading and trailing zeros.
std::string significant_digits(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c == 'e')
            break;
    }
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return "0";
    digits.erase(0, first);
    digits.erase(digits.find_last_not_of('0') + 1);
    return digits;
}

// The native library's shortest scientific form is the reference for the digits (its fixed
// form prints large whole numbers exactly, where the engine pads the shortest digits with
// zeros); the text must also read back as the value. The WebAssembly build cannot use it.
template <typename Float>
void expect_shortest(std::string (*format)(Float), Float value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string text = format(value);
    ASSERT_EQ(text.find_first_not_of("-0123456789."), std::string::npos) << text;
    ASSERT_EQ(significant_digits(text), significant_digits(std::string_view(buffer, end.ptr)))
        << text << " for " << std::string_view(buffer, end.ptr);
    if constexpr (sizeof(Float) == 4)
        ASSERT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
    else
        ASSERT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
}

template <typename Float, typename Bits>
void expect_shortest_for_random(std::string (*format)(Float), std::uint64_t seed, int count) {
    std::mt19937_64 random(seed);
    for (int i = 0; i < count; ++i) {
        Float value = std::bit_cast<Float>(static_cast<Bits>(random()));
        if (i % 4 == 0) {  // also values of ordinary size, where rounding cases are dense
            value = static_cast<Float>(
                std::ldexp(static_cast<double>(random() % 1000000), static_cast<int>(random() % 60) - 30));
        }
        if (std::isfinite(value))
            expect_shortest(format, value);
    }
}

TEST(PlainDecimal, AgreesWithShortestRoundTripOfTheLibrary) {
    expect_shortest_for_random<double, std::uint64_t>(plain_decimal, 7, 40000);
    expect_shortest_for_random<float, std::uint32_t>(plain_decimal_f32, 11, 40000);
    for (int e = -38; e <= 38; ++e) {  // powers of ten and their neighbours
        const float p = std::pow(10.0f, static_cast<float>(e));
        for (float v : {p, std::nextafter(p, 0.0f), std::nextafter(p, HUGE_VALF)})
            expect_shortest(plain_decimal_f32, v);
        const double q = std::pow(10.0, e * 7);
        for (double v : {q, std::nextafter(q, 0.0), std::nextafter(q, HUGE_VAL)})
            expect_shortest(plain_decimal, v);
    }
}

TEST(PlainDecimal, OnePlace) {
    const struct {
        double value;
        std::string text;
    } cases[] = {
        {2.25, "2.2"},  // an exact half goes to even
        {2.35, "2.4"},  // 2.35 is slightly above in binary
        {0.04, "0.0"},         {-0.04, "-0.0"},     {7.0, "7.0"}, {1e21, "1" + zeros(21) + ".0"},
        {std::nan(""), "NaN"}, {-HUGE_VAL, "-inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plain_decimal_one_place(c.value), c.text);
}

}  // namespace
}  // namespace tesk
