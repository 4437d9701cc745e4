// Trimming white space as Unicode defines it (the White_Space property), not only ASCII.
//
// Thread rules: any thread.
#pragma once

#include <string_view>

namespace tesk {

// The text without White_Space characters at either end. The text must be valid UTF-8.
std::string_view trim_white_space(std::string_view text);

}  // namespace tesk
