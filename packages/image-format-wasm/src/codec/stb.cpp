// The one translation unit with stb's implementations. The decoders are limited to the
// formats the module reads through stb; every caller checks a file's structure and size
// before handing it over. Warnings of the third-party code are not ours to fix.
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_NO_FAILURE_STRINGS
#define STBI_MAX_DIMENSIONS (1 << 16)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb.h"

namespace tesk::codec {
bool& stb_check_failed() {
    thread_local bool failed = false;
    return failed;
}
}  // namespace tesk::codec
