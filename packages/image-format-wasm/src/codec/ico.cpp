/*
 * Builds icon files from one picture and reads single images back out of them. Encoding settles
 * the list of shapes, makes a PNG for each, and only then writes the directory, since its entries
 * need the sizes and offsets of the finished PNGs. Reading goes through read_directory, which
 * checks that each entry lies inside the file; decode_ico then passes the chosen entry to the PNG
 * decoder or to the BMP row reader, depending on its first bytes.
 */
#include "ico.h"

#include "bmp.h"
#include "byte_io.h"
#include "png.h"

namespace tesk::codec {

namespace {

constexpr std::uint32_t k_max_edge = 256;
// Limits only what the encoder writes; read_directory accepts any count the file can back with
// entries.
constexpr std::uint32_t k_max_entries = 64;

// Width and height are the directory's claim, from 1 to 256. decode_ico uses only size and offset
// and takes the dimensions from the image itself.
struct IcoEntry {
    std::uint32_t width, height, size, offset;
};

// One entry out of range refuses the whole file, even when the caller wants another image.
Result<std::vector<IcoEntry>> read_directory(ByteView file) {
    ByteReader reader(file);
    const std::uint16_t reserved = reader.u16le();
    const std::uint16_t kind = reader.u16le();
    const std::uint16_t count = reader.u16le();
    if (reader.failed() || reserved != 0 || kind != 1)
        return codec_error("Not an ICO file (no icon directory)");
    if (count == 0)
        return codec_error("ICO file holds no images");
    std::vector<IcoEntry> entries;
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint8_t w = reader.u8(), h = reader.u8();
        reader.skip(6);
        const std::uint32_t size = reader.u32le(), offset = reader.u32le();
        if (reader.failed())
            return codec_error("ICO directory is cut short");
        // Testing the offset first keeps the subtraction from wrapping, whereas offset + size
        // could overflow 32 bits.
        if (offset > file.size() || size > file.size() - offset)
            return codec_error("ICO image " + std::to_string(i) + " lies past the end of the file");
        // An edge has one byte in the directory, so 256 is stored as 0.
        entries.push_back({w ? w : 256u, h ? h : 256u, size, offset});
    }
    return entries;
}

}  // namespace

Result<Bytes> encode_ico(ByteView data, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                         std::span<const std::uint32_t> sizes, std::uint32_t resize_method) {
    if (channels != 3 && channels != 4)
        return codec_error("ICO encoder requires 3 or 4 channels, got " + std::to_string(channels));
    // Has to be checked before the cast to ResizeMethod below.
    if (resize_method > 1)
        return codec_error("ICO resize method must be 0 (nearest) or 1 (bilinear), got " +
                           std::to_string(resize_method));
    TESK_TRY(check_pixel_length(data.size(), width, height, channels, 1));
    if (sizes.size() > k_max_entries)
        return codec_error("ICO encoder writes at most " + std::to_string(k_max_entries) + " sizes, got " +
                           std::to_string(sizes.size()));
    struct Shape {
        std::uint32_t w, h;
    };
    std::vector<Shape> shapes;
    for (const std::uint32_t size : sizes) {
        if (size < 1 || size > k_max_edge)
            return codec_error("ICO sizes must be between 1 and 256, got " + std::to_string(size));
        shapes.push_back({size, size});
    }
    // Without requested sizes the image keeps its own shape, which need not be square, but must
    // still fit the one-byte edges.
    if (shapes.empty()) {
        if (width > k_max_edge || height > k_max_edge)
            return codec_error("ICO images are at most 256x256 pixels, got " + std::to_string(width) + "x" +
                               std::to_string(height) + "; ask for sizes to resize it");
        shapes.push_back({width, height});
    }
    std::vector<Bytes> images;
    for (const Shape& shape : shapes) {
        // A picture that already has the wanted shape is encoded straight from data, without a
        // resize or a copy.
        const bool same = shape.w == width && shape.h == height;
        const Bytes resized = same ? Bytes{}
                                   : resize_image(data, width, height, channels, shape.w, shape.h,
                                                  static_cast<ResizeMethod>(resize_method));
        // The view into resized is valid only within this round; the PNG owns its bytes and
        // outlives it.
        TESK_TRY_ASSIGN(Bytes png, encode_png(same ? data : ByteView(resized), shape.w, shape.h, channels, 8, 6));
        images.push_back(std::move(png));
    }
    Bytes out;
    put_u16le(out, 0);
    put_u16le(out, 1);
    put_u16le(out, static_cast<std::uint32_t>(images.size()));
    // Image data starts after the 6-byte header and 16 bytes per entry: with two images the first
    // lies at 38, and the second follows directly after it.
    std::uint64_t offset = 6 + 16 * images.size();
    for (std::size_t i = 0; i < images.size(); ++i) {
        out.push_back(static_cast<std::uint8_t>(shapes[i].w & 0xFF));  // 256 is written as 0
        out.push_back(static_cast<std::uint8_t>(shapes[i].h & 0xFF));
        out.push_back(0);
        out.push_back(0);
        put_u16le(out, 1);
        put_u16le(out, 32);
        put_u32le(out, static_cast<std::uint32_t>(images[i].size()));
        put_u32le(out, static_cast<std::uint32_t>(offset));
        offset += images[i].size();
    }
    // Must keep the order of the directory, whose offsets were added up in that order.
    for (const Bytes& image : images)
        out.insert(out.end(), image.begin(), image.end());
    return out;
}

// Runs the full directory check, so a damaged directory gives an error and not a count.
Result<std::uint32_t> ico_frame_count(ByteView file) {
    TESK_TRY_ASSIGN(const auto entries, read_directory(file));
    return static_cast<std::uint32_t>(entries.size());
}

Result<Raster> decode_ico(ByteView file, std::uint32_t index, const DecodeLimits& limits) {
    TESK_TRY_ASSIGN(const auto entries, read_directory(file));
    if (index >= entries.size())
        return codec_error("ICO image " + std::to_string(index) + " does not exist; the file has " +
                           std::to_string(entries.size()));
    const IcoEntry& entry = entries[index];
    // read_directory has already confirmed this range, which subspan itself does not check.
    const ByteView image = file.subspan(entry.offset, entry.size);
    // Two bytes are enough to choose the path; a damaged PNG is then left to decode_png to refuse.
    if (image.size() >= 8 && image[0] == 0x89 && image[1] == 'P')
        return decode_png(image, limits);
    // A DIB: its header's height counts the colour rows and the mask rows.
    ByteReader reader(image);
    const std::uint32_t header = reader.u32le();
    const auto w = static_cast<std::int32_t>(reader.u32le());
    const auto h = static_cast<std::int32_t>(reader.u32le());
    reader.skip(2);
    const std::uint16_t bits = reader.u16le();
    const std::uint32_t compression = reader.u32le();
    // The header size doubles as the offset of the pixel rows, so it must lie within the entry.
    if (reader.failed() || header < 40 || header > image.size())
        return codec_error("ICO image " + std::to_string(index) + " has no readable header");
    // Halving the height drops the mask rows: a 32x32 icon stores 64, and h / 2 gives the 32
    // colour rows.
    if ((bits != 24 && bits != 32) || compression != 0 || w <= 0 || h <= 0 || w > 256 || h / 2 > 256)
        return codec_error("ICO decoder reads PNG and uncompressed 24- and 32-bit images");
    // The offset counts from the start of the entry, as image is the span passed. The mask rows
    // after the colours are not read, so transparency comes only from the fourth byte of 32-bit
    // pixels, and 24-bit entries give 3 channels.
    return read_bgr_rows(image, header, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h / 2), bits, true,
                         limits);
}

}  // namespace tesk::codec
