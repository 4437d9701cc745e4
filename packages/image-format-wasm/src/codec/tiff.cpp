/*
 * Writes and reads TIFF images of 8- or 16-bit samples, uncompressed or LZW. The encoder lays out
 * header, one strip, a table of bit depths and then the directory, so the offsets follow from the
 * strip's length. The decoder gathers the first directory into a map by tag, checks layout and
 * size, and then decodes and joins the strips. Prediction is undone in the file's byte order, and
 * little-endian samples are swapped to big-endian after that; the order of these two steps
 * matters.
 */
#include "tiff.h"

#include <algorithm>
#include <map>

#include "byte_io.h"

namespace tesk::codec {

namespace {

constexpr int k_clear = 256, k_end = 257;

// TIFF's LZW: codes written most significant bit first, widened one code early.
Bytes lzw_encode_tiff(ByteView bytes) {
    // Indexed by prefix code times 256 plus the next byte; holds the code of that longer string,
    // or -1 when there is none yet.
    std::vector<std::int16_t> table(std::size_t{4096} * 256, -1);
    Bytes out;
    std::uint32_t buffer = 0;
    int count = 0, size = 9, next = 258;
    const auto emit = [&](int code) {
        // Bits already written are pushed up and out of the buffer; fewer than 8 are pending here,
        // so a 12-bit code fits easily. The opening clear code, 256 in nine bits, writes 0x80 and
        // leaves one zero bit pending.
        buffer = (buffer << size) | static_cast<std::uint32_t>(code);
        count += size;
        while (count >= 8) {
            out.push_back(static_cast<std::uint8_t>(buffer >> (count - 8)));
            count -= 8;
        }
    };
    const auto added = [&] {
        // Entry 4093 is the last one made. The clear code must go out before size is reset,
        // because the decoder is still reading 12-bit codes at that point.
        if (++next == 4094) {
            emit(k_clear);
            std::fill(table.begin(), table.end(), -1);
            next = 258;
            size = 9;
        } else if (next == (1 << size)) {
            // Codes grow to 10 bits once entry 511 exists. The decoder runs one entry behind and
            // takes the same step when its next is 511.
            ++size;
        }
    };
    emit(k_clear);
    int prefix = -1;
    for (const std::uint8_t byte : bytes) {
        // True just for the first byte; empty input therefore yields a clear code and an end code.
        if (prefix < 0) {
            prefix = byte;
            continue;
        }
        std::int16_t& entry = table[static_cast<std::size_t>(prefix) * 256 + byte];
        if (entry >= 0) {
            prefix = entry;
            continue;
        }
        emit(prefix);
        // Must come before added(), which advances next and may wipe the table this reference
        // points into.
        entry = static_cast<std::int16_t>(next);
        added();
        prefix = byte;
    }
    if (prefix >= 0) {
        emit(prefix);
        // No string is stored for the last code, but the decoder will still add an entry after
        // reading it. Counting it here keeps the width of the end code in step.
        added();
    }
    emit(k_end);
    // Pads the last byte with zero bits on the right.
    if (count > 0)
        out.push_back(static_cast<std::uint8_t>(buffer << (8 - count)));
    return out;
}

// Decodes one strip into exactly `expected` bytes; a stream that ends early or runs over is
// damaged.
Result<Bytes> lzw_decode_tiff(ByteView strip, std::size_t expected) {
    // Strings are kept as chains: a code's last byte is its suffix and the rest is the string of
    // its prefix. The first byte and the length are stored as well, so neither needs a walk along
    // the chain.
    std::vector<std::uint16_t> prefix(4096);
    std::vector<std::uint8_t> suffix(4096), first(4096);
    std::vector<std::uint16_t> length(4096);
    for (int i = 0; i < 256; ++i) {
        suffix[i] = first[i] = static_cast<std::uint8_t>(i);
        length[i] = 1;
    }
    Bytes out;
    out.reserve(expected);
    std::size_t bit = 0;
    int size = 9, next = 258, old = -1;
    std::vector<std::uint8_t> stack;
    while (true) {
        if (bit + static_cast<std::size_t>(size) > strip.size() * 8)
            break;  // no end code: accepted when the strip is complete
        int code = 0;
        for (int i = 0; i < size; ++i, ++bit)
            code = (code << 1) | ((strip[bit >> 3] >> (7 - (bit & 7))) & 1);
        if (code == k_end)
            break;
        // The tables need no wiping, since codes at or above next are not looked up.
        if (code == k_clear) {
            size = 9;
            next = 258;
            old = -1;
            continue;
        }
        // A code equal to next names the string that is about to be added, which is possible only
        // when there is a previous code to build it from.
        if (code > next || (code == next && old < 0) || (code >= 258 && code < next && length[code] == 0))
            return codec_error("TIFF LZW data is damaged");
        // That string is the previous one plus its own first byte. Three bytes of 65 are coded as
        // 65, 258: when 258 arrives it is still undefined, and the previous 65 extended by 65
        // gives the missing two bytes.
        int walk = code == next ? old : code;
        // Knowing the length beforehand lets an oversized string be refused before it is expanded.
        const std::size_t emitted = (code == next ? length[old] + 1u : length[code]);
        if (out.size() + emitted > expected)
            return codec_error("TIFF LZW strip holds more data than its rows");
        stack.clear();
        // The stack is written out in reverse, so the string's last byte goes in first.
        if (code == next)
            stack.push_back(first[old]);
        // A prefix is a lower code than its entry, so the walk ends at a plain byte, which is also
        // the first byte of the string.
        for (; walk >= 256; walk = prefix[walk])
            stack.push_back(suffix[walk]);
        stack.push_back(static_cast<std::uint8_t>(walk));
        out.insert(out.end(), stack.rbegin(), stack.rend());
        // The new entry is the previous string plus the first byte of the current one. Right after
        // a clear there is no previous string, and a full table of 4096 stays as it is.
        if (old >= 0 && next < 4096) {
            prefix[next] = static_cast<std::uint16_t>(old);
            suffix[next] = static_cast<std::uint8_t>(walk);
            first[next] = first[old];
            length[next] = static_cast<std::uint16_t>(length[old] + 1);
            ++next;
        }
        // Widens at 511, 1023 and 2047, one entry before the width is used up, and stops at 12
        // bits.
        if (next + 1 >= (1 << size) && size < 12)
            ++size;
        old = code;
    }
    if (out.size() != expected)
        return codec_error("TIFF strip is cut short: " + std::to_string(out.size()) + " of " +
                           std::to_string(expected) + " bytes");
    return out;
}

// Predictor 2: each sample after a row's first pixel was stored as its difference from the
// same channel of the pixel before it.
void undo_horizontal_prediction(Bytes& data, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                                std::uint32_t bytes_per_sample, bool big) {
    const std::size_t row = std::size_t{width} * channels;
    for (std::size_t y = 0; y < height; ++y) {
        // Must run left to right, since each sample builds on the restored one before it: 10, 2, 3
        // becomes 10, 12, 15. The first pixel is stored as it is.
        for (std::size_t i = channels; i < row; ++i) {
            const std::size_t at = (y * row + i) * bytes_per_sample, before = at - channels * bytes_per_sample;
            if (bytes_per_sample == 1) {
                data[at] = static_cast<std::uint8_t>(data[at] + data[before]);
                continue;
            }
            // 16-bit samples are added as whole numbers so that a carry crosses the bytes: 0x00FF
            // plus 1 is 0x0100. big gives the order of the pair in the file.
            const auto read = [&](std::size_t k) {
                return big ? (data[k] << 8 | data[k + 1]) : (data[k + 1] << 8 | data[k]);
            };
            const auto sum = static_cast<std::uint16_t>(read(at) + read(before));
            data[at + (big ? 0 : 1)] = static_cast<std::uint8_t>(sum >> 8);
            data[at + (big ? 1 : 0)] = static_cast<std::uint8_t>(sum);
        }
    }
}

struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    // When decoding, this is the file position of the entry's 4-byte value field, not its content.
    // How to read the field depends on type and count.
    std::uint32_t value_offset;  // raw field
};

void put_entry(Bytes& out, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    put_u16be(out, tag);
    put_u16be(out, type);
    put_u32be(out, count);
    // A single 16-bit value sits in the first two bytes of the field: 5 is written as 00 05 00 00.
    // Written as a 32-bit number it would land in the last two and read back as 0.
    if (type == 3 && count == 1) {
        put_u16be(out, value);
        put_u16be(out, 0);
    } else {
        put_u32be(out, value);
    }
}

}  // namespace

Result<Bytes> encode_tiff(ByteView data, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                          std::uint32_t bit_depth, std::uint32_t compression) {
    if (channels < 1 || channels > 4)
        return codec_error("TIFF encoder requires 1 to 4 channels, got " + std::to_string(channels));
    if (bit_depth != 8 && bit_depth != 16)
        return codec_error("TIFF encoder supports 8- and 16-bit images, got " + std::to_string(bit_depth) + "-bit");
    if (compression > 1)
        return codec_error("TIFF compression must be 0 (none) or 1 (LZW), got " + std::to_string(compression));
    TESK_TRY(check_pixel_length(data.size(), width, height, channels, bit_depth / 8));
    // A big-endian file takes the page's big-endian 16-bit pairs as they are.
    const Bytes strip = compression == 1 ? lzw_encode_tiff(data) : Bytes(data.begin(), data.end());
    // File offsets are 32 bits wide. The 1024 bytes held back cover the header, depth table and
    // directory, which take at most 8 + 8 + 138 = 154.
    if (strip.size() > UINT32_MAX - 1024)
        return codec_error("TIFF encoder cannot store an image of " + std::to_string(width) + "x" +
                           std::to_string(height) + " pixels");
    Bytes out{'M', 'M', 0, 42};
    const std::uint32_t strip_offset = 8;
    const std::uint32_t bits_offset = strip_offset + static_cast<std::uint32_t>(strip.size());
    const std::uint32_t ifd_offset = bits_offset + 8;
    put_u32be(out, ifd_offset);
    out.insert(out.end(), strip.begin(), strip.end());
    // Four depths are written whatever the channel count, because ifd_offset assumes a table of 8
    // bytes.
    for (std::uint32_t i = 0; i < 4; ++i)
        put_u16be(out, bit_depth);
    const bool alpha = channels == 2 || channels == 4;
    // Must equal the number of entries written below, and those must stay in ascending tag order,
    // as TIFF requires.
    const std::uint16_t entries = alpha ? 11 : 10;
    put_u16be(out, entries);
    put_entry(out, 256, 4, 1, width);
    put_entry(out, 257, 4, 1, height);
    // One or two 16-bit depths fit in the entry's own field; three or four take 6 or 8 bytes and
    // are reached through bits_offset.
    if (channels <= 2) {
        put_u16be(out, 258);
        put_u16be(out, 3);
        put_u32be(out, channels);
        put_u16be(out, bit_depth);
        put_u16be(out, channels == 2 ? bit_depth : 0);
    } else {
        put_entry(out, 258, 3, channels, bits_offset);
    }
    put_entry(out, 259, 3, 1, compression == 1 ? 5 : 1);
    put_entry(out, 262, 3, 1, channels <= 2 ? 1 : 2);
    put_entry(out, 273, 4, 1, strip_offset);
    put_entry(out, 277, 3, 1, channels);
    put_entry(out, 278, 4, 1, height);
    put_entry(out, 279, 4, 1, static_cast<std::uint32_t>(strip.size()));
    put_entry(out, 284, 3, 1, 1);
    if (alpha)
        put_entry(out, 338, 3, 1, 2);  // unassociated alpha
    // A next-directory offset of zero ends the list of images.
    put_u32be(out, 0);
    return out;
}

Result<Raster> decode_tiff(ByteView file, const DecodeLimits& limits) {
    if (file.size() < 8 || !((file[0] == 'I' && file[1] == 'I') || (file[0] == 'M' && file[1] == 'M')))
        return codec_error("Not a TIFF file (no byte-order mark)");
    const bool big = file[0] == 'M';
    ByteReader reader(file, 2);
    const auto u16 = [&](ByteReader& r) { return big ? r.u16be() : r.u16le(); };
    const auto u32 = [&](ByteReader& r) { return big ? r.u32be() : r.u32le(); };
    if (u16(reader) != 42)
        return codec_error("Not a TIFF file (no 42 after the byte-order mark)");
    ByteReader ifd(file, u32(reader));
    const std::uint16_t count = u16(ifd);
    // The entries and the 4-byte offset of the next directory.
    if (ifd.failed() || ifd.remaining() < std::size_t{count} * 12 + 4)
        return codec_error("TIFF directory is cut short");
    std::map<std::uint16_t, Entry> entries;
    for (std::uint16_t i = 0; i < count; ++i) {
        // Braces guarantee left-to-right evaluation, so tag, type and count are read in file
        // order. The same calls as function arguments would have no fixed order.
        Entry e{u16(ifd), u16(ifd), u32(ifd), 0};
        const std::size_t field = ifd.position();
        e.value_offset = static_cast<std::uint32_t>(field);
        ifd.skip(4);
        // If a tag appears twice, the later entry wins.
        entries[e.tag] = e;
    }
    // The values of a tag: inline when they fit in the 4-byte field, else at its offset.
    const auto values = [&](std::uint16_t tag, std::vector<std::uint32_t>& out) -> bool {
        const auto found = entries.find(tag);
        if (found == entries.end())
            return false;
        const Entry& e = found->second;
        // Type 3 is a 16-bit and type 4 a 32-bit integer. A tag of another type is treated as
        // absent.
        const std::uint32_t unit = e.type == 3 ? 2 : e.type == 4 ? 4 : 0;
        // Bounding count by the file's size keeps the vector below from growing to whatever number
        // the file claims.
        if (unit == 0 || e.count == 0 || e.count > (file.size() / unit))
            return false;
        ByteReader at(file, e.value_offset);
        // Two 16-bit values are 4 bytes and stay inline; three are 6 bytes, so the field then
        // holds an offset to them.
        if (std::uint64_t{e.count} * unit > 4) {
            const std::uint32_t offset = u32(at);
            at = ByteReader(file, offset);
        }
        out.clear();
        for (std::uint32_t k = 0; k < e.count; ++k)
            out.push_back(unit == 2 ? u16(at) : u32(at));
        return !at.failed();
    };
    // The fallback also stands in for a tag whose values cannot be read. A missing width or height
    // becomes 0, which check_decoded_size refuses.
    const auto single = [&](std::uint16_t tag, std::uint32_t fallback) -> std::uint32_t {
        std::vector<std::uint32_t> v;
        return values(tag, v) ? v[0] : fallback;
    };
    const std::uint32_t width = single(256, 0), height = single(257, 0);
    const std::uint32_t channels = single(277, 1);
    const std::uint32_t compression = single(259, 1);
    const std::uint32_t photometric = single(262, 1);
    // Without the tag the image is one strip, and a larger value is cut to the height.
    const std::uint32_t rows_per_strip = std::min(single(278, height), height);
    std::vector<std::uint32_t> bits, offsets, counts;
    // The sample count is checked before it sizes anything: the file names it.
    if (channels < 1 || channels > 4)
        return codec_error("TIFF decoder reads 1 to 4 samples of 8 or 16 bits each");
    // TIFF's default is one bit a sample, which the next test refuses.
    if (!values(258, bits))
        bits.assign(channels, 1);
    if (bits.size() != channels ||
        std::any_of(bits.begin(), bits.end(), [&](std::uint32_t b) { return b != bits[0]; }) ||
        (bits[0] != 8 && bits[0] != 16))
        return codec_error("TIFF decoder reads 1 to 4 samples of 8 or 16 bits each");
    const std::uint32_t predictor = single(317, 1);
    if ((compression != 1 && compression != 5) || single(284, 1) != 1 || (predictor != 1 && predictor != 2) ||
        (photometric != 1 && photometric != 2))
        return codec_error(
            "TIFF decoder reads chunky grey or RGB images, uncompressed or LZW, with no or horizontal prediction");
    const std::uint32_t bytes_per_sample = bits[0] / 8;
    TESK_TRY(check_decoded_size("TIFF", width, height, channels, bytes_per_sample, limits));
    // The strip count must be the height divided by the rows per strip, rounded up: 100 rows in
    // strips of 16 need 7. The sum is formed in 64 bits so it cannot wrap.
    if (!values(273, offsets) || !values(279, counts) || offsets.size() != counts.size() || rows_per_strip == 0 ||
        offsets.size() != (std::uint64_t{height} + rows_per_strip - 1) / rows_per_strip)
        return codec_error("TIFF strips do not cover the image");
    const std::size_t row_bytes = std::size_t{width} * channels * bytes_per_sample;
    Raster image{width, height, channels, bits[0], {}};
    image.data.reserve(row_bytes * height);
    for (std::size_t s = 0; s < offsets.size(); ++s) {
        // The last strip may be shorter: in that example it holds 100 - 96 = 4 rows.
        const std::size_t rows = std::min<std::size_t>(rows_per_strip, height - s * rows_per_strip);
        // Compared in two steps, because offset plus count could wrap in 32 bits.
        if (offsets[s] > file.size() || counts[s] > file.size() - offsets[s])
            return codec_error("TIFF strip " + std::to_string(s) + " lies past the end of the file");
        const ByteView stored = file.subspan(offsets[s], counts[s]);
        const std::size_t expected = rows * row_bytes;
        if (compression == 5) {
            TESK_TRY_ASSIGN(Bytes strip, lzw_decode_tiff(stored, expected));
            image.data.insert(image.data.end(), strip.begin(), strip.end());
        } else {
            // Bytes beyond the strip's rows are ignored here, while an LZW strip must decode to
            // exactly the expected length.
            if (stored.size() < expected)
                return codec_error("TIFF strip " + std::to_string(s) + " is cut short");
            image.data.insert(image.data.end(), stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(expected));
        }
    }
    // Prediction starts afresh on each row, so it can be undone across the joined strips in one
    // go.
    if (predictor == 2)
        undo_horizontal_prediction(image.data, width, height, channels, bytes_per_sample, big);
    // Raster samples are big-endian, so the pairs of a little-endian file are turned round.
    if (bytes_per_sample == 2 && !big)
        for (std::size_t i = 0; i + 1 < image.data.size(); i += 2)
            std::swap(image.data[i], image.data[i + 1]);
    return image;
}

}  // namespace tesk::codec
