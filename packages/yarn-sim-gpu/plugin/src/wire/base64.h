// A strict decoder of standard, padded base64 (RFC 4648 alphabet): only the canonical text
// of some bytes is accepted, so every byte list has exactly one encoding that reads. Its
// failure texts are the ones the page is shown inside "could not be decoded: {reason}".
// Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tesk::yarn_sim {

// The bytes, or the reason: "Invalid symbol {byte}, offset {offset}.", "Invalid input
// length: {n}", "Invalid last symbol {byte}, offset {offset}." or "Invalid padding".
std::variant<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text);

}  // namespace tesk::yarn_sim
