// Files compiled into the program by tesk_embed_file(<target> <symbol> <file>) (cmake/TeskEmbed.cmake).
#pragma once

#include <string_view>

// Declares tesk::embedded::<symbol>(), the bytes of the embedded file. Use at namespace scope.
#define TESK_EMBEDDED(symbol)  \
    namespace tesk::embedded { \
    std::string_view symbol(); \
    }
