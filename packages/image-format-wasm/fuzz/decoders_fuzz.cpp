// libFuzzer target: any bytes through every decoder of the module, with small limits so that
// a header asking for a huge image is refused quickly. The sanitizers catch reads or writes
// outside a buffer; a decoder that accepts a file must answer exactly the pixels it claims.
#include <cstddef>
#include <cstdint>

#include "codec/codecs.h"

namespace {

using namespace tesk::codec;

void check(const tesk::Result<Raster>& decoded) {
    if (!decoded.ok())
        return;
    const Raster& r = decoded.value();
    if (r.data.size() != std::size_t{r.width} * r.height * r.channels * (r.bit_depth / 8))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView bytes(data, size);
    const DecodeLimits limits{std::uint64_t{1} << 20, std::uint64_t{16} << 20};
    check(decode_png(bytes, limits));
    check(decode_jpeg(bytes, limits));
    check(decode_bmp(bytes, limits));
    check(decode_tiff(bytes, limits));
    check(decode_webp(bytes, limits));
    check(decode_gif(bytes, 0, limits));
    check(decode_ico(bytes, 0, limits));
    return 0;
}
