/*
 * Reads the text in one forward scan for symbols and a second for padding, then checks that their
 * counts fit together before it builds any bytes. Whole groups of four symbols then become three
 * bytes each through a lookup table built at compile time. A shorter last group is handled at the
 * end, where its spare bits are checked too, so a refusal there discards bytes already decoded.
 */
#include "wire/base64.h"

#include <array>

namespace tesk::yarn_sim {
namespace {

// Real symbol values run from 0 to 63, so this marker cannot clash with one; 0 could not serve, as
// it is the value of "A".
constexpr std::uint8_t k_not_a_symbol = 0xFF;

constexpr std::array<std::uint8_t, 256> symbol_values() {
    std::array<std::uint8_t, 256> values{};
    values.fill(k_not_a_symbol);
    const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    return values;
}
constexpr std::array<std::uint8_t, 256> k_values = symbol_values();

std::string invalid_symbol(unsigned char byte, std::size_t offset) {
    return "Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

std::variant<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text) {
    // The symbols before any padding; what follows may only be "=".
    std::size_t symbols = 0;
    while (symbols < text.size() && text[symbols] != '=') {
        const auto byte = static_cast<unsigned char>(text[symbols]);
        if (k_values[byte] == k_not_a_symbol)
            return invalid_symbol(byte, symbols);
        ++symbols;
    }
    const std::size_t padding = text.size() - symbols;
    for (std::size_t i = symbols; i < text.size(); ++i) {
        if (text[i] != '=') {
            // A symbol after padding: the padding stood in the wrong place.
            const auto byte = static_cast<unsigned char>(text[i]);
            // An alphabet symbol here is not itself at fault, so the first "=" is reported: "QQ=A"
            // gives byte 61 at offset 2. A byte outside the alphabet is reported at its own
            // offset.
            return invalid_symbol(k_values[byte] == k_not_a_symbol ? byte : static_cast<unsigned char>('='),
                                  k_values[byte] == k_not_a_symbol ? i : symbols);
        }
    }
    // Each symbol carries 6 bits. Two left over hold one byte and three hold two, but a single one
    // has too few bits for a byte.
    const std::size_t tail = symbols % 4;
    if (tail == 1)
        return "Invalid input length: " + std::to_string(symbols);
    const std::size_t needed_padding = tail == 0 ? 0 : 4 - tail;
    if (padding != needed_padding)
        return std::string("Invalid padding");

    std::vector<std::uint8_t> bytes;
    bytes.reserve((text.size() + 3) / 4 * 3);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < symbols; ++i) {
        group = (group << 6) | k_values[static_cast<unsigned char>(text[i])];
        if (i % 4 == 3) {
            bytes.push_back(static_cast<std::uint8_t>(group >> 16));
            bytes.push_back(static_cast<std::uint8_t>(group >> 8));
            bytes.push_back(static_cast<std::uint8_t>(group));
            group = 0;
        }
    }
    if (tail != 0) {
        // The last symbol's bits below the final byte must be zero.
        const std::uint32_t unused_mask = tail == 2 ? 0x0F : 0x03;
        const auto last = static_cast<unsigned char>(text[symbols - 1]);
        if ((k_values[last] & unused_mask) != 0)
            return "Invalid last symbol " + std::to_string(last) + ", offset " + std::to_string(symbols - 1) + ".";
        // For "QQ==" the group is 16 * 64 + 16 = 1040, and shifting out the four spare bits leaves
        // the byte 65.
        if (tail == 2) {
            bytes.push_back(static_cast<std::uint8_t>(group >> 4));
        } else {
            bytes.push_back(static_cast<std::uint8_t>(group >> 10));
            bytes.push_back(static_cast<std::uint8_t>(group >> 2));
        }
    }
    return bytes;
}

}  // namespace tesk::yarn_sim
