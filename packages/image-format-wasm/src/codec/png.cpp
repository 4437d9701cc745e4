/*
 * Turns interleaved samples into PNG bytes and back. Encoding splits on bit depth: 8-bit data goes
 * to stb whole, while 16-bit data passes through filter_rows, stb's compressor and put_chunk,
 * which frames the pieces with the same crc32 that decoding checks. Decoding takes size, depth and
 * colour type from IHDR, derives the raster's layout from them and compares stb's dimensions with
 * that header before copying pixels. The 8-bit path sets its compression level in a global of stb,
 * the 16-bit path passes it as an argument.
 */
#include "png.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "byte_io.h"
#include "stb.h"

namespace tesk::codec {

namespace {

// The high first byte and the line-end bytes make a transfer that drops the eighth bit or rewrites
// line ends show up as a wrong signature.
constexpr std::array<std::uint8_t, 8> k_signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// stb allocates with malloc by default, so its buffers must go back through free and not delete.
struct StbFree {
    void operator()(void* p) const { std::free(p); }
};

// Entry n is what byte n leaves after eight steps of the bit-reversed CRC-32 polynomial, low bit
// first. For n = 128, seven shifts bring the set bit down to 1 and the eighth step gives
// 0xEDB88320.
constexpr std::array<std::uint32_t, 256> make_crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr auto k_crc_table = make_crc_table();

// The length field counts the body alone, while the CRC covers type and body. That is why start is
// taken after the length has been written. type must point to at least four characters.
void put_chunk(Bytes& out, const char* type, ByteView body) {
    put_u32be(out, static_cast<std::uint32_t>(body.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    put_u32be(out, crc32(ByteView(out).subspan(start)));
}

// Picks whichever of left (a), above (b) and upper left (c) lies nearest to a + b - c. With 10, 20
// and 12 the estimate is 18, the distances are 8, 2 and 6, and the result is 20. Ties go to a,
// then b, as the PNG format demands; another order would make decoders rebuild different bytes.
int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Filters each row with the one of the five filters whose output has the smallest sum of
// absolute values (the usual heuristic), prefixing the filter byte.
Bytes filter_rows(ByteView data, std::size_t stride, std::uint32_t height, std::size_t pixel_bytes) {
    Bytes out;
    out.reserve((stride + 1) * height);
    Bytes candidate(stride), best(stride);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = data.data() + y * stride;
        // Neighbours outside the image count as zero, so the first row has no row above to read.
        const std::uint8_t* up = y > 0 ? row - stride : nullptr;
        std::uint64_t best_sum = UINT64_MAX;
        int best_filter = 0;
        for (int filter = 0; filter < 5; ++filter) {
            std::uint64_t sum = 0;
            for (std::size_t i = 0; i < stride; ++i) {
                // Looks back a whole pixel, not one byte, so like is compared with like: in 16-bit
                // RGB, byte 7 is predicted from byte 1.
                const int a = i >= pixel_bytes ? row[i - pixel_bytes] : 0;
                const int b = up ? up[i] : 0;
                const int c = up && i >= pixel_bytes ? up[i - pixel_bytes] : 0;
                const int predicted = filter == 0   ? 0
                                      : filter == 1 ? a
                                      : filter == 2 ? b
                                      : filter == 3 ? (a + b) / 2
                                                    : paeth(a, b, c);
                // The difference wraps modulo 256 and the decoder's addition wraps back: 3 - 250
                // is stored as 9, and 250 + 9 gives 3 again.
                candidate[i] = static_cast<std::uint8_t>(row[i] - predicted);
                // Read as signed, a stored 255 costs 1, the same as a difference of -1.
                sum += static_cast<std::uint64_t>(std::abs(static_cast<std::int8_t>(candidate[i])));
            }
            // The strict comparison keeps the lower filter number on a tie. Filter 0 beats the
            // starting maximum, so best is filled for each row.
            if (sum < best_sum) {
                best_sum = sum;
                best_filter = filter;
                // Swapping avoids a copy; the old contents left in candidate are overwritten in
                // full by the next filter.
                best.swap(candidate);
            }
        }
        out.push_back(static_cast<std::uint8_t>(best_filter));
        out.insert(out.end(), best.begin(), best.end());
    }
    return out;
}

// Maps to PNG's codes for grey, grey with alpha, RGB and RGBA. encode_png has limited channels to
// 1 to 4, so the default stands for 4.
std::uint8_t colour_type(std::uint32_t channels) {
    switch (channels) {
        case 1:
            return 0;
        case 2:
            return 4;
        case 3:
            return 2;
        default:
            return 6;
    }
}

// Relies on encode_png for the checks: the data length matches the shape, and the rows plus their
// filter bytes fit in an int. Samples arrive as big-endian pairs, which is PNG's own order, so no
// swap is needed.
Result<Bytes> encode_png16(ByteView data, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                           int level) {
    const std::size_t stride = std::size_t{width} * channels * 2;
    Bytes filtered = filter_rows(data, stride, height, channels * 2);
    int compressed_size = 0;
    std::unique_ptr<unsigned char, StbFree> compressed(
        stbi_zlib_compress(filtered.data(), static_cast<int>(filtered.size()), &compressed_size, level));
    if (!compressed)
        return Error(ErrorKind::internal, "PNG encoder could not compress the image");
    Bytes out(k_signature.begin(), k_signature.end());
    Bytes header;
    put_u32be(header, width);
    put_u32be(header, height);
    header.push_back(16);
    header.push_back(colour_type(channels));
    // Deflate compression, the standard set of five filters, and no interlacing.
    header.insert(header.end(), {0, 0, 0});
    put_chunk(out, "IHDR", header);
    put_chunk(out, "IDAT", ByteView(compressed.get(), static_cast<std::size_t>(compressed_size)));
    put_chunk(out, "IEND", {});
    return out;
}

struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bit_depth = 0;
    std::uint32_t colour_type = 0;
};

// Walks every chunk: a length past the data, a bad CRC, a missing IHDR or IEND, or bytes cut
// off anywhere refuse the file before a pixel is allocated.
Result<PngHeader> read_png_structure(ByteView file) {
    if (file.size() < k_signature.size() || !std::equal(k_signature.begin(), k_signature.end(), file.begin()))
        return codec_error("Not a PNG file (no PNG signature)");
    ByteReader reader(file, k_signature.size());
    PngHeader header;
    bool first = true;
    while (true) {
        // Kept for the error messages and as the base of the CRC range.
        const std::size_t chunk_start = reader.position();
        const std::uint32_t length = reader.u32be();
        const auto type = reader.bytes(4);
        const auto body = reader.bytes(length);
        const std::uint32_t stored_crc = reader.u32be();
        if (reader.failed())
            return codec_error("PNG file is cut short in the chunk at byte " + std::to_string(chunk_start));
        const std::string name(type.begin(), type.end());
        // The CRC range starts behind the length field and takes in the four type bytes, hence the
        // 4 on both sides.
        if (crc32(file.subspan(chunk_start + 4, std::size_t{length} + 4)) != stored_crc)
            return codec_error("PNG chunk " + name + " at byte " + std::to_string(chunk_start) + " has a bad CRC");
        // Works both ways: the first chunk must be IHDR, and a second IHDR later on is refused
        // too.
        if (first != (name == "IHDR"))
            return codec_error("PNG file does not start with its IHDR chunk");
        if (first) {
            // This reader sees just the chunk's body, so a short IHDR fails instead of running on
            // into its CRC.
            ByteReader fields(body);
            header.width = fields.u32be();
            header.height = fields.u32be();
            header.bit_depth = fields.u8();
            header.colour_type = fields.u8();
            if (fields.failed())
                return codec_error("PNG IHDR chunk is too short");
            first = false;
        }
        // The walk ends here, and bytes after IEND are not looked at.
        if (name == "IEND")
            return header;
    }
}

}  // namespace

// Inverting on entry and exit lets calls be chained: crc32(b, crc32(a)) equals the CRC of a
// followed by b. Empty input returns the crc passed in.
std::uint32_t crc32(ByteView bytes, std::uint32_t crc) {
    crc = ~crc;
    for (const std::uint8_t byte : bytes)
        crc = k_crc_table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

Result<Bytes> encode_png(ByteView data, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                         std::uint32_t bit_depth, std::uint32_t compression_level) {
    if (channels < 1 || channels > 4)
        return codec_error("PNG encoder requires 1 to 4 channels, got " + std::to_string(channels));
    if (bit_depth != 8 && bit_depth != 16)
        return codec_error("PNG encoder supports 8- and 16-bit images, got " + std::to_string(bit_depth) + "-bit");
    TESK_TRY(check_pixel_length(data.size(), width, height, channels, bit_depth / 8));
    // stb counts bytes in int, with one filter byte a row.
    if (data.size() + height >= static_cast<std::size_t>(INT_MAX) / 2 || width > INT_MAX / 8)
        return codec_error("PNG encoder cannot hold an image of " + std::to_string(width) + "x" +
                           std::to_string(height) + " pixels");
    // Level 0 is raised to 1 and anything above 9 becomes 9.
    const int level = static_cast<int>(std::clamp<std::uint32_t>(compression_level, 1, 9));
    if (bit_depth == 16)
        return encode_png16(data, width, height, channels, level);
    // stb's writer reads its level from a global; every call sets it first, and the module
    // runs one call at a time.
    stbi_write_png_compression_level = level;
    int size = 0;
    std::unique_ptr<unsigned char, StbFree> png(stbi_write_png_to_mem(data.data(), static_cast<int>(width * channels),
                                                                      static_cast<int>(width), static_cast<int>(height),
                                                                      static_cast<int>(channels), &size));
    if (!png)
        return Error(ErrorKind::internal, "PNG encoder could not write the image");
    return Bytes(png.get(), png.get() + size);
}

Result<Raster> decode_png(ByteView file, const DecodeLimits& limits) {
    TESK_TRY_ASSIGN(const PngHeader header, read_png_structure(file));
    if (file.size() > static_cast<std::size_t>(INT_MAX))
        return codec_error("PNG file is too large to read");
    const std::uint32_t channels = header.colour_type == 0   ? 1
                                   : header.colour_type == 4 ? 2
                                   : header.colour_type == 2 ? 3
                                                             : 4;  // palette files expand to RGBA
    // Samples of fewer than 8 bits come out of stb as whole bytes, so 16 is the one depth that
    // needs two.
    const std::uint32_t bytes_per_sample = header.bit_depth == 16 ? 2 : 1;
    TESK_TRY(check_decoded_size("PNG", header.width, header.height, channels, bytes_per_sample, limits));
    int w = 0, h = 0, file_channels = 0;
    // stb converts to this channel count whatever the file holds, which keeps its buffer in step
    // with the size checked above.
    const int wanted = static_cast<int>(channels);
    const int size = static_cast<int>(file.size());
    Raster image{header.width, header.height, channels, bytes_per_sample * 8, {}};
    if (bytes_per_sample == 2) {
        std::unique_ptr<stbi_us, StbFree> pixels(
            stbi_load_16_from_memory(file.data(), size, &w, &h, &file_channels, wanted));
        if (!pixels || static_cast<std::uint32_t>(w) != header.width || static_cast<std::uint32_t>(h) != header.height)
            return codec_error("PNG image data is damaged");
        const std::size_t samples = std::size_t{header.width} * header.height * channels;
        image.data.resize(samples * 2);
        for (std::size_t i = 0; i < samples; ++i) {
            // stb returns samples as native 16-bit integers, while a Raster holds big-endian
            // pairs: 0x1234 becomes 0x12, 0x34 on any host.
            image.data[2 * i] = static_cast<std::uint8_t>(pixels.get()[i] >> 8);
            image.data[2 * i + 1] = static_cast<std::uint8_t>(pixels.get()[i]);
        }
    } else {
        std::unique_ptr<stbi_uc, StbFree> pixels(
            stbi_load_from_memory(file.data(), size, &w, &h, &file_channels, wanted));
        if (!pixels || static_cast<std::uint32_t>(w) != header.width || static_cast<std::uint32_t>(h) != header.height)
            return codec_error("PNG image data is damaged");
        image.data.assign(pixels.get(), pixels.get() + std::size_t{header.width} * header.height * channels);
    }
    return image;
}

}  // namespace tesk::codec
