/*
 * Turns a histogram into prefix codes for writing and a list of code lengths into the tables for
 * reading. The encoder gets lengths from the counts, then codes from the lengths. The decoder
 * needs only the lengths, because both sides number codes by rising length and, within a length,
 * by rising symbol.
 */
#include "webp_prefix_code.h"

#include <algorithm>
#include <queue>

namespace tesk::codec::webp {

namespace {

// Joins the two lightest nodes until one is left; a symbol's length is its number of steps to the
// root. Leaves take indices 0 to n-1 and joined nodes follow from n, so 2n parent slots suffice.
// Counts {5, 1, 1} join symbols 1 and 2 first and give lengths {1, 2, 2}.
std::vector<std::uint8_t> huffman_lengths(const std::vector<std::uint32_t>& counts) {
    struct Node {
        std::uint64_t weight;
        int index;
    };
    // The queue keeps its greatest element on top, so this order brings up the lightest node. Ties
    // go to the lower index, which makes the lengths repeatable.
    const auto heavier = [](const Node& a, const Node& b) {
        return a.weight > b.weight || (a.weight == b.weight && a.index > b.index);
    };
    std::priority_queue<Node, std::vector<Node>, decltype(heavier)> queue(heavier);
    std::vector<int> parent(counts.size() * 2, -1);
    int next = static_cast<int>(counts.size());
    for (std::size_t i = 0; i < counts.size(); ++i)
        if (counts[i] > 0)
            queue.push({counts[i], static_cast<int>(i)});
    std::vector<std::uint8_t> lengths(counts.size(), 0);
    // A lone symbol is never joined and would get depth 0, which means unused, so it is given one
    // bit.
    if (queue.size() == 1) {
        lengths[static_cast<std::size_t>(queue.top().index)] = 1;
        return lengths;
    }
    while (queue.size() > 1) {
        const Node a = queue.top();
        queue.pop();
        const Node b = queue.top();
        queue.pop();
        parent[static_cast<std::size_t>(a.index)] = next;
        parent[static_cast<std::size_t>(b.index)] = next;
        queue.push({a.weight + b.weight, next++});
    }
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] == 0)
            continue;
        int depth = 0;
        for (int at = static_cast<int>(i); parent[static_cast<std::size_t>(at)] >= 0;
             at = parent[static_cast<std::size_t>(at)])
            ++depth;
        lengths[i] = static_cast<std::uint8_t>(std::min(depth, 255));
    }
    return lengths;
}

}  // namespace

// Needs at least one entry in counts, and a max_length with room for the used symbols, or the loop
// never ends. Flattening takes 100 to 51, 26, 14 and on down to 2 while 1 stays 1, so no used
// symbol drops out.
std::vector<std::uint8_t> limited_code_lengths(const std::vector<std::uint32_t>& counts, int max_length) {
    std::vector<std::uint32_t> scaled = counts;
    while (true) {
        auto lengths = huffman_lengths(scaled);
        if (*std::max_element(lengths.begin(), lengths.end()) <= max_length)
            return lengths;
        // Flatten the distribution and try again; each round halves the spread.
        for (auto& c : scaled)
            if (c > 0)
                c = c / 2 + 1;
    }
}

// Lengths must be 15 or less, as they index 16-entry tables. Lengths {1, 2, 2} give the codes 0,
// 10 and 11, returned reversed as 0, 1 and 3.
std::vector<std::uint16_t> canonical_codes_lsb(const std::vector<std::uint8_t>& lengths) {
    std::uint16_t counts[16] = {}, next[16] = {};
    for (const auto l : lengths)
        if (l > 0)
            ++counts[l];
    std::uint16_t code = 0;
    for (int len = 1; len < 16; ++len) {
        next[len] = code;
        code = static_cast<std::uint16_t>((code + counts[len]) << 1);
    }
    std::vector<std::uint16_t> codes(lengths.size(), 0);
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        const int len = lengths[s];
        if (len == 0)
            continue;
        const std::uint16_t c = next[len]++;
        std::uint16_t reversed = 0;
        for (int b = 0; b < len; ++b)
            reversed = static_cast<std::uint16_t>(reversed | (((c >> b) & 1) << (len - 1 - b)));
        codes[s] = reversed;
    }
    return codes;
}

// Also false when no symbol is used or a length exceeds 15; decode only after a true result.
bool PrefixDecoder::build(const std::vector<std::uint8_t>& lengths) {
    std::fill(std::begin(m_counts), std::end(m_counts), 0);
    m_symbols.clear();
    for (const auto l : lengths) {
        if (l > 15)
            return false;
        ++m_counts[l];
    }
    m_counts[0] = 0;
    int used = 0;
    for (int len = 1; len <= 15; ++len)
        used += m_counts[len];
    m_single = used == 1;
    // Over-subscribed lengths have no code.
    int left = 1;
    for (int len = 1; len <= 15; ++len) {
        // Codes still free at this length: three symbols of length 1 leave 2 - 3 = -1. Leftover
        // codes are accepted, and decode answers -1 for them.
        left = (left << 1) - m_counts[len];
        if (left < 0)
            return false;
    }
    // Where each length's symbols begin in m_symbols. Lengths {2, 1, 2} give the offsets 0 and 1
    // and the symbol order 1, 0, 2, which decode indexes.
    std::uint16_t offsets[16] = {};
    for (int len = 1; len < 15; ++len)
        offsets[len + 1] = static_cast<std::uint16_t>(offsets[len] + m_counts[len]);
    m_symbols.assign(static_cast<std::size_t>(used), 0);
    for (std::size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] != 0)
            m_symbols[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);
    return used > 0;
}

}  // namespace tesk::codec::webp
