/*
 * Builds the quoted text in one pass from left to right. ASCII bytes go through a switch, while a
 * byte of 0x80 or more is first measured as a UTF-8 sequence, which is then copied whole, escaped
 * as a control character, or given up one byte at a time.
 */
#include "lib/quote.h"

#include "tesk/utf8.h"

#include <cstdint>
#include <cstdio>

namespace tesk {
namespace {

void append_code(std::string& out, unsigned code) {
    // Large enough for any 32-bit code: eight hex digits, four characters around them and the
    // terminating null make 13.
    char escaped[16];
    std::snprintf(escaped, sizeof escaped, "\\u{%x}", code);
    out += escaped;
}

// The length of the UTF-8 sequence at the start of `text`, or 0 when it is not valid there.
std::size_t sequence_length(std::string_view text) {
    // Reads the first byte unchecked, so `text` must not be empty.
    const auto lead = static_cast<std::uint8_t>(text[0]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // A stray continuation byte such as 0x80 gets length 1 above and fails the validity check
    // here.
    if (length > text.size() || !is_valid_utf8(text.substr(0, length)))
        return 0;
    return length;
}

}  // namespace

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte >= 0x80) {
            const std::size_t length = sequence_length(text.substr(i));
            if (length == 0) {
                append_code(out, 0xDC00u + byte);  // a byte that is not UTF-8, as a lone surrogate
                ++i;
            } else if (length == 2 && byte == 0xC2 && static_cast<std::uint8_t>(text[i + 1]) < 0xA0) {
                append_code(out, static_cast<std::uint8_t>(text[i + 1]));  // U+0080..U+009F
                i += 2;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\0':
                out += "\\0";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7f)
                    append_code(out, byte);
                else
                    out += c;
        }
        ++i;
    }
    out += '"';
    return out;
}

}  // namespace tesk
