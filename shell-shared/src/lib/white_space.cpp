/*
 * Trims Unicode white space from both ends of UTF-8 text. Each end is decoded one sequence at a
 * time and looked up in a sorted table until another character is met. Nothing is copied: the
 * result points into the caller's text and lives no longer than it.
 */
#include "lib/white_space.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tesk {
namespace {

// The White_Space code points, sorted.
constexpr std::array<std::uint32_t, 25> k_white_space{
    0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

bool is_white_space(std::uint32_t code) { return std::binary_search(k_white_space.begin(), k_white_space.end(), code); }

std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    return (lead & 0xF0) == 0xE0 ? 3 : 4;
}

// The caller keeps at + length within the text. For E3 80 80 the lead gives 3, and two shifts by 6
// bits make it 0x3000, which is in the table.
std::uint32_t decode(std::string_view text, std::size_t at, std::size_t length) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k)
        code = (code << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3Fu);
    return code;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        // The minimum keeps a sequence cut off by the end of the text from being read past it.
        const std::size_t length = std::min(sequence_length(static_cast<unsigned char>(text[0])), text.size());
        if (!is_white_space(decode(text, 0, length)))
            break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        // Continuation bytes look like 10xxxxxx, so this steps back to the lead byte of the last
        // character.
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        if (!is_white_space(decode(text, start, text.size() - start)))
            break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

}  // namespace tesk
