// The parts of the stb image headers (Debian's libstb-dev) that the codecs use; stb.cpp
// compiles their implementations once.
#pragma once

// stb checks its own state with STBI_ASSERT; a damaged file can break such a check (a
// JPEG whose entropy-coded data names no code of its tables does). Instead of aborting,
// a broken check marks the current decode as damaged: the caller clears the mark before
// calling stb and refuses the result when it is set.
namespace tesk::codec {
bool& stb_check_failed();
inline void stb_check(bool holds) {
    if (!holds)
        stb_check_failed() = true;
}
}  // namespace tesk::codec
#define STBI_ASSERT(x) ::tesk::codec::stb_check(static_cast<bool>(x))

extern "C" {
unsigned char* stbi_zlib_compress(unsigned char* data, int data_len, int* out_len, int quality);
unsigned char* stbi_write_png_to_mem(const unsigned char* pixels, int stride_bytes, int x, int y, int n, int* out_len);
}
#include <stb_image.h>
#include <stb_image_write.h>
