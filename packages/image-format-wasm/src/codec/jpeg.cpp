/*
 * Writes grey or RGB samples as JPEG through stb and reads JPEG files back in two passes. Reading
 * first walks the marker segments without decoding a sample, which gives the frame's size and
 * component count and refuses a broken file. Those numbers are held against the limits, then stb
 * decodes, and its dimensions must agree with the walk. The mark behind stb_check_failed()
 * outlives a decode, so it is cleared right before stb runs and read right after.
 */
#include "jpeg.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "byte_io.h"
#include "stb.h"

#include <vector>

namespace tesk::codec {

namespace {

// A width of zero doubles as "no frame header seen yet", which the end-of-image test relies on.
struct JpegFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t components = 0;
};

// The range 0xC0 to 0xCF also holds three markers that are not frame headers: C4 defines Huffman
// tables, C8 is reserved and CC sets arithmetic-coding conditions. Taking one for a frame would
// read its payload as a size.
bool is_frame_marker(std::uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// Walks the segments from SOI to EOI, skipping entropy-coded data after each scan.
Result<JpegFrame> read_jpeg_structure(ByteView file) {
    if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8)
        return codec_error("Not a JPEG file (no start-of-image marker)");
    std::size_t at = 2;
    JpegFrame frame;
    bool scanned = false;
    // Huffman tables defined so far, by class (DC, AC) and slot. A scan may only name defined
    // ones: the decoder would read a table it never filled.
    bool defined[2][4] = {};
    while (true) {
        if (at + 2 > file.size())
            return codec_error("JPEG file is cut short at byte " + std::to_string(at));
        if (file[at] != 0xFF)
            return codec_error("JPEG marker expected at byte " + std::to_string(at));
        const std::uint8_t marker = file[at + 1];
        at += 2;
        if (marker == 0xFF)  // fill byte
        {
            // Steps back one byte so that the second 0xFF can open the next marker. With FF FF DA
            // at byte 10, the walk resumes at 11 and finds FF DA.
            --at;
            continue;
        }
        if (marker == 0xD9) {
            if (frame.width == 0 || !scanned)
                return codec_error("JPEG file ends before its image data");
            return frame;
        }
        // TEM and the restart markers have no length field, so the next marker follows at once.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        ByteReader reader(file, at);
        const std::uint16_t length = reader.u16be();
        // The length counts its own two bytes, hence the minimum of 2. The subtraction cannot
        // wrap, because at was checked against the file size before it moved past the marker.
        if (reader.failed() || length < 2 || length > file.size() - at)
            return codec_error("JPEG segment at byte " + std::to_string(at - 2) + " is cut short");
        if (is_frame_marker(marker)) {
            // Skips the sample precision. Height is stored before width.
            reader.skip(1);
            frame.height = reader.u16be();
            frame.width = reader.u16be();
            frame.components = reader.u8();
            // Two length bytes, one of precision, two each for height and width and one for the
            // component count make 8. The reader spans the whole file, so a shorter segment would
            // otherwise be filled from the bytes behind it.
            if (reader.failed() || length < 8)
                return codec_error("JPEG frame header is cut short");
        }
        if (marker == 0xC4) {
            ByteReader tables(file, at + 2);
            std::size_t left = length - 2;
            // One segment may define several tables, each made of a slot byte, 16 counts and the
            // symbols. A length of 31 leaves 29 bytes, which is exactly one table of 12 symbols.
            while (left > 0) {
                const std::uint8_t slot = tables.u8();
                std::size_t symbols = 0;
                for (int i = 0; i < 16; ++i)
                    symbols += tables.u8();
                if (tables.failed() || (slot >> 4) > 1 || (slot & 15) > 3 || symbols > 256 || left < 17 + symbols)
                    return codec_error("JPEG Huffman table at byte " + std::to_string(at - 2) + " is damaged");
                tables.skip(symbols);
                defined[slot >> 4][slot & 15] = true;
                left -= 17 + symbols;
            }
        }
        if (marker == 0xDA) {
            ByteReader scan(file, at + 2);
            const std::uint8_t count = scan.u8();
            std::vector<std::uint8_t> slots;
            for (std::uint8_t i = 0; i < count; ++i) {
                scan.skip(1);
                slots.push_back(scan.u8());
            }
            const std::uint8_t first = scan.u8(), last = scan.u8(), approximation = scan.u8();
            if (scan.failed() || count == 0 || count > 4)
                return codec_error("JPEG scan header at byte " + std::to_string(at - 2) + " is damaged");
            // A DC table is needed when the scan starts at coefficient 0 and is not a refinement
            // pass, whose high approximation bits are non-zero. A baseline scan (0, 63, 0) needs
            // both kinds; a progressive DC refinement (0, 0, 0x10) needs neither.
            const bool needs_dc = first == 0 && (approximation >> 4) == 0;
            const bool needs_ac = last > 0;
            for (const std::uint8_t slot : slots)
                if ((needs_dc && ((slot >> 4) > 3 || !defined[0][slot >> 4])) ||
                    (needs_ac && ((slot & 15) > 3 || !defined[1][slot & 15])))
                    return codec_error("JPEG scan at byte " + std::to_string(at - 2) +
                                       " uses a Huffman table the file does not define");
        }
        // For a scan this lands on the first entropy-coded byte, since the length covers just the
        // header.
        at += length;
        if (marker == 0xDA) {
            scanned = true;
            // Entropy-coded data runs to the next marker that is neither a stuffed zero nor
            // a restart marker.
            while (at + 1 < file.size() &&
                   !(file[at] == 0xFF && file[at + 1] != 0 && !(file[at + 1] >= 0xD0 && file[at + 1] <= 0xD7)))
                ++at;
            if (at + 1 >= file.size())
                return codec_error("JPEG file is cut short in its image data");
        }
    }
}

}  // namespace

// Takes one byte a sample, and the data length must match the dimensions exactly.
Result<Bytes> encode_jpeg(ByteView data, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                          std::uint32_t quality) {
    if (channels != 1 && channels != 3)
        return codec_error("JPEG encoder requires 1 or 3 channels, got " + std::to_string(channels));
    TESK_TRY(check_pixel_length(data.size(), width, height, channels, 1));
    if (width > 65535 || height > 65535)
        return codec_error("JPEG cannot store an image of " + std::to_string(width) + "x" + std::to_string(height) +
                           " pixels (at most 65535 on a side)");
    Bytes out;
    // stb hands over the file in pieces; the context pointer leads back to out, where they are
    // joined in order.
    const auto append = [](void* context, void* bytes, int size) {
        auto* target = static_cast<Bytes*>(context);
        const auto* begin = static_cast<const std::uint8_t*>(bytes);
        target->insert(target->end(), begin, begin + size);
    };
    // Clamped while still unsigned, so a huge value becomes 100 instead of turning negative in the
    // cast; 0 becomes 1.
    const int q = static_cast<int>(std::clamp<std::uint32_t>(quality, 1, 100));
    if (!stbi_write_jpg_to_func(append, &out, static_cast<int>(width), static_cast<int>(height),
                                static_cast<int>(channels), data.data(), q))
        return Error(ErrorKind::internal, "JPEG encoder could not write the image");
    return out;
}

Result<Raster> decode_jpeg(ByteView file, const DecodeLimits& limits) {
    TESK_TRY_ASSIGN(const JpegFrame frame, read_jpeg_structure(file));
    if (frame.components != 1 && frame.components != 3)
        return codec_error("JPEG decoder reads grey and colour images, got " + std::to_string(frame.components) +
                           " components");
    if (file.size() > static_cast<std::size_t>(INT_MAX))
        return codec_error("JPEG file is too large to read");
    TESK_TRY(check_decoded_size("JPEG", frame.width, frame.height, frame.components, 1, limits));
    int w = 0, h = 0, file_channels = 0;
    stb_check_failed() = false;
    // Asking stb for the component count of the frame header makes its buffer the size that was
    // checked above and that is copied below.
    std::unique_ptr<stbi_uc, decltype(&std::free)> pixels(
        stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &file_channels,
                              static_cast<int>(frame.components)),
        &std::free);
    if (!pixels || stb_check_failed() || static_cast<std::uint32_t>(w) != frame.width ||
        static_cast<std::uint32_t>(h) != frame.height)
        return codec_error("JPEG image data is damaged");
    Raster image{frame.width, frame.height, frame.components, 8, {}};
    image.data.assign(pixels.get(), pixels.get() + std::size_t{frame.width} * frame.height * frame.components);
    return image;
}

}  // namespace tesk::codec
