/*
 * Writes single-frame GIFs and reads one composed frame out of a GIF. Encoding picks a palette of
 * at most 256 colours, maps each pixel to an index, compresses the indices with LZW and cuts the
 * result into length-prefixed sub-blocks. Decoding first walks the block structure to learn the
 * screen size and frame count, so that the limits are checked before stb allocates and decodes all
 * frames. What stb answers is then compared with that first walk before the wanted frame is
 * copied.
 */
#include "gif.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <memory>

#include "byte_io.h"
#include "stb.h"

namespace tesk::codec {

namespace {

using Colour = std::array<std::uint8_t, 3>;

// Median cut over a histogram of colours reduced to 5 bits a channel.
std::vector<Colour> median_cut_palette(ByteView data, std::uint32_t channels, std::size_t wanted) {
    // One bin for each of the 2^15 reduced colours. The sums keep the full 8-bit values, so the
    // palette averages are finer than the 5-bit bins.
    std::vector<std::uint32_t> counts(32768, 0);
    std::vector<std::array<std::uint64_t, 3>> sums(32768, {0, 0, 0});
    for (std::size_t i = 0; i + channels <= data.size(); i += channels) {
        // Red takes the top 5 bits, green the middle and blue the low ones: (255, 128, 0) gives 31
        // << 10 | 16 << 5 | 0 = 32256. Alpha is not looked at, so see-through pixels count too.
        const std::size_t bin = (data[i] >> 3) << 10 | (data[i + 1] >> 3) << 5 | (data[i + 2] >> 3);
        ++counts[bin];
        for (int axis = 0; axis < 3; ++axis)
            sums[bin][static_cast<std::size_t>(axis)] += data[i + static_cast<std::size_t>(axis)];
    }
    std::vector<std::uint16_t> bins;
    for (std::uint32_t b = 0; b < counts.size(); ++b)
        if (counts[b] > 0)
            bins.push_back(static_cast<std::uint16_t>(b));
    // Undoes the packing of the bin number: axis 0, 1 and 2 shift by 10, 5 and 0.
    const auto channel_of = [](std::uint16_t bin, int axis) { return (bin >> (10 - 5 * axis)) & 31; };
    struct Box {
        std::size_t begin, end;
    };
    // Each box is a half-open range of bins, and together the boxes cover the vector without
    // overlapping. An image without pixels starts with one empty box.
    std::vector<Box> boxes{{0, bins.size()}};
    while (boxes.size() < wanted) {
        // Split the box with the widest channel range that still has two bins.
        int best_range = 0, best_axis = 0;
        // An index one past the end stands for "no box can be split".
        std::size_t best_box = boxes.size();
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].end - boxes[i].begin < 2)
                continue;
            for (int axis = 0; axis < 3; ++axis) {
                int lo = 31, hi = 0;
                for (std::size_t k = boxes[i].begin; k < boxes[i].end; ++k) {
                    lo = std::min(lo, channel_of(bins[k], axis));
                    hi = std::max(hi, channel_of(bins[k], axis));
                }
                // Two different bins differ on at least one axis, so a box of two or more bins can
                // always be split. The >= lets a later box or axis win a tie.
                if (hi - lo >= best_range && hi > lo) {
                    best_range = hi - lo;
                    best_axis = axis;
                    best_box = i;
                }
            }
        }
        if (best_box == boxes.size())
            break;
        Box box = boxes[best_box];
        // Only this box's range is reordered, so the ranges of the other boxes stay valid.
        std::sort(
            bins.begin() + static_cast<std::ptrdiff_t>(box.begin), bins.begin() + static_cast<std::ptrdiff_t>(box.end),
            [&](std::uint16_t a, std::uint16_t b) { return channel_of(a, best_axis) < channel_of(b, best_axis); });
        std::uint64_t total = 0, half = 0;
        for (std::size_t k = box.begin; k < box.end; ++k)
            total += counts[bins[k]];
        std::size_t split = box.begin + 1;
        // Moves the split to where half of the box's pixels, not of its bins, lie on the left.
        // Stopping at k + 1 < end leaves at least one bin on the right: counts 1, 1, 6 split after
        // the second bin, as 2 * 2 is still below 8.
        for (std::size_t k = box.begin; k + 1 < box.end; ++k) {
            half += counts[bins[k]];
            split = k + 1;
            if (half * 2 >= total)
                break;
        }
        // The left part replaces the box and the right part is appended, so each round adds
        // exactly one box until the wanted number is reached.
        boxes[best_box] = {box.begin, split};
        boxes.push_back({split, box.end});
    }
    std::vector<Colour> palette;
    for (const Box& box : boxes) {
        std::uint64_t sum[3] = {0, 0, 0}, weight = 0;
        for (std::size_t k = box.begin; k < box.end; ++k) {
            for (int axis = 0; axis < 3; ++axis)
                sum[axis] += sums[bins[k]][static_cast<std::size_t>(axis)];
            weight += counts[bins[k]];
        }
        // Only the empty box of an image without pixels has no weight; skipping it avoids a
        // division by zero.
        if (weight == 0)
            continue;
        palette.push_back({static_cast<std::uint8_t>(sum[0] / weight), static_cast<std::uint8_t>(sum[1] / weight),
                           static_cast<std::uint8_t>(sum[2] / weight)});
    }
    if (palette.empty())
        palette.push_back({0, 0, 0});
    return palette;
}

// 6 * 7 * 6 = 252 colours, with the extra step given to green. That leaves index 252 free for
// transparency.
std::vector<Colour> cube_palette() {
    std::vector<Colour> palette;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 7; ++g)
            for (int b = 0; b < 6; ++b)
                palette.push_back({static_cast<std::uint8_t>(r * 255 / 5), static_cast<std::uint8_t>(g * 255 / 6),
                                   static_cast<std::uint8_t>(b * 255 / 5)});
    return palette;
}

// Weighted squared distance in which green counts most and red least. The largest possible value
// is 9 * 255 * 255 = 585225, well within an int. On a tie the lowest index wins, and the palette
// must not exceed 256 entries for the index to fit a byte.
std::uint8_t nearest(const std::vector<Colour>& palette, int r, int g, int b) {
    int best = INT_MAX;
    std::uint8_t index = 0;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const int dr = palette[i][0] - r, dg = palette[i][1] - g, db = palette[i][2] - b;
        const int d = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
        if (d < best) {
            best = d;
            index = static_cast<std::uint8_t>(i);
        }
    }
    return index;
}

// Each chunk is preceded by its length, and a zero length ends the chain: 600 bytes become chunks
// of 255, 255 and 90, then 0. Empty data writes only the terminator.
void put_sub_blocks(Bytes& out, const Bytes& data) {
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - at);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    out.push_back(0);
}

bool skip_sub_blocks(ByteReader& reader) {
    while (true) {
        const std::uint8_t n = reader.u8();
        // Must come before the test for zero, because a failed reader also answers 0 and a cut
        // file would look properly ended. A skip that runs past the end is caught here on the next
        // round.
        if (reader.failed())
            return false;
        if (n == 0)
            return true;
        reader.skip(n);
    }
}

}  // namespace

// Greedy LZW: extends the current string while the table knows it, otherwise emits its code and
// records the longer string. With min_code_size 8 the clear code is 256, the end code 257, new
// strings start at 258 and codes start 9 bits wide. The stream opens with a clear code; empty
// input gives only the clear and end codes.
Bytes lzw_encode_gif(const std::vector<std::uint8_t>& indices, int min_code_size) {
    const int clear = 1 << min_code_size, end = clear + 1;
    // Dictionary as a table of (prefix code, next index) -> code.
    std::vector<std::int16_t> table(std::size_t{4096} * 256, -1);
    Bytes out;
    std::uint32_t bit_buffer = 0;
    int bit_count = 0, code_size = min_code_size + 1, next_code = end + 1;
    // Packs codes from the lowest bit up. At most 7 bits wait between calls, so with a 12-bit code
    // the buffer holds no more than 19 of its 32 bits.
    const auto emit = [&](int code) {
        bit_buffer |= static_cast<std::uint32_t>(code) << bit_count;
        bit_count += code_size;
        while (bit_count >= 8) {
            out.push_back(static_cast<std::uint8_t>(bit_buffer));
            bit_buffer >>= 8;
            bit_count -= 8;
        }
    };
    const auto reset = [&] {
        std::fill(table.begin(), table.end(), -1);
        code_size = min_code_size + 1;
        next_code = end + 1;
    };
    emit(clear);
    // Negative means no string has been started; the first index becomes the prefix without a
    // lookup.
    int prefix = -1;
    for (const std::uint8_t index : indices) {
        if (prefix < 0) {
            prefix = index;
            continue;
        }
        // Codes stay below 4096 and an index below 256, so the slot is in range. The table is
        // never resized, so the reference stays valid until it is written below.
        std::int16_t& entry = table[static_cast<std::size_t>(prefix) * 256 + index];
        if (entry >= 0) {
            prefix = entry;
            continue;
        }
        emit(prefix);
        if (next_code < 4096) {
            entry = static_cast<std::int16_t>(next_code++);
            // The decoder adds each entry one code later than this side, so the width grows only
            // once code 1 << code_size has been handed out: assigning 512 makes next_code 513 and
            // moves from 9 to 10 bits. Widening at 512 would put the two out of step.
            if (next_code > (1 << code_size) && code_size < 12)
                ++code_size;
        } else {
            // The clear code must go out at the current width, before reset returns to the
            // starting width.
            emit(clear);
            reset();
        }
        prefix = index;
    }
    if (prefix >= 0) {
        emit(prefix);
        // The decoder adds one more entry after this code, and may widen before the end code.
        if (next_code + 1 > (1 << code_size) && code_size < 12)
            ++code_size;
    }
    emit(end);
    // Flushes the last partial byte, its unused high bits zero.
    if (bit_count > 0)
        out.push_back(static_cast<std::uint8_t>(bit_buffer));
    return out;
}

// Pixels with alpha below 128 become fully transparent and the others fully opaque, since a GIF
// index has no partial opacity. high_quality chooses the median cut palette over the fixed cube.
Result<Bytes> encode_gif(ByteView data, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                         bool high_quality) {
    if (channels != 3 && channels != 4)
        return codec_error("GIF encoder requires 3 or 4 channels, got " + std::to_string(channels));
    TESK_TRY(check_pixel_length(data.size(), width, height, channels, 1));
    if (width > 65535 || height > 65535)
        return codec_error("GIF cannot store an image of " + std::to_string(width) + "x" + std::to_string(height) +
                           " pixels (at most 65535 on a side)");
    bool transparent = false;
    if (channels == 4)
        for (std::size_t i = 3; i < data.size(); i += 4)
            transparent = transparent || data[i] < 128;
    // Keeps one of the 256 indices free when a transparent one is needed.
    const std::size_t colours = transparent ? 255 : 256;
    std::vector<Colour> palette = high_quality ? median_cut_palette(data, channels, colours) : cube_palette();
    // The first index after the palette's colours. A full palette of 256 makes the cast wrap to 0,
    // but that happens only for opaque images, which never use this value.
    const auto transparent_index = static_cast<std::uint8_t>(palette.size());

    // Map each 5-bit reduced colour once, then every pixel through the map.
    std::vector<std::int16_t> map(32768, -1);
    std::vector<std::uint8_t> indices(std::size_t{width} * height);
    for (std::size_t p = 0; p < indices.size(); ++p) {
        const std::uint8_t* px = data.data() + p * channels;
        if (channels == 4 && px[3] < 128) {
            indices[p] = transparent_index;
            continue;
        }
        const std::size_t key = (px[0] >> 3) << 10 | (px[1] >> 3) << 5 | (px[2] >> 3);
        // The first pixel of a reduced colour picks the entry for all later ones that share its
        // 5-bit key, which caps the palette searches at 32768 however large the image is.
        if (map[key] < 0)
            map[key] = nearest(palette, px[0], px[1], px[2]);
        indices[p] = static_cast<std::uint8_t>(map[key]);
    }

    Bytes out{'G', 'I', 'F', '8', '9', 'a'};
    put_u16le(out, width);
    put_u16le(out, height);
    out.push_back(0xF7);  // global table of 256 entries, 8-bit colour resolution
    out.push_back(0);
    out.push_back(0);
    // The flags above promise 256 entries, so a shorter palette is filled up with black; otherwise
    // readers would take the following blocks for colours.
    for (std::size_t i = 0; i < 256; ++i) {
        const Colour c = i < palette.size() ? palette[i] : Colour{0, 0, 0};
        out.insert(out.end(), c.begin(), c.end());
    }
    if (transparent) {
        // Graphic control extension: 4 bytes of data, of which flag 0x01 says that the transparent
        // index is valid. It applies to the image that follows, so it has to precede the
        // descriptor.
        out.insert(out.end(), {0x21, 0xF9, 4, 0x01, 0, 0, transparent_index, 0});
    }
    out.push_back(0x2C);
    put_u16le(out, 0);
    put_u16le(out, 0);
    put_u16le(out, width);
    put_u16le(out, height);
    out.push_back(0);
    // The LZW minimum code size; it must equal the value passed to lzw_encode_gif on the next
    // line.
    out.push_back(8);
    put_sub_blocks(out, lzw_encode_gif(indices, 8));
    out.push_back(0x3B);
    return out;
}

// Walks the blocks without decompressing pixels. Only reaching the trailer counts as success, so a
// file that stops after a complete frame is still refused as cut short.
Result<GifLayout> read_gif_layout(ByteView file) {
    ByteReader reader(file);
    const auto magic = reader.bytes(6);
    if (reader.failed() || !std::equal(magic.begin(), magic.begin() + 3, "GIF"))
        return codec_error("Not a GIF file (no GIF header)");
    GifLayout layout;
    layout.width = reader.u16le();
    layout.height = reader.u16le();
    const std::uint8_t flags = reader.u8();
    reader.skip(2);
    // The low three bits give the table size as 3 * 2^(n + 1) bytes: 7 means 768.
    if (flags & 0x80)
        reader.skip(3u << ((flags & 7) + 1));
    while (!reader.failed()) {
        const std::size_t block = reader.position();
        const std::uint8_t kind = reader.u8();
        if (reader.failed())
            break;
        if (kind == 0x3B)
            return layout;
        if (kind == 0x21) {
            reader.skip(1);
            if (!skip_sub_blocks(reader))
                break;
        } else if (kind == 0x2C) {
            // Skips the frame's position and size, leaving the reader at the flags that tell
            // whether a local colour table follows.
            reader.skip(8);
            const std::uint8_t image_flags = reader.u8();
            if (image_flags & 0x80)
                reader.skip(3u << ((image_flags & 7) + 1));
            reader.skip(1);
            if (!skip_sub_blocks(reader))
                break;
            ++layout.frames;
        } else {
            return codec_error("GIF block of unknown kind " + std::to_string(kind) + " at byte " +
                               std::to_string(block));
        }
    }
    // A failed read does not advance the reader, so the position names where that read began.
    return codec_error("GIF file is cut short at byte " + std::to_string(reader.position()));
}

// The index counts from 0. All frames are decoded even when only one is asked for, because stb
// composes them in sequence.
Result<Raster> decode_gif(ByteView file, std::uint32_t index, const DecodeLimits& limits) {
    TESK_TRY_ASSIGN(const GifLayout layout, read_gif_layout(file));
    if (index >= layout.frames)
        return codec_error("GIF frame " + std::to_string(index) + " does not exist; the file has " +
                           std::to_string(layout.frames));
    if (file.size() > static_cast<std::size_t>(INT_MAX))
        return codec_error("GIF file is too large to read");
    // stb composes every frame at once, so the check counts all of them.
    TESK_TRY(check_decoded_size("GIF", layout.width, std::uint64_t{layout.height} * layout.frames, 4, 1, limits));
    int w = 0, h = 0, frames = 0, comp = 0;
    int* delays = nullptr;
    // Cleared right before the call, so that the test below cannot see a failure left by an
    // earlier decode.
    stb_check_failed() = false;
    std::unique_ptr<stbi_uc, decltype(&std::free)> pixels(
        stbi_load_gif_from_memory(file.data(), static_cast<int>(file.size()), &delays, &w, &h, &frames, &comp, 4),
        &std::free);
    // stb allocates the delays separately from the pixels; they are not needed, and freeing null
    // is harmless.
    std::free(delays);
    // The image is sized from the layout, so stb must agree on the width and height, and must have
    // produced the wanted frame, before the copy below may index into its buffer.
    if (!pixels || stb_check_failed() || static_cast<std::uint32_t>(w) != layout.width ||
        static_cast<std::uint32_t>(h) != layout.height || static_cast<std::uint32_t>(frames) <= index)
        return codec_error("GIF image data is damaged");
    // stb lays the RGBA frames end to end, so frame `index` starts at index * frame_bytes.
    const std::size_t frame_bytes = std::size_t{layout.width} * layout.height * 4;
    Raster image{layout.width, layout.height, 4, 8, {}};
    image.data.assign(pixels.get() + frame_bytes * index, pixels.get() + frame_bytes * (index + 1));
    return image;
}

}  // namespace tesk::codec
