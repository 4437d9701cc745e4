// A host record as the bytes a queue write takes. The records mirror WGSL structs, which the
// GPU reads little-endian; every target here is little-endian. Pure; any thread.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace tesk::sim {

template <typename Record>
std::array<std::byte, sizeof(Record)> record_bytes(const Record& record) {
    static_assert(std::endian::native == std::endian::little);
    static_assert(std::is_trivially_copyable_v<Record>);
    std::array<std::byte, sizeof(Record)> bytes{};
    std::memcpy(bytes.data(), &record, sizeof(Record));
    return bytes;
}

}  // namespace tesk::sim
