#include "tesk/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tesk {
namespace {

// A decimal d1 d2 ... dn x 10^exponent with d1 != 0, i.e. the scientific form
// d1.d2...dn e exponent.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

// printf's "%.*e" of a positive finite value, split into digits and exponent. Every
// character that is not a digit before the 'e' is the locale's decimal separator.
Decimal scientific(double positive, int significant_digits) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", significant_digits - 1, positive);
    Decimal decimal;
    const char* p = buffer;
    for (; *p != '\0' && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9')
            decimal.digits.push_back(*p);
    }
    if (*p == 'e')
        decimal.exponent = std::atoi(p + 1);
    return decimal;
}

// The decimal as "<digits>e<exponent>" with no separator, so reading it back does not
// depend on the locale either.
std::string integer_form(const Decimal& decimal) {
    const int shift = decimal.exponent - static_cast<int>(decimal.digits.size()) + 1;
    return decimal.digits + "e" + std::to_string(shift);
}

template <typename Float>
Float read_back(const Decimal& decimal) {
    const std::string text = integer_form(decimal);
    if constexpr (sizeof(Float) == sizeof(float))
        return std::strtof(text.c_str(), nullptr);
    else
        return std::strtod(text.c_str(), nullptr);
}

// The next decimal of the same number of digits above or below, crossing a power of ten
// onto the grid that lies on the other side (1.000 steps down to 9.999e-1).
Decimal neighbour(Decimal decimal, bool upwards) {
    std::string& d = decimal.digits;
    if (upwards) {
        std::size_t i = d.size();
        while (i > 0 && d[i - 1] == '9') {
            d[i - 1] = '0';
            --i;
        }
        if (i == 0) {
            d[0] = '1';
            ++decimal.exponent;
        } else {
            ++d[i - 1];
        }
        return decimal;
    }
    if (d[0] == '1' && d.find_first_not_of('0', 1) == std::string::npos) {
        d.assign(d.size(), '9');
        --decimal.exponent;
        return decimal;
    }
    std::size_t i = d.size();
    while (d[i - 1] == '0') {
        d[i - 1] = '9';
        --i;
    }
    --d[i - 1];
    return decimal;
}

// The shortest digits that read back as the value. For each length, printf's correctly
// rounded candidate is the closest decimal of that length; when it misses, only the grid
// point on the other side of the value can still land inside its rounding interval.
template <typename Float>
Decimal shortest(Float positive, int max_digits) {
    for (int length = 1; length < max_digits; ++length) {
        Decimal candidate = scientific(static_cast<double>(positive), length);
        const Float back = read_back<Float>(candidate);
        if (back == positive)
            return candidate;
        Decimal other = neighbour(candidate, back < positive);
        if (read_back<Float>(other) == positive)
            return other;
    }
    return scientific(static_cast<double>(positive), max_digits);
}

// Writes the decimal without an exponent.
std::string expand(const Decimal& decimal, bool negative) {
    std::string_view digits = decimal.digits;
    while (digits.size() > 1 && digits.back() == '0')
        digits.remove_suffix(1);
    const int count = static_cast<int>(digits.size());
    const int e = decimal.exponent;
    std::string out = negative ? "-" : "";
    if (e < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-e - 1), '0');
        out += digits;
    } else if (e + 1 >= count) {
        out += digits;
        out.append(static_cast<std::size_t>(e + 1 - count), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(e + 1));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(e + 1));
    }
    return out;
}

template <typename Float>
std::string plain(Float value, int max_digits) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    const bool negative = std::signbit(value);
    if (value == 0)
        return negative ? "-0" : "0";
    return expand(shortest<Float>(std::fabs(value), max_digits), negative);
}

}  // namespace

std::string plain_decimal(double value) { return plain<double>(value, 17); }

std::string plain_decimal_f32(float value) { return plain<float>(value, 9); }

std::string plain_decimal_one_place(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // "%.1f" rounds the exact binary value; the separator it writes is the locale's, so the
    // text is rebuilt from its sign and digits.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    std::string whole;
    std::string out;
    const char* p = buffer;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    for (; *p >= '0' && *p <= '9'; ++p)
        whole += *p;
    while (*p != '\0' && !(*p >= '0' && *p <= '9'))
        ++p;
    out += whole;
    out += '.';
    out += (*p != '\0') ? *p : '0';
    return out;
}

}  // namespace tesk
