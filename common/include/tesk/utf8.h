// Strict UTF-8 validation: shortest forms only, no surrogates, nothing above U+10FFFF.
// NUL is valid UTF-8 (unlike g_utf8_validate's view); callers that cannot take it check it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tesk {

// Decodes one sequence per pass and moves i past it, so each pass starts on a lead byte. A stray
// continuation byte such as 0x80 matches no lead pattern and fails. Empty text is valid.
inline bool is_valid_utf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t min = 0;
        std::uint32_t code = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            min = 0x80;
            code = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            min = 0x800;
            code = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            min = 0x10000;
            code = lead & 0x07u;
        } else
            return false;
        // Must come before the loop below, which reads up to length - 1 bytes past i. As i < size,
        // the subtraction cannot wrap.
        if (size - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const std::uint8_t next = bytes[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        // The bit patterns alone let overlong forms through: E0 80 AF decodes to 0x2F, below the
        // three-byte minimum 0x800, and is refused here.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

}  // namespace tesk
