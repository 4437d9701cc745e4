// The parts of the stb image headers (Debian's libstb-dev) that the codecs use; stb.cpp
// compiles their implementations once.
#pragma once

extern "C" {
unsigned char* stbi_zlib_compress(unsigned char* data, int data_len, int* out_len, int quality);
unsigned char* stbi_write_png_to_mem(const unsigned char* pixels, int stride_bytes, int x, int y, int n, int* out_len);
}
#include <stb_image.h>
#include <stb_image_write.h>
