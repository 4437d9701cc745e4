/*
 * Converts between tightly packed RGB or RGBA pixels and BMP files, whose rows are stored as
 * BGR(A) and padded to 4 bytes. Encoding validates the shape and the 32-bit size fields first,
 * then writes the headers and the rows from the last to the first. Decoding only parses and checks
 * the headers, then hands the pixel offset and row direction to read_bgr_rows, which the icon
 * decoder shares. Both directions take the padded row length from row_size, so they must keep
 * agreeing on it.
 */
#include "bmp.h"

#include <cstdlib>

#include "byte_io.h"

namespace tesk::codec {

namespace {

// File header plus info header, so the pixel data of a written file starts at byte 54.
constexpr std::uint32_t k_headers_size = 14 + 40;
constexpr std::uint32_t k_pixels_per_metre = 2835;  // 72 dots per inch

// Bytes in one stored row, rounded up to a multiple of 4. For 5 pixels of 24 bits: (120 + 31) / 8
// = 18, and clearing the low two bits gives 16 for 15 bytes of pixels. The 64-bit width keeps the
// product from overflowing for 32-bit widths.
std::uint64_t row_size(std::uint64_t width, std::uint32_t bits) {
    return ((width * bits + 31) / 8) & ~std::uint64_t{3};
}

}  // namespace

Result<Bytes> encode_bmp(ByteView data, std::uint32_t width, std::uint32_t height, std::uint32_t channels) {
    if (channels != 3 && channels != 4)
        return codec_error("BMP encoder requires 3 or 4 channels, got " + std::to_string(channels));
    // The row loop below indexes data without bounds checks and relies on this length check.
    TESK_TRY(check_pixel_length(data.size(), width, height, channels, 1));
    const std::uint32_t bits = channels * 8;
    const std::uint64_t row = row_size(width, bits);
    const std::uint64_t pixel_bytes = row * height;
    // The headers hold sizes in 32 bits and dimensions as signed 32-bit numbers.
    if (pixel_bytes + k_headers_size > UINT32_MAX || width > INT32_MAX || height > INT32_MAX)
        return codec_error("BMP encoder cannot store an image of " + std::to_string(width) + "x" +
                           std::to_string(height) + " pixels");

    Bytes out;
    out.reserve(k_headers_size + pixel_bytes);
    out.push_back('B');
    out.push_back('M');
    put_u32le(out, static_cast<std::uint32_t>(k_headers_size + pixel_bytes));
    put_u32le(out, 0);
    put_u32le(out, k_headers_size);
    // The info header's own size, which decode_bmp reads back as info_size.
    put_u32le(out, 40);
    put_u32le(out, width);
    put_u32le(out, height);  // positive: rows bottom-up
    put_u16le(out, 1);
    put_u16le(out, bits);
    put_u32le(out, 0);
    put_u32le(out, static_cast<std::uint32_t>(pixel_bytes));
    put_u32le(out, k_pixels_per_metre);
    put_u32le(out, k_pixels_per_metre);
    put_u32le(out, 0);
    put_u32le(out, 0);

    const std::size_t stride = std::size_t{width} * channels;
    // Zero for 4 channels, since those rows are already a multiple of 4 bytes; 0 to 3 for 3
    // channels.
    const std::size_t padding = row - stride;
    // The test comes before the decrement, so y runs from height - 1 down to 0 and the unsigned
    // counter ends the loop instead of wrapping into it.
    for (std::uint32_t y = height; y-- > 0;) {
        const std::uint8_t* source = data.data() + y * stride;
        for (std::uint32_t x = 0; x < width; ++x, source += channels) {
            out.push_back(source[2]);
            out.push_back(source[1]);
            out.push_back(source[0]);
            if (channels == 4)
                out.push_back(source[3]);
        }
        out.insert(out.end(), padding, 0);
    }
    return out;
}

// The offset counts from the start of the span given, which for an icon is the entry and not the
// whole file. The width must be at least 1, because the row length is used as a divisor; both
// callers refuse smaller widths.
Result<Raster> read_bgr_rows(ByteView file, std::size_t offset, std::uint32_t width, std::uint32_t height,
                             std::uint32_t bits, bool rows_bottom_up, const DecodeLimits& limits) {
    const std::uint32_t channels = bits / 8;
    // Comes before the resize below, so the limits apply before memory is taken for the pixels.
    TESK_TRY(check_decoded_size("BMP", width, height, channels, 1, limits));
    const std::uint64_t row = row_size(width, bits);
    // The offset is compared first so that the subtraction cannot wrap, and dividing avoids a
    // product of row and height that could overflow. A 5x3 image of 24 bits needs 48 bytes: with
    // 47 left, 47 / 16 = 2 rows is less than 3 and the file is refused.
    if (offset > file.size() || (file.size() - offset) / row < height)
        return codec_error("BMP pixel data is cut short: " + std::to_string(height) + " rows of " +
                           std::to_string(row) + " bytes do not fit in the file");
    Raster image{width, height, channels, 8, {}};
    image.data.resize(std::size_t{width} * height * channels);
    for (std::uint32_t y = 0; y < height; ++y) {
        // For three bottom-up rows, output row 0 comes from stored row 2.
        const std::uint32_t stored = rows_bottom_up ? height - 1 - y : y;
        const std::uint8_t* source = file.data() + offset + stored * row;
        std::uint8_t* target = image.data.data() + std::size_t{y} * width * channels;
        for (std::uint32_t x = 0; x < width; ++x, source += channels, target += channels) {
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
            if (channels == 4)
                target[3] = source[3];
        }
    }
    return image;
}

Result<Raster> decode_bmp(ByteView file, const DecodeLimits& limits) {
    ByteReader reader(file);
    const auto magic = reader.bytes(2);
    if (reader.failed() || magic[0] != 'B' || magic[1] != 'M')
        return codec_error("Not a BMP file (no BM header)");
    // Steps over the file size and reserved fields; the stored file size is not compared with the
    // real one.
    reader.skip(8);
    const std::uint32_t pixel_offset = reader.u32le();
    const std::uint32_t info_size = reader.u32le();
    // Both dimensions are read as signed, since a negative height marks rows stored top-down.
    const auto width = static_cast<std::int32_t>(reader.u32le());
    const auto height = static_cast<std::int32_t>(reader.u32le());
    reader.skip(2);
    const std::uint16_t bits = reader.u16le();
    const std::uint32_t compression = reader.u32le();
    // One test covers the whole group of reads: a failed reader stays failed and answers zeros.
    if (reader.failed())
        return codec_error("BMP header is cut short");
    if (info_size < 40)
        return codec_error("BMP info header of " + std::to_string(info_size) + " bytes is not supported");
    if ((bits != 24 && bits != 32) || (compression != 0 && !(compression == 3 && bits == 32)))
        return codec_error("BMP decoder reads uncompressed 24- and 32-bit images, got " + std::to_string(bits) +
                           "-bit with compression " + std::to_string(compression));
    // INT32_MIN has no positive counterpart, so std::abs could not handle it. A positive width
    // also keeps the row length above zero for read_bgr_rows.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return codec_error("BMP image size " + std::to_string(width) + "x" + std::to_string(height) + " is invalid");
    return read_bgr_rows(file, pixel_offset, static_cast<std::uint32_t>(width),
                         static_cast<std::uint32_t>(std::abs(height)), bits, height > 0, limits);
}

}  // namespace tesk::codec
