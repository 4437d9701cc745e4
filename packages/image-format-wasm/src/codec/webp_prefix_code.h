// Canonical prefix codes as VP8L uses them: length-limited code lengths from a histogram
// (encoder) and a decoder that walks a code bit by bit.
#pragma once

#include <cstdint>
#include <vector>

namespace tesk::codec::webp {

// Code lengths of at most max_length bits for the symbols with a non-zero count.
std::vector<std::uint8_t> limited_code_lengths(const std::vector<std::uint32_t>& counts, int max_length);
// Canonical codes of the lengths, bit-reversed for a least-significant-bit-first writer.
std::vector<std::uint16_t> canonical_codes_lsb(const std::vector<std::uint8_t>& lengths);

class PrefixDecoder {
public:
    // False for lengths that over-subscribe the code. A code of one used symbol reads no bits.
    bool build(const std::vector<std::uint8_t>& lengths);
    bool single() const { return m_single; }
    std::uint16_t single_symbol() const { return m_symbols.empty() ? 0 : m_symbols[0]; }

    // Reads one symbol with next_bit(); -1 when the bits match no code.
    template <typename NextBit>
    int decode(NextBit&& next_bit) const {
        if (m_single)
            return m_symbols[0];
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= 15; ++len) {
            code |= next_bit();
            const int count = m_counts[len];
            if (code - first < count)
                return m_symbols[index + code - first];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

private:
    std::uint16_t m_counts[16] = {};
    std::vector<std::uint16_t> m_symbols;
    bool m_single = false;
};

}  // namespace tesk::codec::webp
