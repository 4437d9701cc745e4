// Byte counts as the sentences of refusals give them. Pure; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace tesk {

// Whole mebibytes, rounded up, so a size just past a bound never reads as the bound: "513 MiB".
inline std::string mebibytes_text(std::uint64_t bytes) {
    constexpr std::uint64_t mebibyte = 1024 * 1024;
    return std::to_string(bytes / mebibyte + (bytes % mebibyte != 0 ? 1 : 0)) + " MiB";
}

}  // namespace tesk
