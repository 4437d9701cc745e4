/* PNG encode and decode throughput of Debian's libpng, the yardstick of the codec module.
 * Usage: bench_png_native WIDTH HEIGHT LEVEL ROUNDS
 * Prints one line: encode MB/s, decode MB/s and the file size, counting raw RGBA bytes. The
 * image is the chart-like pattern of kernels.ts, pixel for pixel. */
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static const unsigned char palette[5][3] = {
    {230, 57, 70}, {241, 250, 238}, {168, 218, 220}, {69, 123, 157}, {29, 53, 87}};

/* Colours 16-pixel cells from the palette, moving on one colour per cell to the right and, as 7 %
   5 is 2, two per cell down. Pixel (20, 35) lies in cell (1, 2): (1 + 14) % 5 = 0 picks {230, 57,
   70}, and (20 ^ 35) & 3 = 3 flips the low two bits to give {229, 58, 69}. */
static void fill_chart(unsigned char *rgba, unsigned width, unsigned height) {
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            unsigned char *p = rgba + ((size_t)y * width + x) * 4;
            const unsigned char *colour = palette[((x >> 4) + (y >> 4) * 7) % 5];
            /* The first column and the first row of each cell form the grid lines, drawn in flat
               grey 40. */
            const int line = (x & 15) == 0 || (y & 15) == 0;
            for (int c = 0; c < 3; ++c)
                p[c] = line ? 40 : (unsigned char)(colour[c] ^ ((x ^ y) & 3));
            p[3] = 255;
        }
    }
}

/* size counts the bytes written and capacity the bytes allocated. Zeroed to begin with, so the
   first realloc gets NULL and acts as malloc. */
struct buffer {
    unsigned char *data;
    size_t size;
    size_t capacity;
};

/* libpng calls this for each piece of output. png_error does not return: it jumps to the setjmp in
   encode, so the memcpy is never reached with a null pointer. */
static void write_to_buffer(png_structp png, png_bytep data, png_size_t length) {
    struct buffer *out = png_get_io_ptr(png);
    if (out->size + length > out->capacity) {
        /* Doubling the needed size keeps reallocations rare: 1000 bytes held plus 8192 arriving
           gives a capacity of 18384. */
        out->capacity = (out->size + length) * 2;
        out->data = realloc(out->data, out->capacity);
        if (!out->data)
            png_error(png, "out of memory");
    }
    memcpy(out->data + out->size, data, length);
    out->size += length;
}

/* Given explicitly because libpng replaces a null flush callback with its own, which treats the io
   pointer as a FILE. */
static void flush_nothing(png_structp png) { (void)png; }

static int encode(const unsigned char *rgba, unsigned width, unsigned height, int level, struct buffer *out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    /* setjmp yields 0 on the first pass; a later libpng error comes back here with a nonzero value
       and takes the same cleanup path. */
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    /* Only the size is reset, so later rounds overwrite the previous file in memory that is
       already allocated. */
    out->size = 0;
    png_set_write_fn(png, out, write_to_buffer, flush_nothing);
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (unsigned y = 0; y < height; ++y)
        png_write_row(png, rgba + (size_t)y * width * 4);
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    return 1;
}

static int decode(const struct buffer *file, unsigned char *rgba) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file->data, file->size))
        return 0;
    /* Set after the header is read, since that call fills in the file's own format. The 0 row
       stride below means tightly packed rows, so rgba must hold width * height * 4 bytes. */
    image.format = PNG_FORMAT_RGBA;
    const int ok = png_image_finish_read(&image, NULL, rgba, 0, NULL);
    png_image_free(&image);
    return ok;
}

static double seconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

int main(int argc, char **argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: %s WIDTH HEIGHT LEVEL ROUNDS\n", argv[0]);
        return 2;
    }
    const unsigned width = (unsigned)atoi(argv[1]), height = (unsigned)atoi(argv[2]);
    const int level = atoi(argv[3]), rounds = atoi(argv[4]);
    /* Widened before multiplying, so that large dimensions do not wrap in 32-bit arithmetic. */
    const size_t bytes = (size_t)width * height * 4;
    unsigned char *rgba = malloc(bytes), *back = malloc(bytes);
    struct buffer file = {0};
    if (!rgba || !back || width == 0 || height == 0 || rounds < 1)
        return 2;
    fill_chart(rgba, width, height);

    double start = seconds();
    for (int i = 0; i < rounds; ++i)
        if (!encode(rgba, width, height, level, &file))
            return 1;
    const double encode_s = (seconds() - start) / rounds;
    start = seconds();
    for (int i = 0; i < rounds; ++i)
        if (!decode(&file, back))
            return 1;
    const double decode_s = (seconds() - start) / rounds;
    /* The round trip must be lossless. The check stays outside both timed spans and sees the last
       round's pixels. */
    if (memcmp(rgba, back, bytes) != 0)
        return 1;
    /* MB here is 10^6 bytes: 4,000,000 raw bytes in 0.02 s print as 200.00. */
    printf("%.2f %.2f %zu\n", bytes / encode_s / 1e6, bytes / decode_s / 1e6, file.size);
    free(rgba);
    free(back);
    free(file.data);
    return 0;
}
