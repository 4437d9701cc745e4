// Quoting a text for a message: between double quotes, with backslash escapes.
//
// Thread rules: any thread.
#pragma once

#include <string>
#include <string_view>

namespace tesk {

// "a\"b" for a"b: backslash and double quote are escaped, and control characters as
// \0, \n, \r, \t or \u{XX}. A byte that is not UTF-8 shows as \u{dcXX}, so the message
// stays valid UTF-8. Other characters, UTF-8 included, stand as they are.
std::string quoted(std::string_view text);

}  // namespace tesk
