// Hexadecimal digits, for the percent escapes of addresses, headers and file names.
// Header-only, so the WebAssembly kernels may use it too.
#pragma once

namespace tesk {

// The digit's value, 0 to 15 (either case of a to f), or -1 for any other character.
constexpr int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace tesk
