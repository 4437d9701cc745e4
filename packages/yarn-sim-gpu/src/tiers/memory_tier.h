// Memory tiers: the GPU memory class of one simulation or settle, the device limits asked
// for at each tier, which tier a set of limits supports, and the adapter check that every
// device opening runs first. Pure; any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "gpu/limits.h"

namespace tesk::sim {

// Ordered: default (index 0) below mid (index 1).
enum class MemoryTier : std::uint8_t { default_tier = 0, mid_tier = 1 };

std::uint32_t tier_index(MemoryTier tier);
// "default" / "mid".
std::string_view tier_text(MemoryTier tier);

// 268,435,456 bytes: what both the storage binding and the buffer size must reach for mid.
inline constexpr std::uint64_t k_mid_tier_bytes = 268'435'456;

// The largest storage binding of a tier: 134,217,728 x (1 + tier index).
std::uint64_t tier_storage_binding_size(MemoryTier tier);

// The limits asked of a device at this tier: the WebGPU defaults with the tier's storage
// binding size.
gpu::Limits tier_limits(MemoryTier tier);

// mid when both the storage binding and the buffer size reach 268,435,456 bytes, else default.
MemoryTier supported_tier(const gpu::Limits& limits);

}  // namespace tesk::sim
