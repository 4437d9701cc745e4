/*
 * Writes and reads lossless WebP: a RIFF file around a bit stream of prefix-coded ARGB pixels.
 * Encoding counts channel histograms in one pass, writes five prefix codes from them, then writes
 * each pixel as plain literals. Decoding finds the VP8L chunk, reads its header, collects the
 * transforms, decodes the main image with the same routine that reads the transforms' sub-images,
 * and undoes the transforms last to first. After the header, one shared reader carries the
 * position, so reads must stay in stream order. Its overrun flag stays set once raised, which lets
 * callers test it after a group of reads.
 */
#include "webp.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "byte_io.h"
#include "webp_prefix_code.h"

namespace tesk::codec {

namespace {

using webp::PrefixDecoder;

// The stream lists the lengths of the code-length code in this order, and writer and reader both
// walk it. A count of 4 sets symbols 17, 18, 0 and 1 and leaves the rest at 0.
constexpr int k_code_length_order[19] = {17, 18, 0, 1, 2, 3, 4, 5, 16, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// Distance codes 1 to 120 as {pixels to the left, rows up}; a negative first number points to the
// right in an earlier row. At width 100, code 1 {0, 1} means 100 pixels back, code 3 {1, 1} means
// 101 and code 4 {-1, 1} means 99.
constexpr std::int8_t k_distance_map[120][2] = {
    {0, 1},  {1, 0},  {1, 1},  {-1, 1}, {0, 2},  {2, 0},  {1, 2},  {-1, 2}, {2, 1},  {-2, 1}, {2, 2}, {-2, 2},
    {0, 3},  {3, 0},  {1, 3},  {-1, 3}, {3, 1},  {-3, 1}, {2, 3},  {-2, 3}, {3, 2},  {-3, 2}, {0, 4}, {4, 0},
    {1, 4},  {-1, 4}, {4, 1},  {-4, 1}, {3, 3},  {-3, 3}, {2, 4},  {-2, 4}, {4, 2},  {-4, 2}, {0, 5}, {3, 4},
    {-3, 4}, {4, 3},  {-4, 3}, {5, 0},  {1, 5},  {-1, 5}, {5, 1},  {-5, 1}, {2, 5},  {-2, 5}, {5, 2}, {-5, 2},
    {4, 4},  {-4, 4}, {3, 5},  {-3, 5}, {5, 3},  {-5, 3}, {0, 6},  {6, 0},  {1, 6},  {-1, 6}, {6, 1}, {-6, 1},
    {2, 6},  {-2, 6}, {6, 2},  {-6, 2}, {4, 5},  {-4, 5}, {5, 4},  {-5, 4}, {3, 6},  {-3, 6}, {6, 3}, {-6, 3},
    {0, 7},  {7, 0},  {1, 7},  {-1, 7}, {5, 5},  {-5, 5}, {7, 1},  {-7, 1}, {4, 6},  {-4, 6}, {6, 4}, {-6, 4},
    {2, 7},  {-2, 7}, {7, 2},  {-7, 2}, {3, 7},  {-3, 7}, {7, 3},  {-7, 3}, {5, 6},  {-5, 6}, {6, 5}, {-6, 5},
    {8, 0},  {4, 7},  {-4, 7}, {7, 4},  {-7, 4}, {8, 1},  {8, 2},  {6, 6},  {-6, 6}, {8, 3},  {5, 7}, {-5, 7},
    {7, 5},  {-7, 5}, {8, 4},  {6, 7},  {-6, 7}, {7, 6},  {-7, 6}, {8, 5},  {7, 7},  {-7, 7}, {8, 6}, {8, 7}};

// ---- writing ----

class BitWriter {
public:
    // Places value above the bits still waiting, so the first bit written ends up lowest in its
    // byte. Nothing masks value: a bit set at or above `bits` would spill into the next field.
    // put(1, 1) then put(5, 3) leaves binary 1011 waiting and no byte written.
    void put(std::uint32_t value, int bits) {
        m_buffer |= static_cast<std::uint64_t>(value) << m_count;
        m_count += bits;
        // Leaves at most 7 bits waiting, so the 64-bit buffer has room for any 32-bit value.
        while (m_count >= 8) {
            m_out.push_back(static_cast<std::uint8_t>(m_buffer));
            m_buffer >>= 8;
            m_count -= 8;
        }
    }
    // Zero bits fill the last partial byte. The buffer is moved out, so this is called once, after
    // the last put.
    Bytes finish() {
        if (m_count > 0)
            m_out.push_back(static_cast<std::uint8_t>(m_buffer));
        return std::move(m_out);
    }

private:
    Bytes m_out;
    std::uint64_t m_buffer = 0;
    int m_count = 0;
};

struct WrittenCode {
    std::vector<std::uint8_t> lengths;
    std::vector<std::uint16_t> codes;
    bool silent = false;  // one symbol: written with no bits
};

// Writes the code of a histogram and answers how to write its symbols.
WrittenCode write_prefix_code(BitWriter& out, const std::vector<std::uint32_t>& counts) {
    std::vector<std::uint16_t> used;
    for (std::size_t s = 0; s < counts.size(); ++s)
        if (counts[s] > 0)
            used.push_back(static_cast<std::uint16_t>(s));
    WrittenCode code;
    // used is ascending, so its last entry tells whether every symbol fits an 8-bit field. An
    // empty histogram also comes here and names symbol 0, as the encoder's distance code does
    // because no back references are written.
    if (used.size() <= 2 && (used.empty() || used.back() < 256)) {
        // Simple code: one or two 8-bit symbols.
        out.put(1, 1);
        // This flag holds the number of symbols minus one; the next says that the first symbol
        // takes 8 bits, not 1. read_prefix_code takes them in the same order.
        out.put(used.size() == 2 ? 1 : 0, 1);
        out.put(1, 1);
        out.put(used.empty() ? 0 : used[0], 8);
        if (used.size() == 2)
            out.put(used[1], 8);
        code.lengths.assign(counts.size(), 0);
        for (const auto s : used)
            code.lengths[s] = 1;
        code.codes = webp::canonical_codes_lsb(code.lengths);
        // A constant channel costs only its code header: with 3-channel input alpha is 255
        // throughout and takes no bits per pixel.
        code.silent = used.size() < 2;
        return code;
    }
    code.lengths = webp::limited_code_lengths(counts, 15);
    code.codes = webp::canonical_codes_lsb(code.lengths);
    // The code lengths are prefix coded in turn. Plain lengths 0 to 15 are the only symbols
    // counted here, so the run symbols 16 to 18 stay unused.
    std::vector<std::uint32_t> length_counts(19, 0);
    for (const auto l : code.lengths)
        ++length_counts[l];
    // The limit is 7 because each of these lengths goes into a 3-bit field.
    std::vector<std::uint8_t> length_lengths = webp::limited_code_lengths(length_counts, 7);
    const auto length_codes = webp::canonical_codes_lsb(length_lengths);
    // When all symbols share one length, say 256 symbols of length 8, the length code has a single
    // symbol and takes no bits. Writing any would shift everything after it.
    const bool length_silent =
        std::count_if(length_lengths.begin(), length_lengths.end(), [](auto l) { return l > 0; }) == 1;
    out.put(0, 1);
    // The field holds the count minus 4, and the reader adds the 4 back.
    out.put(19 - 4, 4);
    for (const int symbol : k_code_length_order)
        out.put(length_lengths[static_cast<std::size_t>(symbol)], 3);
    out.put(0, 1);  // no max_symbol: every symbol has a length
    for (const auto l : code.lengths)
        if (!length_silent)
            out.put(length_codes[l], length_lengths[l]);
    return code;
}

// The symbol must have been counted in the histogram behind the code: with a silent code any other
// symbol would read back as the one that the code names.
void put_symbol(BitWriter& out, const WrittenCode& code, std::uint32_t symbol) {
    if (!code.silent)
        out.put(code.codes[symbol], code.lengths[symbol]);
}

// ---- reading ----

class BitReader {
public:
    explicit BitReader(ByteView bytes) : m_bytes(bytes) {}
    // The first bit read becomes the lowest, mirroring BitWriter::put: bits 1, 0, 1 give 5.
    std::uint32_t get(int bits) {
        std::uint32_t value = 0;
        for (int i = 0; i < bits; ++i)
            value |= static_cast<std::uint32_t>(bit()) << i;
        return value;
    }
    // Past the end this returns 0 and raises the flag instead of failing, so values read since the
    // last overrun test may be made of such zeros.
    int bit() {
        if (m_position >= m_bytes.size() * 8) {
            m_overrun = true;
            return 0;
        }
        const int b = (m_bytes[m_position >> 3] >> (m_position & 7)) & 1;
        ++m_position;
        return b;
    }
    bool overrun() const { return m_overrun; }

private:
    ByteView m_bytes;
    std::size_t m_position = 0;
    bool m_overrun = false;
};

Error damaged(const std::string& what) { return codec_error("WebP lossless data is damaged: " + what); }

struct CodeGroup {
    PrefixDecoder codes[5];
};

// Collects one length per symbol, from a simple code or from a coded list, and builds the decoder
// from them. The overrun test stands before the final build so that lengths made of missing bits
// are reported as cut short, not as an invalid code.
Result<PrefixDecoder> read_prefix_code(BitReader& in, std::size_t alphabet) {
    std::vector<std::uint8_t> lengths(alphabet, 0);
    PrefixDecoder decoder;
    if (in.get(1)) {
        const int symbols = static_cast<int>(in.get(1)) + 1;
        const int first_bits = in.get(1) ? 8 : 1;
        const std::uint32_t s0 = in.get(first_bits);
        // An 8-bit field reaches 255 while the distance alphabet has 40 symbols, so without this
        // test the write below could pass the end of lengths.
        if (s0 >= alphabet)
            return damaged("a simple code names a symbol outside its alphabet");
        lengths[s0] = 1;
        if (symbols == 2) {
            const std::uint32_t s1 = in.get(8);
            if (s1 >= alphabet)
                return damaged("a simple code names a symbol outside its alphabet");
            lengths[s1] = 1;
        }
    } else {
        std::vector<std::uint8_t> length_lengths(19, 0);
        const std::uint32_t count = in.get(4) + 4;
        for (std::uint32_t i = 0; i < count; ++i)
            length_lengths[static_cast<std::size_t>(k_code_length_order[i])] = static_cast<std::uint8_t>(in.get(3));
        PrefixDecoder length_decoder;
        if (!length_decoder.build(length_lengths))
            return damaged("a code-length code is invalid");
        // Limits the coded entries, not the symbols: a run of 100 zeros uses up one. Symbols that
        // are not reached keep length 0.
        std::size_t max_symbol = alphabet;
        if (in.get(1)) {
            const int bits = 2 + 2 * static_cast<int>(in.get(3));
            max_symbol = 2 + in.get(bits);
            if (max_symbol > alphabet)
                return damaged("a code declares more symbols than its alphabet");
        }
        // Symbol 16 repeats the last nonzero length, or 8 if there has been none; zero lengths
        // therefore leave this value alone.
        std::uint8_t previous = 8;
        for (std::size_t symbol = 0; symbol < alphabet && max_symbol-- > 0 && !in.overrun();) {
            const int l = length_decoder.decode([&] { return in.bit(); });
            if (l < 0)
                return damaged("a code length does not decode");
            if (l < 16) {
                lengths[symbol++] = static_cast<std::uint8_t>(l);
                if (l != 0)
                    previous = static_cast<std::uint8_t>(l);
                continue;
            }
            // Symbol 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros and 18
            // writes 11 to 138 zeros.
            const std::size_t repeat = l == 16 ? 3 + in.get(2) : l == 17 ? 3 + in.get(3) : 11 + in.get(7);
            if (symbol + repeat > alphabet)
                return damaged("a run of code lengths passes its alphabet");
            std::fill_n(lengths.begin() + static_cast<std::ptrdiff_t>(symbol), repeat, l == 16 ? previous : 0);
            symbol += repeat;
        }
    }
    if (in.overrun())
        return codec_error("WebP lossless data is cut short");
    if (!decoder.build(lengths))
        return damaged("a prefix code is invalid");
    return decoder;
}

// Number of blocks of 1 << bits pixels that cover size, rounded up: size 100 with bits 3 gives 13,
// the last block covering 4 pixels.
std::uint32_t subsample(std::uint32_t size, std::uint32_t bits) { return (size + (1u << bits) - 1) >> bits; }

// Turns a length or distance prefix into a value of at least 1. Prefixes 0 to 3 mean 1 to 4;
// prefix 7 has 2 extra bits and offset 12, so it covers 13 to 16.
std::uint32_t prefix_value(BitReader& in, int prefix) {
    if (prefix < 4)
        return static_cast<std::uint32_t>(prefix) + 1;
    const int extra = (prefix - 2) >> 1;
    const std::uint32_t offset = (2u + (static_cast<std::uint32_t>(prefix) & 1)) << extra;
    return offset + in.get(extra) + 1;
}

// Holds the reader by value. Transforms, sub-images and the main image must all read through this
// one, since a second copy would read the same bits again.
struct Decoder {
    BitReader in;
    DecodeLimits limits;
    int depth = 0;

    // One entropy-coded image: the main image (with meta codes) or a transform's sub-image.
    Result<std::vector<std::uint32_t>> image_data(std::uint32_t width, std::uint32_t height, bool is_main) {
        int cache_bits = 0;
        // With the flag set, a size of 0 bits is refused, so cache_bits == 0 can stand for "no
        // cache" below.
        if (in.get(1)) {
            cache_bits = static_cast<int>(in.get(4));
            if (cache_bits < 1 || cache_bits > 11)
                return damaged("a colour cache size is invalid");
        }
        std::vector<std::uint32_t> meta;
        std::uint32_t meta_bits = 0, meta_width = 0, groups = 1;
        // Sub-images have no meta flag in the stream. Passing false for them also keeps the
        // recursion to one level.
        if (is_main && in.get(1)) {
            meta_bits = in.get(3) + 2;
            meta_width = subsample(width, meta_bits);
            TESK_TRY_ASSIGN(meta, image_data(meta_width, subsample(height, meta_bits), false));
            for (auto& m : meta) {
                // The group number sits in the red and green bytes: 0xFF000200 names group 2 and
                // raises groups to at least 3. Taking the largest number plus one keeps every
                // lookup inside group_codes.
                m = (m >> 8) & 0xFFFF;
                groups = std::max(groups, m + 1);
            }
        }
        if (in.overrun())
            return codec_error("WebP lossless data is cut short");
        const std::size_t cache_size = cache_bits ? std::size_t{1} << cache_bits : 0;
        std::vector<CodeGroup> group_codes(groups);
        // The first code mixes three kinds of symbol: 0 to 255 are green values, 256 to 279 are
        // copy-length prefixes, and 280 onwards are colour cache indexes. The others are red,
        // blue, alpha and distance.
        const std::size_t alphabets[5] = {256 + 24 + cache_size, 256, 256, 256, 40};
        for (auto& group : group_codes)
            for (int k = 0; k < 5; ++k) {
                TESK_TRY_ASSIGN(group.codes[k], read_prefix_code(in, alphabets[k]));
            }
        std::vector<std::uint32_t> cache(cache_size, 0);
        const std::size_t total = std::size_t{width} * height;
        std::vector<std::uint32_t> pixels(total);
        const auto next_bit = [&] { return in.bit(); };
        std::size_t at = 0;
        const auto remember = [&](std::uint32_t argb) {
            // The top cache_bits bits of the product pick the slot, and a newer colour replaces
            // the old one. The test also avoids a shift by 32, which is undefined for a 32-bit
            // value.
            if (cache_bits)
                cache[(0x1E35A7BDu * argb) >> (32 - cache_bits)] = argb;
        };
        while (at < total) {
            if (in.overrun())
                return codec_error("WebP lossless data is cut short");
            const std::uint32_t x = static_cast<std::uint32_t>(at % width), y = static_cast<std::uint32_t>(at / width);
            // The block holding the pixel picks the group: with meta_bits 4, pixel (35, 20) lies
            // in block (2, 1), entry meta_width + 2.
            const CodeGroup& g =
                meta.empty() ? group_codes[0] : group_codes[meta[(y >> meta_bits) * meta_width + (x >> meta_bits)]];
            const int s = g.codes[0].decode(next_bit);
            if (s < 0)
                return damaged("a pixel code does not decode");
            if (s < 256) {
                // Declarators are evaluated one after the other, which keeps the stream order red,
                // blue, alpha. As arguments of a single call their order would be unspecified.
                const int red = g.codes[1].decode(next_bit), blue = g.codes[2].decode(next_bit),
                          alpha = g.codes[3].decode(next_bit);
                if (red < 0 || blue < 0 || alpha < 0)
                    return damaged("a pixel code does not decode");
                const std::uint32_t argb = static_cast<std::uint32_t>(alpha) << 24 |
                                           static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(s) << 8 |
                                           static_cast<std::uint32_t>(blue);
                pixels[at++] = argb;
                remember(argb);
            } else if (s < 256 + 24) {
                const std::uint32_t length = prefix_value(in, s - 256);
                const int d = g.codes[4].decode(next_bit);
                if (d < 0)
                    return damaged("a distance code does not decode");
                const std::uint32_t code = prefix_value(in, d);
                // Codes above 120 are plain distances shifted by 120, so 121 means 1 pixel back.
                // Smaller ones go through the map, in signed arithmetic because the column step
                // may be negative.
                std::int64_t dist = code > 120 ? std::int64_t{code} - 120
                                               : std::int64_t{k_distance_map[code - 1][0]} +
                                                     std::int64_t{k_distance_map[code - 1][1]} * width;
                // In narrow images a mapped step can reach zero or less: at width 1, code 4 {-1,
                // 1} gives 0 and becomes 1.
                if (dist < 1)
                    dist = 1;
                // The first test keeps the source from starting before pixel 0, the second keeps
                // the copy within the buffer.
                if (static_cast<std::uint64_t>(dist) > at || length > total - at)
                    return damaged("a back reference points outside the image");
                // Copies forward one pixel at a time because source and target may overlap:
                // distance 1 with length 5 repeats the last pixel five times. A block copy would
                // read pixels not yet written.
                for (std::uint32_t k = 0; k < length; ++k, ++at) {
                    pixels[at] = pixels[at - static_cast<std::size_t>(dist)];
                    remember(pixels[at]);
                }
            } else {
                const std::size_t index = static_cast<std::size_t>(s) - 280;
                if (index >= cache_size)
                    return damaged("a colour cache index is out of range");
                pixels[at++] = cache[index];
            }
        }
        if (in.overrun())
            return codec_error("WebP lossless data is cut short");
        return pixels;
    }
};

// Adds the four channels modulo 256. Handling alternate bytes in two sums lets each carry land in
// a masked-off byte, so 0xFF + 0x02 gives 0x01 and leaves its neighbour untouched.
std::uint32_t add_pixels(std::uint32_t a, std::uint32_t b) {
    return (((a & 0xFF00FF00u) + (b & 0xFF00FF00u)) & 0xFF00FF00u) |
           (((a & 0x00FF00FFu) + (b & 0x00FF00FFu)) & 0x00FF00FFu);
}
// Averages each channel, rounding down: shared bits plus half of the differing ones. The 0xFE mask
// keeps a byte's lowest bit from shifting into the byte below. For 5 and 8 this is 12 / 2 + 0 = 6.
std::uint32_t average2(std::uint32_t a, std::uint32_t b) { return (((a ^ b) & 0xFEFEFEFEu) >> 1) + (a & b); }
int channel(std::uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }
// Returns whichever whole neighbour is closer, summed over the channels, to the gradient l + t -
// tl; a tie goes to t. With l 10, t 50 and tl 12 in one channel, p is 48, the sums are 38 and 2,
// and t wins.
std::uint32_t select_pixel(std::uint32_t l, std::uint32_t t, std::uint32_t tl) {
    int pl = 0, pt = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int p = channel(l, shift) + channel(t, shift) - channel(tl, shift);
        pl += std::abs(p - channel(l, shift));
        pt += std::abs(p - channel(t, shift));
    }
    return pl < pt ? l : t;
}
std::uint32_t clamp_full(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= static_cast<std::uint32_t>(std::clamp(channel(a, shift) + channel(b, shift) - channel(c, shift), 0, 255))
               << shift;
    return out;
}
// The division must truncate towards zero: for x 10 and b 13, -3 / 2 is -1 and the result 9, where
// a right shift would give 8.
std::uint32_t clamp_half(std::uint32_t a, std::uint32_t b) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int x = channel(a, shift);
        out |= static_cast<std::uint32_t>(std::clamp(x + (x - channel(b, shift)) / 2, 0, 255)) << shift;
    }
    return out;
}

// Reads the pixel to the left and three in the row above, so it must not be called for the first
// row or column. In the last column, tr is the first pixel of the current row, which is already
// restored.
std::uint32_t predict(int mode, const std::uint32_t* p, std::uint32_t width) {
    const std::uint32_t l = p[-1], t = p[-static_cast<std::ptrdiff_t>(width)];
    const std::uint32_t tl = p[-static_cast<std::ptrdiff_t>(width) - 1],
                        tr = p[-static_cast<std::ptrdiff_t>(width) + 1];
    switch (mode) {
        case 0:
            return 0xFF000000u;
        case 1:
            return l;
        case 2:
            return t;
        case 3:
            return tr;
        case 4:
            return tl;
        case 5:
            return average2(average2(l, tr), t);
        case 6:
            return average2(l, tl);
        case 7:
            return average2(l, t);
        case 8:
            return average2(tl, t);
        case 9:
            return average2(t, tr);
        case 10:
            return average2(average2(l, tl), average2(t, tr));
        case 11:
            return select_pixel(l, t, tl);
        case 12:
            return clamp_full(l, t, tl);
        case 13:
            return clamp_half(average2(l, t), tl);
        default:
            return 0;  // modes 14 and 15 predict black, as the format says of unused modes
    }
}

// Both bytes count as signed, in steps of 1/32: t 0xF0 is -16, so with c 64 the delta is -1024 >>
// 5 = -32.
std::int32_t colour_delta(std::uint32_t t, std::uint32_t c) {
    return (static_cast<std::int8_t>(t) * static_cast<std::int8_t>(c)) >> 5;
}

// data holds a predictor mode per block for type 0, multipliers per block for type 1 and the
// palette for type 3; type 2 needs none. bits is the log2 of the block side, or for type 3 of the
// pixels packed into one.
struct Transform {
    int type;
    std::uint32_t bits = 0;
    std::uint32_t width = 0;  // of the image the transform applies to
    std::vector<std::uint32_t> data;
};

// Works in place, row by row from the left, because each prediction is made from pixels already
// restored. The first pixel is predicted as opaque black, the rest of the top row from the left
// and the left column from above; block modes apply elsewhere.
void undo_predictor(const Transform& t, std::vector<std::uint32_t>& px, std::uint32_t width, std::uint32_t height) {
    const std::uint32_t blocks = subsample(width, t.bits);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t* p = px.data() + std::size_t{y} * width + x;
            std::uint32_t prediction;
            if (y == 0)
                prediction = x == 0 ? 0xFF000000u : p[-1];
            else if (x == 0)
                prediction = p[-static_cast<std::ptrdiff_t>(width)];
            else
                prediction =
                    predict(static_cast<int>((t.data[(y >> t.bits) * blocks + (x >> t.bits)] >> 8) & 0xF), p, width);
            *p = add_pixels(*p, prediction);
        }
}

void undo_colour(const Transform& t, std::vector<std::uint32_t>& px, std::uint32_t width, std::uint32_t height) {
    const std::uint32_t blocks = subsample(width, t.bits);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t e = t.data[(y >> t.bits) * blocks + (x >> t.bits)];
            std::uint32_t& p = px[std::size_t{y} * width + x];
            const std::uint32_t green = (p >> 8) & 0xFF;
            std::uint32_t red = (p >> 16) & 0xFF, blue = p & 0xFF;
            red = (red + static_cast<std::uint32_t>(colour_delta(e & 0xFF, green))) & 0xFF;
            blue = (blue + static_cast<std::uint32_t>(colour_delta((e >> 8) & 0xFF, green))) & 0xFF;
            // This step uses the red restored just above, not the coded one, so red has to come
            // first.
            blue = (blue + static_cast<std::uint32_t>(colour_delta((e >> 16) & 0xFF, red))) & 0xFF;
            p = (p & 0xFF00FF00u) | red << 16 | blue;
        }
}

// Unpacks palette indexes from the green byte, lowest bits first. With bits 2 a byte holds four
// 2-bit indexes, so x = 5 reads bits 2 and 3 of packed pixel 1.
std::vector<std::uint32_t> undo_indexing(const Transform& t, const std::vector<std::uint32_t>& packed,
                                         std::uint32_t width, std::uint32_t height) {
    const std::uint32_t packed_width = subsample(width, t.bits);
    const std::uint32_t per_byte = 1u << t.bits, bits_per_index = 8 >> t.bits, mask = (1u << bits_per_index) - 1;
    std::vector<std::uint32_t> out(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t g = (packed[std::size_t{y} * packed_width + x / per_byte] >> 8) & 0xFF;
            const std::uint32_t index = (g >> ((x % per_byte) * bits_per_index)) & mask;
            // A palette of 3 colours has 2-bit indexes, so index 3 can occur without an entry; it
            // becomes transparent black.
            out[std::size_t{y} * width + x] = index < t.data.size() ? t.data[index] : 0;
        }
    return out;
}

}  // namespace

Result<Bytes> encode_webp_lossless(ByteView data, std::uint32_t width, std::uint32_t height, std::uint32_t channels) {
    if (channels != 3 && channels != 4)
        return codec_error("WebP encoder requires 3 or 4 channels, got " + std::to_string(channels));
    TESK_TRY(check_pixel_length(data.size(), width, height, channels, 1));
    // The header stores each side minus one in 14 bits, hence the limit of 16384.
    if (width > 16384 || height > 16384)
        return codec_error("WebP cannot store an image of " + std::to_string(width) + "x" + std::to_string(height) +
                           " pixels (at most 16384 on a side)");
    const std::size_t pixels = std::size_t{width} * height;
    std::vector<std::uint32_t> histograms[5] = {std::vector<std::uint32_t>(280, 0), std::vector<std::uint32_t>(256, 0),
                                                std::vector<std::uint32_t>(256, 0), std::vector<std::uint32_t>(256, 0),
                                                std::vector<std::uint32_t>(40, 0)};
    const auto sample = [&](std::size_t p, int c) {
        return c < 3 || channels == 4 ? data[p * channels + static_cast<std::size_t>(c)] : 255;
    };
    for (std::size_t p = 0; p < pixels; ++p) {
        // Histograms and codes are ordered green, red, blue, alpha, the order in which image_data
        // decodes a literal; the pixel loop below must keep to it.
        ++histograms[0][sample(p, 1)];
        ++histograms[1][sample(p, 0)];
        ++histograms[2][sample(p, 2)];
        ++histograms[3][sample(p, 3)];
    }
    BitWriter out;
    out.put(0x2F, 8);
    out.put(width - 1, 14);
    out.put(height - 1, 14);
    out.put(channels == 4 ? 1 : 0, 1);
    out.put(0, 3);
    out.put(0, 1);  // no transforms
    out.put(0, 1);  // no colour cache
    out.put(0, 1);  // one prefix-code group
    WrittenCode codes[5];
    for (int k = 0; k < 5; ++k)
        codes[k] = write_prefix_code(out, histograms[k]);
    for (std::size_t p = 0; p < pixels; ++p) {
        put_symbol(out, codes[0], sample(p, 1));
        put_symbol(out, codes[1], sample(p, 0));
        put_symbol(out, codes[2], sample(p, 2));
        put_symbol(out, codes[3], sample(p, 3));
    }
    Bytes stream = out.finish();
    const std::size_t padded = stream.size() + (stream.size() & 1);
    // Keeps the sizes below within 32 bits before they are narrowed.
    if (padded > UINT32_MAX - 20)
        return codec_error("WebP encoder cannot store an image this large");
    Bytes file{'R', 'I', 'F', 'F'};
    // The RIFF size counts all that follows it, padding included, while the chunk size leaves the
    // padding out: a 25-byte stream gives 4 + 8 + 26 = 38 here and 25 there.
    put_u32le(file, static_cast<std::uint32_t>(4 + 8 + padded));
    file.insert(file.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'});
    put_u32le(file, static_cast<std::uint32_t>(stream.size()));
    file.insert(file.end(), stream.begin(), stream.end());
    if (stream.size() & 1)
        file.push_back(0);
    return file;
}

Result<Raster> decode_webp(ByteView file, const DecodeLimits& limits) {
    ByteReader reader(file);
    const auto riff = reader.bytes(4);
    const std::uint32_t riff_size = reader.u32le();
    const auto webp = reader.bytes(4);
    if (reader.failed() || std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(webp.data(), "WEBP", 4) != 0)
        return codec_error("Not a WebP file (no RIFF WEBP header)");
    // The size includes the WEBP tag already read. Testing for less than 4 first keeps the
    // subtraction from wrapping.
    if (riff_size < 4 || riff_size - 4 > reader.remaining())
        return codec_error("WebP file is cut short");
    ByteView stream;
    // Chunks with other names are passed over. Each turn uses up a chunk header, so the loop ends
    // at the image data or with an error.
    while (stream.empty()) {
        const auto tag = reader.bytes(4);
        const std::uint32_t size = reader.u32le();
        const auto body = reader.bytes(size);
        if (reader.failed())
            return codec_error("WebP file is cut short");
        // Chunks are padded to an even length; a missing pad byte at the very end of the file is
        // accepted.
        if (size & 1 && reader.remaining() > 0)
            reader.skip(1);
        const std::string name(tag.begin(), tag.end());
        if (name == "VP8 " || name == "ALPH")
            return codec_error("Lossy WebP is not supported: this decoder reads lossless WebP files only");
        if (name == "ANIM")
            return codec_error("Animated WebP is not supported: this decoder reads single lossless images only");
        if (name == "VP8L")
            stream = body;
        if (stream.empty() && reader.remaining() == 0)
            return codec_error("WebP file has no image data");
    }
    BitReader header(stream);
    if (header.get(8) != 0x2F)
        return codec_error("WebP lossless stream has no signature");
    const std::uint32_t width = header.get(14) + 1, height = header.get(14) + 1;
    const bool alpha_hint = header.get(1) != 0;
    if (header.get(3) != 0)
        return codec_error("WebP lossless stream has an unknown version");
    // The size comes straight from the file, so it is checked against the limits before any pixel
    // buffer is allocated.
    TESK_TRY(check_decoded_size("WebP", width, height, 4, 4, limits));

    Decoder decoder{header, limits, 0};
    BitReader& in = decoder.in;
    std::vector<Transform> transforms;
    std::uint32_t coded_width = width;
    bool seen[4] = {};
    while (in.get(1)) {
        Transform t{static_cast<int>(in.get(2)), 0, 0, {}};
        // Refusing repeats bounds the list at four and allows one palette at most, so undoing it
        // always brings back the full image width.
        if (seen[t.type])
            return damaged("a transform appears twice");
        seen[t.type] = true;
        // Taken before a palette narrows coded_width, since undoing needs the width on the
        // transform's output side.
        t.width = coded_width;
        if (t.type == 0 || t.type == 1) {
            t.bits = in.get(3) + 2;
            TESK_TRY_ASSIGN(t.data,
                            decoder.image_data(subsample(coded_width, t.bits), subsample(height, t.bits), false));
        } else if (t.type == 3) {
            const std::uint32_t size = in.get(8) + 1;
            TESK_TRY_ASSIGN(t.data, decoder.image_data(size, 1, false));
            // Palette entries are stored as differences from the one before, so they are summed in
            // ascending order: 10, 5, 5 in a channel becomes 10, 15, 20.
            for (std::size_t i = 1; i < t.data.size(); ++i)
                t.data[i] = add_pixels(t.data[i], t.data[i - 1]);
            // Small palettes pack several indexes into one pixel. With 4 colours and width 100,
            // bits is 2 and later transforms and the main image are 25 wide.
            t.bits = size <= 2 ? 3 : size <= 4 ? 2 : size <= 16 ? 1 : 0;
            coded_width = subsample(coded_width, t.bits);
        }
        if (in.overrun())
            return codec_error("WebP lossless data is cut short");
        transforms.push_back(std::move(t));
    }
    TESK_TRY_ASSIGN(std::vector<std::uint32_t> pixels, decoder.image_data(coded_width, height, true));
    // The last transform read was the last applied, so it is undone first; each t->width then
    // matches the buffer at that point.
    for (auto t = transforms.rbegin(); t != transforms.rend(); ++t) {
        if (t->type == 0)
            undo_predictor(*t, pixels, t->width, height);
        else if (t->type == 1)
            undo_colour(*t, pixels, t->width, height);
        else if (t->type == 2)
            for (auto& p : pixels) {
                // Red and blue were stored with green subtracted; adding it back wraps modulo 256
                // in each channel.
                const std::uint32_t g = (p >> 8) & 0xFF;
                p = (p & 0xFF00FF00u) | ((((p >> 16) + g) & 0xFF) << 16) | (((p & 0xFF) + g) & 0xFF);
            }
        else
            pixels = undo_indexing(*t, pixels, t->width, height);
    }
    // Without the header's alpha bit, the decoded alpha bytes are dropped and the raster has three
    // channels.
    const std::uint32_t channels = alpha_hint ? 4 : 3;
    Raster image{width, height, channels, 8, {}};
    image.data.resize(std::size_t{width} * height * channels);
    for (std::size_t p = 0; p < pixels.size(); ++p) {
        std::uint8_t* target = image.data.data() + p * channels;
        target[0] = static_cast<std::uint8_t>(pixels[p] >> 16);
        target[1] = static_cast<std::uint8_t>(pixels[p] >> 8);
        target[2] = static_cast<std::uint8_t>(pixels[p]);
        if (channels == 4)
            target[3] = static_cast<std::uint8_t>(pixels[p] >> 24);
    }
    return image;
}

}  // namespace tesk::codec
