/*
 * Parses an HTTP Range value and clips it to the file's size. select_range checks the unit, splits
 * the rest at its first dash and reads each side with number. Malformed input yields the default
 * ByteRange, the whole file, while a well-formed range that covers no byte is unsatisfiable.
 */
#include "server/byte_range.h"

#include <charconv>
#include <optional>

namespace tesk::server {
namespace {

std::optional<std::uint64_t> number(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    // from_chars accepts no sign or leading space here and reports overflow as an error; the end
    // check rejects trailing characters, such as the second dash of "1-2-3".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool starts_with_bytes_unit(std::string_view text) {
    constexpr std::string_view unit = "bytes=";
    if (text.size() < unit.size())
        return false;
    for (std::size_t i = 0; i < unit.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != unit[i])
            return false;
    }
    return true;
}

}  // namespace

ByteRange select_range(std::string_view range_field, std::uint64_t size) {
    if (!starts_with_bytes_unit(range_field))
        return {};
    std::string_view spec = range_field.substr(6);
    while (!spec.empty() && spec.front() == ' ')
        spec.remove_prefix(1);
    while (!spec.empty() && spec.back() == ' ')
        spec.remove_suffix(1);
    const std::size_t dash = spec.find('-');
    if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos)
        return {};
    const std::string_view first_text = spec.substr(0, dash);
    const std::string_view last_text = spec.substr(dash + 1);

    if (first_text.empty()) {  // a suffix: the last n bytes
        const auto suffix = number(last_text);
        if (!suffix)
            return {};
        if (*suffix == 0 || size == 0)
            return {ByteRange::Kind::unsatisfiable, 0, 0};
        // For 200 bytes, "bytes=-500" gives first 0 and length 200.
        const std::uint64_t length = *suffix < size ? *suffix : size;
        return {ByteRange::Kind::part, size - length, length};
    }
    const auto first = number(first_text);
    if (!first)
        return {};
    // The zero case avoids wrapping below 0; an empty file then fails the size check further down.
    std::uint64_t last = size == 0 ? 0 : size - 1;
    if (!last_text.empty()) {
        const auto given = number(last_text);
        if (!given || *given < *first)
            return {};
        if (*given < last)
            last = *given;
    }
    if (*first >= size)
        return {ByteRange::Kind::unsatisfiable, 0, 0};
    // For 500 bytes, "bytes=100-999" clips last to 499 and gives length 400.
    return {ByteRange::Kind::part, *first, last - *first + 1};
}

}  // namespace tesk::server
