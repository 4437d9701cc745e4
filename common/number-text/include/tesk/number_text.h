// Numbers as the engine's and the relax net's messages print them: the shortest plain
// decimal that reads back as the same value, never an exponent, "NaN", "inf" and "-inf"
// for the non-finite ones.
//
// The native and the WebAssembly builds must print the same text, and the WebAssembly
// toolchain's library has no floating-point to_chars, so this is a small portable search
// over printf's correctly rounded digits. Independent of the C locale (the desktop shell's
// toolkit sets one from the environment). Pure; any thread.
#pragma once

#include <string>

namespace tesk {

// Shortest round trip in double precision: 0.1 -> "0.1", 1 -> "1", -0 -> "-0",
// 1e21 -> "1000000000000000000000".
std::string plain_decimal(double value);

// Shortest round trip in single precision: the float 0.1f -> "0.1", 1e20f -> a 1 and twenty
// zeros, the smallest subnormal -> "0.<44 zeros>1".
std::string plain_decimal_f32(float value);

// Rounded to one digit after the point (the exact binary value, halves to even): 2.25 -> "2.2".
std::string plain_decimal_one_place(double value);

}  // namespace tesk
