// The module's C interface. Every call answers a CodecResult that the page's binding layer
// reads and frees: the encoded bytes or the decoded pixels, or the error sentence. Input
// bytes are passed as (address, length) in module memory and stay the caller's.
#include <cstdint>
#include <cstring>
#include <new>

#include "codec/codecs.h"

namespace {

using namespace tesk::codec;

// Read by the binding layer word by word: keep the layout in step with image-format.ts.
struct CodecResult {
    // 1 when data holds the result, 0 when it holds the error sentence.
    std::uint32_t ok;
    std::uint32_t data;  // bytes, or the UTF-8 error sentence
    // Byte count of data. It is 0 for the info calls, though data still points to an allocated
    // block.
    std::uint32_t size;
    // This and the fields below start at 0 and stay so for errors and encoded files; decoded
    // pictures fill them all, the info calls only some.
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t channels;
    std::uint32_t bit_depth;
    // Images in the whole file, not the index of the one decoded; 1 from the decoders that take no
    // index.
    std::uint32_t frames;
};

// Copies the bytes into a block of their own, so the answer outlives the codec's buffers. The
// caller gets both allocations or neither, and releases them with codec_result_free.
CodecResult* answer_bytes(const Bytes& bytes, std::uint32_t ok) {
    auto* result = new (std::nothrow) CodecResult{};
    // malloc(0) may return null, which would look like exhausted memory, so an empty answer still
    // asks for one byte.
    auto* copy = static_cast<std::uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    // Either allocation may have failed alone; delete and free both accept null, so one path
    // releases whichever succeeded.
    if (!result || !copy) {
        delete result;
        std::free(copy);
        return nullptr;  // the binding layer reports the memory as exhausted
    }
    std::memcpy(copy, bytes.data(), bytes.size());
    result->ok = ok;
    // The address travels as a 32-bit word, which is enough for a 32-bit module memory; a wider
    // pointer would lose its upper bits here.
    result->data = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(copy));
    result->size = static_cast<std::uint32_t>(bytes.size());
    return result;
}

// The sentence is copied without a terminating zero, so a reader has to go by size. This too
// answers null when memory runs out.
CodecResult* answer_error(const tesk::Error& error) {
    const std::string& text = error.message();
    return answer_bytes(Bytes(text.begin(), text.end()), 0);
}

CodecResult* answer(const tesk::Result<Bytes>& encoded) {
    return encoded.ok() ? answer_bytes(encoded.value(), 1) : answer_error(encoded.error());
}

// Pixels go through the same copy as encoded bytes, then the picture's shape is filled in. The
// copy is made while the raster still exists, so both are in memory at once.
CodecResult* answer(const tesk::Result<Raster>& decoded, std::uint32_t frames = 1) {
    if (!decoded.ok())
        return answer_error(decoded.error());
    CodecResult* result = answer_bytes(decoded.value().data, 1);
    // A null answer is passed on as it is, so the shape may only be written after this check.
    if (result) {
        result->width = decoded.value().width;
        result->height = decoded.value().height;
        result->channels = decoded.value().channels;
        result->bit_depth = decoded.value().bit_depth;
        result->frames = frames;
    }
    return result;
}

ByteView view(const std::uint8_t* data, std::uint32_t size) { return ByteView(data, size); }

}  // namespace

extern "C" {

// data came from malloc and the struct from new, so each goes back its own way. Call it once per
// answer, for errors too, and don't free data separately; null does nothing.
void codec_result_free(CodecResult* result) {
    if (!result)
        return;
    std::free(reinterpret_cast<void*>(static_cast<std::uintptr_t>(result->data)));
    delete result;
}

// Like the other encoders here, this passes its numbers on unchecked; a failed Result from the
// codec becomes an error answer.
CodecResult* encode_png(const std::uint8_t* data, std::uint32_t size, std::uint32_t width, std::uint32_t height,
                        std::uint32_t channels, std::uint32_t bit_depth, std::uint32_t level) {
    // The qualified name picks the codec's function, since this export has the same name in the
    // global namespace.
    return answer(tesk::codec::encode_png(view(data, size), width, height, channels, bit_depth, level));
}
CodecResult* encode_jpeg(const std::uint8_t* data, std::uint32_t size, std::uint32_t width, std::uint32_t height,
                         std::uint32_t channels, std::uint32_t quality) {
    return answer(tesk::codec::encode_jpeg(view(data, size), width, height, channels, quality));
}
CodecResult* encode_webp(const std::uint8_t* data, std::uint32_t size, std::uint32_t width, std::uint32_t height,
                         std::uint32_t channels) {
    return answer(encode_webp_lossless(view(data, size), width, height, channels));
}
CodecResult* encode_tiff(const std::uint8_t* data, std::uint32_t size, std::uint32_t width, std::uint32_t height,
                         std::uint32_t channels, std::uint32_t bit_depth, std::uint32_t compression) {
    return answer(tesk::codec::encode_tiff(view(data, size), width, height, channels, bit_depth, compression));
}
CodecResult* encode_bmp(const std::uint8_t* data, std::uint32_t size, std::uint32_t width, std::uint32_t height,
                        std::uint32_t channels) {
    return answer(tesk::codec::encode_bmp(view(data, size), width, height, channels));
}
// sizes must point to size_count 32-bit words in module memory, not to bytes; size_count is the
// number of entries.
CodecResult* encode_ico(const std::uint8_t* data, std::uint32_t size, std::uint32_t width, std::uint32_t height,
                        std::uint32_t channels, const std::uint32_t* sizes, std::uint32_t size_count,
                        std::uint32_t resize_method) {
    return answer(tesk::codec::encode_ico(view(data, size), width, height, channels,
                                          std::span<const std::uint32_t>(sizes, size_count), resize_method));
}
CodecResult* encode_gif(const std::uint8_t* data, std::uint32_t size, std::uint32_t width, std::uint32_t height,
                        std::uint32_t channels, std::uint32_t high_quality) {
    // Any non-zero flag selects high quality, so the caller need not normalise it to 1.
    return answer(tesk::codec::encode_gif(view(data, size), width, height, channels, high_quality != 0));
}

// The decoders here all run with default DecodeLimits; the C interface offers no way to change
// them.
CodecResult* decode_png(const std::uint8_t* data, std::uint32_t size) {
    return answer(tesk::codec::decode_png(view(data, size), DecodeLimits{}));
}
CodecResult* decode_jpeg(const std::uint8_t* data, std::uint32_t size) {
    return answer(tesk::codec::decode_jpeg(view(data, size), DecodeLimits{}));
}
CodecResult* decode_webp(const std::uint8_t* data, std::uint32_t size) {
    return answer(tesk::codec::decode_webp(view(data, size), DecodeLimits{}));
}
CodecResult* decode_tiff(const std::uint8_t* data, std::uint32_t size) {
    return answer(tesk::codec::decode_tiff(view(data, size), DecodeLimits{}));
}
CodecResult* decode_bmp(const std::uint8_t* data, std::uint32_t size) {
    return answer(tesk::codec::decode_bmp(view(data, size), DecodeLimits{}));
}
// Frame `index` of an icon; the answer's frames holds the icon's image count.
CodecResult* decode_ico(const std::uint8_t* data, std::uint32_t size, std::uint32_t index) {
    // The count is read first because the raster answer has to carry it. A file whose count can't
    // be read fails here, before any pixels are decoded; index is left for the decoder to judge.
    const auto count = ico_frame_count(view(data, size));
    if (!count.ok())
        return answer_error(count.error());
    return answer(tesk::codec::decode_ico(view(data, size), index, DecodeLimits{}), count.value());
}
CodecResult* decode_gif(const std::uint8_t* data, std::uint32_t size, std::uint32_t index) {
    // The layout supplies the frame total for the answer, and its error is returned before
    // decoding starts.
    const auto layout = read_gif_layout(view(data, size));
    if (!layout.ok())
        return answer_error(layout.error());
    return answer(tesk::codec::decode_gif(view(data, size), index, DecodeLimits{}), layout.value().frames);
}
// Size and frame count without decoding pixels (GIF and ICO; other formats hold one frame).
CodecResult* gif_info(const std::uint8_t* data, std::uint32_t size) {
    const auto layout = read_gif_layout(view(data, size));
    if (!layout.ok())
        return answer_error(layout.error());
    // A successful answer with no bytes: size is 0, yet it owns a block and must be freed like any
    // other.
    CodecResult* result = answer_bytes({}, 1);
    if (result) {
        result->width = layout.value().width;
        result->height = layout.value().height;
        result->frames = layout.value().frames;
    }
    return result;
}
// Only frames is filled. Width and height stay 0, as the images of an icon can differ in size.
CodecResult* ico_info(const std::uint8_t* data, std::uint32_t size) {
    const auto count = ico_frame_count(view(data, size));
    if (!count.ok())
        return answer_error(count.error());
    CodecResult* result = answer_bytes({}, 1);
    if (result)
        result->frames = count.value();
    return result;
}
}
