// Files compiled into the program by tesk_embed_file and tesk_embed_table (cmake/TeskEmbed.cmake).
#pragma once

#include <string_view>

// Declares tesk::embedded::<symbol>(), the bytes of the embedded file. Use at namespace scope.
#define TESK_EMBEDDED(symbol)  \
    namespace tesk::embedded { \
    std::string_view symbol(); \
    }

namespace tesk {

// One row of a table made by tesk_embed_table: the file's name without its extension, and
// its bytes.
struct EmbeddedText {
    std::string_view name;
    std::string_view text;
};

}  // namespace tesk
