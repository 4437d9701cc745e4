/*
 * Turns a tier into its index, text and device limits, and picks the tier that a set of limits
 * supports.
 */
#include "tiers/memory_tier.h"

namespace tesk::sim {

std::uint32_t tier_index(MemoryTier tier) { return static_cast<std::uint32_t>(tier); }

std::string_view tier_text(MemoryTier tier) { return tier == MemoryTier::mid_tier ? "mid" : "default"; }

// Index 0 gives 134,217,728 bytes and index 1 gives 268,435,456, which equals k_mid_tier_bytes.
std::uint64_t tier_storage_binding_size(MemoryTier tier) { return 134'217'728ull * (1 + tier_index(tier)); }

gpu::Limits tier_limits(MemoryTier tier) {
    gpu::Limits limits = gpu::default_limits();
    limits.max_storage_buffer_binding_size = tier_storage_binding_size(tier);
    return limits;
}

MemoryTier supported_tier(const gpu::Limits& limits) {
    const bool mid =
        limits.max_storage_buffer_binding_size >= k_mid_tier_bytes && limits.max_buffer_size >= k_mid_tier_bytes;
    return mid ? MemoryTier::mid_tier : MemoryTier::default_tier;
}

}  // namespace tesk::sim
