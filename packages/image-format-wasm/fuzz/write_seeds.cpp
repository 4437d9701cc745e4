// Writes the image decoder fuzzer's seeds into the folder given: a small image in every
// format the module writes, so that the fuzzer starts from well-formed files.
#include <fstream>
#include <iostream>
#include <string>

#include "codec/codecs.h"

namespace {

using namespace tesk::codec;

// An encoder error and a stream failure both come back as false, so main needs a single test per
// seed. The folder is not created here: if it does not exist, the stream fails to open and the
// write reports false.
bool write(const std::string& folder, const std::string& name, const tesk::Result<Bytes>& file) {
    if (!file.ok())
        return false;
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.value().data()), static_cast<std::streamsize>(file.value().size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: image_fuzz_seeds FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    // Fixed arithmetic patterns give the same seeds on every run. The alpha bytes fall on both
    // sides of 128 (the first is 3 * 37 = 111), so the GIF seed gets a transparent index.
    Bytes rgba(5 * 3 * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<std::uint8_t>(i * 37 % 251);
    Bytes rgb(5 * 3 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<std::uint8_t>(i * 53 % 241);
    const std::uint32_t sizes[] = {4, 2};
    bool ok = write(folder, "image.png", encode_png(rgba, 5, 3, 4, 8, 6));
    // The same 60 bytes serve as 5 x 2 pixels of 3 channels at 2 bytes each.
    ok = ok && write(folder, "image16.png", encode_png(rgba, 5, 2, 3, 16, 6));
    ok = ok && write(folder, "image.jpg", encode_jpeg(rgb, 5, 3, 3, 80));
    ok = ok && write(folder, "image.bmp", encode_bmp(rgba, 5, 3, 4));
    ok = ok && write(folder, "image.tif", encode_tiff(rgb, 5, 3, 3, 8, 1));
    ok = ok && write(folder, "image.webp", encode_webp_lossless(rgba, 5, 3, 4));
    ok = ok && write(folder, "image.gif", encode_gif(rgba, 5, 3, 4, true));
    // Neither 4 nor 2 matches the 5x3 picture, so both entries go through the resize, here
    // bilinear.
    ok = ok && write(folder, "image.ico", encode_ico(rgba, 5, 3, 4, sizes, 1));
    if (!ok) {
        std::cerr << "image_fuzz_seeds: could not write the seeds into " << folder << "\n";
        return 1;
    }
    return 0;
}
