#include "host/context.h"

#include <algorithm>
#include <tuple>

namespace tesk::host {
namespace {

bool is_numeric(std::string_view identifier) {
    return !identifier.empty() &&
           std::all_of(identifier.begin(), identifier.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Numeric identifiers compare by value (any length: by digit count once leading zeros are
// gone, then by digits), rank below alphanumeric ones, which compare by bytes.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    const bool a_numeric = is_numeric(a);
    const bool b_numeric = is_numeric(b);
    if (a_numeric && b_numeric) {
        const auto strip = [](std::string_view digits) {
            const std::size_t first = digits.find_first_not_of('0');
            return first == std::string_view::npos ? std::string_view() : digits.substr(first);
        };
        const std::string_view x = strip(a);
        const std::string_view y = strip(b);
        if (x.size() != y.size())
            return x.size() <=> y.size();
        if (const auto order = x.compare(y) <=> 0; order != 0)
            return order;
        return a.size() <=> b.size();  // "01" and "1" are different texts; keep the order total
    }
    if (a_numeric != b_numeric)
        return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

std::strong_ordering compare_dotted(std::string_view a, std::string_view b) {
    while (true) {
        if (a.empty() || b.empty())
            return !a.empty() <=> !b.empty();
        const std::size_t a_dot = a.find('.');
        const std::size_t b_dot = b.find('.');
        if (const auto order = compare_identifier(a.substr(0, a_dot), b.substr(0, b_dot)); order != 0)
            return order;
        a = a_dot == std::string_view::npos ? std::string_view() : a.substr(a_dot + 1);
        b = b_dot == std::string_view::npos ? std::string_view() : b.substr(b_dot + 1);
        // "1.a" against "1.a.": both parsed forms have no empty identifiers, so no such case.
    }
}

}  // namespace

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const {
    if (const auto order = std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch);
        order != 0)
        return order;
    // A version with a pre-release ranks below the same version without one.
    if (pre_release.empty() != other.pre_release.empty())
        return pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (const auto order = compare_dotted(pre_release, other.pre_release); order != 0)
        return order;
    return compare_dotted(build, other.build);
}

}  // namespace tesk::host
